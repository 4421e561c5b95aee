// The page's HTML writer (see html.h for the escaping rules).
#include "html.h"

#include "cp1252.h"

#include <cmath>
#include <cstdio>

namespace host {

// Builds the page by appending to one string, out_; the writers return the object, so calls can be
// chained. Text and Utf8 differ only in how they decode their bytes, and both send every code
// point through CodePoint, where the escaping is done. The other writers append directly.
Html& Html::Raw(Markup markup) {
    out_ += markup.text();
    return *this;
}

void Html::CodePoint(char32_t cp) {
    switch (cp) {
    case '&':
        out_ += "&amp;";
        return;
    case '<':
        out_ += "&lt;";
        return;
    case '>':
        out_ += "&gt;";
        return;
    case '"':
        out_ += "&quot;";
        return;
    case '\'':
        out_ += "&#39;";
        return;
    default:
        break;
    }
    // Tab and line feed are caught here too: a line feed shows as \x0A.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(cp));
        out_ += hex;
        return;
    }
    Utf8Append(out_, cp);
}

Html& Html::Text(std::string_view cp1252) {
    for (char c : cp1252) CodePoint(Cp1252CodePoint(static_cast<unsigned char>(c)));
    return *this;
}

Html& Html::Utf8(std::string_view utf8) {
    // Utf8Next moves i past the bytes it read, so the loop has no step of its own.
    for (std::size_t i = 0; i < utf8.size();) CodePoint(Utf8Next(utf8, &i));
    return *this;
}

Html& Html::Num(long long n) {
    out_ += std::to_string(n);
    return *this;
}

Html& Html::Fixed(double value, int places) {
    // Infinity and NaN would print as words, so they are written as zero.
    if (!std::isfinite(value)) value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    out_ += text;
    return *this;
}

std::string PercentEncode(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            // The high four bits give the first digit: a space, 0x20, becomes %20.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Html& Html::QueryValue(std::string_view utf8) {
    out_ += PercentEncode(utf8);
    return *this;
}

} // namespace host
