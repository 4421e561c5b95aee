// The terminal display's input settings, read from environment variables
// (a device's start-up script or the operator's profile sets them):
//
//   OSTRA_ESCAPE_MS        Escape then a digit within this is F1..F10; a lone
//                          Escape acts after it (default 1000, 50 to 5000)
//   OSTRA_WEDGE_GAP_MS     characters closer than this are a keyboard-wedge
//                          scanner's (default 30, 0 to 500; 0 turns bursts off)
//   OSTRA_WEDGE_MIN_LENGTH the fewest characters of a burst read (default 4,
//                          1 to 1024)
//   OSTRA_WEDGE_PREFIX     the character the scanner sends before each read:
//                          one character, or its code as 0xNN (e.g. 0x02 for
//                          STX); unset or empty: none
//
// Promises: an unset variable gives the default; a set one that is not a
// valid value is refused with a message naming it, never silently replaced.
#pragma once

#include "display/terminal_wedge.h"

#include <string>

struct TermInputSettings {
    int escapeMs;
    int sequenceMs; // fixed: the bytes of one key's sequence arrive together
    TermWedgeSettings wedge;
};

// Where a variable's value comes from: getenv in the program, a table in tests.
typedef const char* (*TermLookup)(const char* name);

// Fills settings from lookup. Returns 1, or 0 with *problem saying which
// variable is wrong and what it takes.
int TermInputSettingsRead(TermInputSettings* settings, TermLookup lookup, std::string* problem);
