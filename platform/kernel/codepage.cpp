// Code-page conversions: the ANSI code page (Windows-1252) and UTF-8, to and
// from UTF-16.
//
// Promises:
//  - Windows-1252 maps all 256 bytes; the five bytes the code page leaves
//    undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the control characters of the
//    same number, so bytes -> UTF-16 -> bytes is exact for every byte;
//  - a wide character with no byte becomes the default character ('?' unless
//    the caller gives one), and *usedDefault says so;
//  - UTF-8 input that is not well formed gives U+FFFD; an unpaired surrogate
//    gives U+FFFD in UTF-8 output;
//  - srcLen -1 takes the text up to and including its NUL; dstLen 0 asks for
//    the size; a destination too small gives 0 and ERROR_INSUFFICIENT_BUFFER.
#include "kernel.h"

#include <cstring>

namespace {

// Bytes 0x80..0x9F; every other byte is the character of the same number.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

char16_t WideOf1252(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHigh1252[byte - 0x80] : char16_t(byte);
}

// The byte of a wide character, or -1 when the code page has none.
int ByteOf1252(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    for (int i = 0; i < 32; i++) {
        if (kHigh1252[i] == ch) return 0x80 + i;
    }
    return -1;
}

// Collects output units and counts them; with no room left it only counts.
template <typename Unit> struct Sink {
    Unit* dst;
    int capacity; // 0: size query
    int count;
    bool overflow;
    void Put(Unit unit) {
        if (capacity > 0) {
            if (count < capacity)
                dst[count] = unit;
            else
                overflow = true;
        }
        count++;
    }
};

template <typename Unit> int Finish(const Sink<Unit>& sink) {
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return sink.count;
}

int Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

const char32_t kIllFormed = 0xFFFFFFFF; // no code point

// Decodes one code point at src[*i] (advancing *i); ill-formed input gives
// kIllFormed and consumes the longest bad prefix of one sequence.
char32_t DecodeUtf8(const unsigned char* src, int length, int* i) {
    unsigned char lead = src[*i];
    int need = Utf8SequenceLength(lead);
    (*i)++;
    if (need == 1) return lead;
    if (need == 0) return kIllFormed;
    char32_t cp = lead & (0xFF >> (need + 1));
    for (int k = 1; k < need; k++) {
        if (*i >= length || (src[*i] & 0xC0) != 0x80) return kIllFormed;
        unsigned char next = src[*i];
        if (k == 1 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                       (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F))) {
            return kIllFormed;
        }
        cp = (cp << 6) | (next & 0x3F);
        (*i)++;
    }
    return cp;
}

void PutUtf16(Sink<WCHAR>* sink, char32_t cp) {
    if (cp < 0x10000) {
        sink->Put(char16_t(cp));
    } else {
        cp -= 0x10000;
        sink->Put(char16_t(0xD800 + (cp >> 10)));
        sink->Put(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

void PutUtf8(Sink<char>* sink, char32_t cp) {
    char bytes[4];
    int count = KernelUtf8Encode(cp, bytes);
    for (int k = 0; k < count; k++) sink->Put(bytes[k]);
}

// The code point at src[*i] of UTF-16 (advancing *i); unpaired surrogates give U+FFFD.
char32_t DecodeUtf16(const WCHAR* src, int length, int* i) {
    char32_t unit = src[(*i)++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit >= 0xDC00 || *i >= length || src[*i] < 0xDC00 || src[*i] > 0xDFFF) return 0xFFFD;
    char32_t low = src[(*i)++];
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

bool BadArguments(const void* src, int srcLen, const void* dst, int dstLen, bool sameBuffer) {
    return !src || srcLen < -1 || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst) || sameBuffer;
}

} // namespace

long KernelUtf8Next(const unsigned char* src, int length, int* i) {
    char32_t cp = DecodeUtf8(src, length, i);
    return cp == kIllFormed ? -1 : static_cast<long>(cp);
}

int KernelUtf8Encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen) {
    if (BadArguments(src, srcLen, dst, dstLen, static_cast<const void*>(src) == dst) ||
        (codePage != CP_ACP && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = srcLen == -1 ? static_cast<int>(strlen(src)) + 1 : srcLen;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
    Sink<WCHAR> sink = {dst, dstLen, 0, false};
    for (int i = 0; i < length;) {
        if (codePage == CP_ACP) {
            sink.Put(WideOf1252(bytes[i++]));
            continue;
        }
        char32_t cp = DecodeUtf8(bytes, length, &i);
        PutUtf16(&sink, cp == kIllFormed ? 0xFFFD : cp);
    }
    return Finish(sink);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault) {
    if (BadArguments(src, srcLen, dst, dstLen, static_cast<const void*>(src) == dst) ||
        (codePage != CP_ACP && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = srcLen;
    if (srcLen == -1) {
        length = 0;
        while (src[length]) length++;
        length++;
    }
    char fallback = (defaultChar && codePage == CP_ACP) ? defaultChar[0] : '?';
    if (usedDefault) *usedDefault = FALSE;
    Sink<char> sink = {dst, dstLen, 0, false};
    for (int i = 0; i < length;) {
        if (codePage == CP_UTF8) {
            PutUtf8(&sink, DecodeUtf16(src, length, &i));
            continue;
        }
        int byte = ByteOf1252(src[i++]);
        if (byte < 0) {
            byte = static_cast<unsigned char>(fallback);
            if (usedDefault) *usedDefault = TRUE;
        }
        sink.Put(static_cast<char>(byte));
    }
    return Finish(sink);
}
