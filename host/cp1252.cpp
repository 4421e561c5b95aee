// Windows-1252 to UTF-8 (see cp1252.h).
#include "cp1252.h"

namespace host {

namespace {

// Bytes 0x80..0x9F; every other byte is the code point of the same number.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

} // namespace

char32_t Cp1252CodePoint(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHigh1252[byte - 0x80] : char32_t(byte);
}

void Utf8Append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) Utf8Append(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

namespace {

int Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The range a sequence's second byte must fall in (the first byte rules out
// overlong forms, surrogates and values beyond U+10FFFF).
bool SecondByteFits(unsigned char lead, unsigned char second) {
    if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
    if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
    if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
    if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
    return second >= 0x80 && second <= 0xBF;
}

} // namespace

char32_t Utf8Next(std::string_view text, std::size_t* i) {
    unsigned char lead = static_cast<unsigned char>(text[*i]);
    int need = Utf8SequenceLength(lead);
    if (need == 0) {
        ++*i;
        return 0xFFFD;
    }
    char32_t cp = need == 1 ? lead : lead & (0x7F >> need);
    std::size_t at = *i + 1;
    for (int k = 1; k < need; k++, at++) {
        unsigned char b = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
        bool fits = k == 1 ? SecondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF);
        if (at >= text.size() || !fits) {
            *i = at;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    *i = at;
    return cp;
}

bool Utf8ToCp1252(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = Utf8Next(utf8, &i); // U+FFFD has no byte: refused below
        int byte = -1;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = int(cp);
        for (int k = 0; byte < 0 && k < 32; k++) {
            if (kHigh1252[k] == cp) byte = 0x80 + k;
        }
        if (byte < 0) return false;
        bytes += char(byte);
    }
    return true;
}

} // namespace host
