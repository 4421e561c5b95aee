// Fixed-width text helpers and the date and time stamps.
#include "testhooks.h"
#include "textutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Feeds tables of inputs to the fixed-width helpers and compares the text they return, with the
// edge cases (zero width, empty text, INT_MIN) in the same tables. The last test differs: it sets
// a clock, calls StampClock and then reads the shared DateStamp and ClockStampWide, so those three
// steps must keep their order.
TEST(TextUtil, FillChars) {
    char buffer[16];
    EXPECT_STREQ(FillChars(3, 'x', buffer), "xxx");
    EXPECT_STREQ(FillChars(0, 'x', buffer), "");
    EXPECT_EQ(FillChars(1, ' ', buffer), buffer);
}

TEST(TextUtil, ZeroPadIntAndIntToText) {
    struct Case {
        int value;
        int width;
        const char* expected;
    } cases[] = {
        {7, 5, "00007"}, {123, 2, "123"}, {-1, 5, "000-1"},
        {0, 0, "0"},     {0, 3, "000"},   {INT_MIN, 1, "-2147483648"},
        {42, -3, "42"},
    };
    char buffer[32];
    // The width is a minimum here: 123 at width 2 stays "123". Zeros go before the minus sign, so
    // -1 at width 5 gives "000-1".
    for (const Case& c : cases) {
        EXPECT_STREQ(ZeroPadInt(c.value, c.width, buffer), c.expected) << c.value << "/" << c.width;
    }
    // Cut to the width: the record field form.
    const Case cut[] = {
        {7, 5, "00007"}, {123456, 5, "12345"}, {-1, 5, "000-1"},   {-123456, 5, "-1234"},
        {0, 1, "0"},     {INT_MIN, 3, "-21"},  {INT_MAX, 10, "2147483647"}, {5, 0, ""},
        {5, -2, ""},     {0, 0, ""},           {0, 5, "00000"},   {99999, 5, "99999"},
        {100000, 5, "10000"},
    };
    // Cutting keeps the leading characters, so 123456 at width 5 gives "12345"; a width of zero or
    // less gives empty text.
    for (const Case& c : cut) {
        // Refilled for each case, or bytes left by a longer earlier result would upset the check
        // past the NUL.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_STREQ(ZeroPadIntCut(c.value, c.width, buffer), c.expected)
            << c.value << "/" << c.width;
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x') << "nothing written past the NUL";
    }
    EXPECT_STREQ(IntToText(-305, buffer), "-305");
    EXPECT_STREQ(IntToText(INT_MAX, buffer), "2147483647");
}

TEST(TextUtil, FitWidth) {
    struct Case {
        const char* src;
        int width;
        const char* expected;
    } cases[] = {
        {"AB", 5, "AB   "}, {"ABCDEFG", 5, "ABCDE"}, {"", 2, "  "},
        {"ABC", 3, "ABC"},  {"ABC", 0, ""},
    };
    char buffer[16];
    for (const Case& c : cases) EXPECT_STREQ(FitWidth(c.src, c.width, buffer), c.expected);
    // The array needs room beyond "XYZ", as padding in place writes five characters and a NUL.
    char same[16] = "XYZ";
    EXPECT_STREQ(FitWidth(same, 5, same), "XYZ  "); // source and destination alike
}

TEST(TextUtil, TrimRight) {
    // Text of blanks alone keeps one blank, while empty text stays empty.
    struct Case {
        const char* src;
        const char* expected;
    } cases[] = {
        {"AB  ", "AB"}, {"   ", " "}, {"", ""}, {" A ", " A"}, {"A\t ", "A\t"},
    };
    char buffer[16];
    for (const Case& c : cases) EXPECT_STREQ(TrimRight(c.src, buffer), c.expected) << c.src;
}

TEST(TextUtil, IsBlank) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank("   "));
    EXPECT_FALSE(IsBlank(" 0 "));
    EXPECT_FALSE(IsBlank("\t")); // a tab is not a blank
}

TEST(TextUtil, StampClockWithASetClock) {
    struct Case {
        // SYSTEMTIME puts the day of the week third, so {2026, 2, 0, 1, ...} is 1 February,
        // stamped day first as "01/02/2026".
        SYSTEMTIME time;
        const char* date;
        // Eight characters of time and two trailing blanks, ten in all.
        const char* clock;
    } cases[] = {
        {{2026, 2, 0, 1, 9, 5, 7, 0}, "01/02/2026", "09:05:07  "},
        {{2025, 3, 0, 5, 9, 7, 45, 0}, "05/03/2025", "09:07:45  "},
        {{1999, 12, 0, 31, 23, 59, 59, 999}, "31/12/1999", "23:59:59  "},
        {{2030, 1, 0, 1, 0, 0, 0, 0}, "01/01/2030", "00:00:00  "},
    };
    for (const Case& c : cases) {
        OstraClockSet(&c.time);
        StampClock();
        EXPECT_STREQ(DateStamp, c.date);
        EXPECT_STREQ(ClockStampWide, c.clock);
    }
    OstraClockSet(nullptr);
}

} // namespace
