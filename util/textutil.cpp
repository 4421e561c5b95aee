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

namespace {
// The decimal digits of value's magnitude, written backwards from end; the
// first digit's address. The magnitude is unsigned, so that the most
// negative int has one too.
char* DigitsBefore(int value, char* end) {
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) *--end = '-';
    return end;
}
} // namespace

char* IntToText(int value, char* dst) {
    char digits[12];
    char* end = digits + sizeof digits;
    const char* first = DigitsBefore(value, end);
    size_t length = static_cast<size_t>(end - first);
    memcpy(dst, first, length);
    dst[length] = 0;
    return dst;
}

char* ZeroPadInt(int value, int width, char* dst) {
    char digits[12];
    char* end = digits + sizeof digits;
    const char* first = DigitsBefore(value, end);
    int length = static_cast<int>(end - first);
    int zeros = width > length ? width - length : 0;
    memset(dst, '0', static_cast<size_t>(zeros));
    memcpy(dst + zeros, first, static_cast<size_t>(length));
    dst[zeros + length] = 0;
    return dst;
}

char* ZeroPadIntCut(int value, int width, char* dst) {
    if (width < 0) width = 0;
    // The usual case, a value >= 0 whose digits fit: written from the right.
    if (value >= 0) {
        unsigned rest = static_cast<unsigned>(value);
        int at = width;
        dst[width] = 0;
        do {
            if (at == 0) break;
            dst[--at] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (rest == 0) {
            while (at > 0) dst[--at] = '0';
            return dst;
        }
    }
    // Negative, or more digits than width: the text cut to its first digits.
    char digits[12];
    char* end = digits + sizeof digits;
    const char* first = DigitsBefore(value, end);
    int length = static_cast<int>(end - first);
    if (length >= width) {
        memcpy(dst, first, static_cast<size_t>(width));
    } else {
        memset(dst, '0', static_cast<size_t>(width - length));
        memcpy(dst + width - length, first, static_cast<size_t>(length));
    }
    dst[width] = 0;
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
