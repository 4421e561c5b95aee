// Fixed-width text helpers and the date and time stamps (see textutil.h).
#include "textutil.h"

#include "windows.h"

#include <cstring>

char DateStamp[11];
char ClockStampWide[11];

char* FillChars(int count, char ch, char* dst) {
    if (count < 0) count = 0;
    memset(dst, ch, static_cast<size_t>(count));
    dst[count] = 0;
    return dst;
}

char* IntToText(int value, char* dst) {
    // Digits of the magnitude from the right, in a 64-bit value so that the
    // most negative int has one too.
    char digits[12];
    int n = 0;
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    int out = 0;
    if (value < 0) dst[out++] = '-';
    while (n > 0) dst[out++] = digits[--n];
    dst[out] = 0;
    return dst;
}

char* ZeroPadInt(int value, int width, char* dst) {
    char text[12];
    IntToText(value, text);
    int length = static_cast<int>(strlen(text));
    int zeros = width > length ? width - length : 0;
    memset(dst, '0', static_cast<size_t>(zeros));
    memcpy(dst + zeros, text, static_cast<size_t>(length) + 1);
    return dst;
}

char* FitWidth(const char* src, int width, char* dst) {
    if (width < 0) width = 0;
    size_t length = strnlen(src, static_cast<size_t>(width));
    memmove(dst, src, length);
    memset(dst + length, ' ', static_cast<size_t>(width) - length);
    dst[width] = 0;
    return dst;
}

char* TrimRight(const char* src, char* dst) {
    size_t length = strlen(src);
    memmove(dst, src, length + 1);
    while (length > 1 && dst[length - 1] == ' ') dst[--length] = 0;
    return dst;
}

bool IsBlank(const char* text) {
    for (; *text; text++) {
        if (*text != ' ') return false;
    }
    return true;
}

namespace {
// a, sep, b, sep, c, each zero-padded to its width, then tail. A part is kept
// to its width's digits so that a stamp never outgrows its shared text.
void StampParts(char* dst, const int (&parts)[3][2], char sep, const char* tail) {
    char part[12];
    const char separator[2] = {sep, 0};
    dst[0] = 0;
    for (int i = 0; i < 3; i++) {
        int limit = parts[i][1] == 4 ? 10000 : 100;
        strcat(dst, ZeroPadInt(parts[i][0] % limit, parts[i][1], part));
        if (i < 2) strcat(dst, separator);
    }
    strcat(dst, tail);
}
} // namespace

void StampClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int date[3][2] = {{now.wDay, 2}, {now.wMonth, 2}, {now.wYear, 4}};
    const int clock[3][2] = {{now.wHour, 2}, {now.wMinute, 2}, {now.wSecond, 2}};
    StampParts(DateStamp, date, '/', "");
    StampParts(ClockStampWide, clock, ':', "  ");
}
