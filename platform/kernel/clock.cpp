// Local time, and the test hook that stops it at a chosen moment
// (OstraClockSet, or OSTRA_CLOCK in the environment, see testhooks.h).
// The environment is read only when a test build calls
// OstraClockFromEnvironment: the program as shipped keeps the real clock.
#include "testhooks.h"
#include "winbase.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
bool fixedClock;
SYSTEMTIME fixedTime;

WORD DayOfWeek(int year, int month, int day) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    time_t when = timegm(&t);
    struct tm out;
    gmtime_r(&when, &out);
    return static_cast<WORD>(out.tm_wday);
}

// OSTRA_CLOCK=YYYY-MM-DD HH:MM:SS; a malformed value leaves the real clock.
void ReadEnvironment() {
    const char* text = getenv("OSTRA_CLOCK");
    int y, mo, d, h, mi, s;
    if (!text || sscanf(text, "%d-%d-%d%*[ T]%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return;
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wDayOfWeek = DayOfWeek(y, mo, d);
    OstraClockSet(&t);
}
} // namespace

void OstraClockSet(const SYSTEMTIME* time) {
    fixedClock = time != nullptr;
    if (time) fixedTime = *time;
}

void OstraClockFromEnvironment(void) {
    OstraClockSet(nullptr);
    ReadEnvironment();
}

void GetLocalTime(SYSTEMTIME* time) {
    if (!time) return;
    if (fixedClock) {
        *time = fixedTime;
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}
