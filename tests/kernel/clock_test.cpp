// Local time: the real clock moves, a set clock stands still, the environment
// can set it.
#include "testhooks.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets the clock that GetLocalTime reads, directly or from OSTRA_CLOCK, and compares the returned
// fields. The set time outlasts the call that set it, so both tests release it with nullptr before
// they end.
TEST(Clock, SetClockStandsStillUntilReleased) {
    // The weekday is the third field, so the 0 is Sunday and the 1 after it is the day.
    SYSTEMTIME set = {2026, 2, 0, 1, 9, 5, 7, 0};
    OstraClockSet(&set);
    SYSTEMTIME a, b;
    GetLocalTime(&a);
    GetLocalTime(&b);
    EXPECT_EQ(a.wYear, 2026);
    EXPECT_EQ(a.wMonth, 2);
    EXPECT_EQ(a.wDay, 1);
    EXPECT_EQ(a.wHour, 9);
    EXPECT_EQ(a.wMinute, 5);
    EXPECT_EQ(a.wSecond, 7);
    EXPECT_EQ(b.wSecond, a.wSecond);
    OstraClockSet(nullptr);
    GetLocalTime(&a);
    EXPECT_GE(a.wYear, 2024);
    EXPECT_GE(a.wMonth, 1);
    EXPECT_LE(a.wMonth, 12);
}

TEST(Clock, EnvironmentSetsTheClock) {
    setenv("OSTRA_CLOCK", "2025-12-31 23:59:58", 1);
    OstraClockFromEnvironment();
    unsetenv("OSTRA_CLOCK");
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2025);
    EXPECT_EQ(t.wMonth, 12);
    EXPECT_EQ(t.wDay, 31);
    EXPECT_EQ(t.wHour, 23);
    EXPECT_EQ(t.wMinute, 59);
    EXPECT_EQ(t.wSecond, 58);
    // The text gives no weekday, so it has to be worked out from the date.
    EXPECT_EQ(t.wDayOfWeek, 3); // a Wednesday
    OstraClockSet(nullptr);
}

} // namespace
