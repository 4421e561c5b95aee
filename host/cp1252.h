// Windows-1252 to UTF-8, for showing the devices' bytes on the host's page.
//
// Promises:
//  - every byte maps: the five bytes the code page leaves undefined (0x81
//    0x8D 0x8F 0x90 0x9D) map to the control characters of the same number,
//    as the terminal's platform maps them (tests/host/serve_text_test.cpp
//    holds the two tables equal), so no input is ever refused or lost;
//  - the result is always well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The code point of one Windows-1252 byte.
char32_t Cp1252CodePoint(unsigned char byte);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// beyond U+10FFFF).
void Utf8Append(std::string& out, char32_t cp);

// The UTF-8 text of Windows-1252 bytes.
std::string Cp1252ToUtf8(std::string_view bytes);

// The Windows-1252 bytes of a UTF-8 text (what a browser sends back from the
// page's search box); false when the text is ill-formed or holds a character
// the code page has no byte for, since no device file can hold it.
bool Utf8ToCp1252(std::string_view utf8, std::string& bytes);

// Decodes one code point of UTF-8 at text[*i], advancing *i; an ill-formed
// sequence gives U+FFFD and consumes its longest bad prefix (at least one
// byte).
char32_t Utf8Next(std::string_view text, std::size_t* i);

} // namespace host
