// The terminal display's input settings (see terminal_settings.h): each
// variable parsed strictly, so that a mistyped value is reported at start-up
// instead of making the scanner behave differently from what was set.
#include "display/terminal_settings.h"

#include <cstring>

namespace {

const int kSequenceMs = 50;

// A whole decimal number from low to high, or -1.
long NumberIn(const char* text, long low, long high) {
    if (!*text || std::strlen(text) > 6) return -1;
    long n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        n = n * 10 + (*c - '0');
    }
    return n >= low && n <= high ? n : -1;
}

int ReadNumber(TermLookup lookup, const char* name, long low, long high, int* value,
               std::string* problem) {
    const char* text = lookup(name);
    if (!text) return 1;
    long n = NumberIn(text, low, high);
    if (n >= 0) {
        *value = (int)n;
        return 1;
    }
    *problem = std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not \"" + text + "\"";
    return 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One ASCII character, or 0xNN with NN from 01 to 7E but not a key of ours
// (Tab, Enter, Escape, Backspace): those end or cut a read.
int PrefixOf(const char* text) {
    size_t length = std::strlen(text);
    int code = -1;
    if (length == 1)
        code = (unsigned char)text[0];
    else if (length == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
             HexDigit(text[2]) >= 0 && HexDigit(text[3]) >= 0)
        code = HexDigit(text[2]) * 16 + HexDigit(text[3]);
    bool ours = code == 8 || code == 9 || code == 10 || code == 13 || code == 27;
    return code >= 1 && code <= 0x7E && !ours ? code : -1;
}

int ReadPrefix(TermLookup lookup, int* prefix, std::string* problem) {
    const char* text = lookup("OSTRA_WEDGE_PREFIX");
    if (!text || !*text) return 1;
    int code = PrefixOf(text);
    if (code > 0) {
        *prefix = code;
        return 1;
    }
    *problem = std::string("OSTRA_WEDGE_PREFIX must be one ASCII character or its code as 0xNN "
                           "(not Tab, Enter, Escape or Backspace), not \"") +
               text + "\"";
    return 0;
}

} // namespace

int TermInputSettingsRead(TermInputSettings* settings, TermLookup lookup, std::string* problem) {
    settings->escapeMs = 1000;
    settings->wedge = TermWedgeDefaults();
    if (!ReadNumber(lookup, "OSTRA_ESCAPE_MS", 50, 5000, &settings->escapeMs, problem) ||
        !ReadNumber(lookup, "OSTRA_WEDGE_GAP_MS", 0, 500, &settings->wedge.gapMs, problem) ||
        !ReadNumber(lookup, "OSTRA_WEDGE_MIN_LENGTH", 1, kWedgeMaxLength,
                    &settings->wedge.minLength, problem) ||
        !ReadNumber(lookup, "OSTRA_WEDGE_QUIET_MS", 0, 5000, &settings->wedge.quietMs, problem) ||
        !ReadPrefix(lookup, &settings->wedge.prefix, problem))
        return 0;
    settings->sequenceMs = kSequenceMs;
    return 1;
}
