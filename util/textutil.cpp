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

void StampClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char part[12];
    DateStamp[0] = 0;
    strcat(DateStamp, ZeroPadInt(now.wDay, 2, part));
    strcat(DateStamp, "/");
    strcat(DateStamp, ZeroPadInt(now.wMonth, 2, part));
    strcat(DateStamp, "/");
    strcat(DateStamp, ZeroPadInt(now.wYear, 4, part));
    ClockStampWide[0] = 0;
    strcat(ClockStampWide, ZeroPadInt(now.wHour, 2, part));
    strcat(ClockStampWide, ":");
    strcat(ClockStampWide, ZeroPadInt(now.wMinute, 2, part));
    strcat(ClockStampWide, ":");
    strcat(ClockStampWide, ZeroPadInt(now.wSecond, 2, part));
    strcat(ClockStampWide, "  ");
}
