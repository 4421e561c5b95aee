// The terminal display: the program in a real terminal (ncursesw), on the
// same window core as the headless display.
//
// Promises: the core sees the handheld's screen (40 x 24 cells above the
// status row), drawn centred on a larger terminal; forms are drawn one dialog
// base unit per cell; every key press reaches the core as key down, character
// and key up; the keys are decoded as terminal_keys.h says, and a
// keyboard-wedge scanner's burst goes to the driver as one read
// (terminal_wedge.h); an accepted scan rings one bell, a refused one two bells
// and flashes the screen; while the screen is too small the scanner is held
// and a scan typed or burst in is refused, not sent (display.h); F3 shows the
// journal's last lines, only read (terminal_journal.h); the terminal is
// restored on close, at exit and after a fatal signal. Keys are listed in
// docs/keys.md.
#pragma once

#include "display/display.h"

// The terminal display's record, for DisplaySetActive. Its open fails (0)
// when standard input or output is not a terminal, the terminal type is
// unknown or cannot place the cursor, or an input setting is not valid
// (terminal_settings.h); TerminalDisplayProblem then says why.
Display* TerminalDisplay(void);
// Why the last open failed, or an empty text.
const char* TerminalDisplayProblem(void);
// 1 when that was a setting's value (the message names the setting and its
// range), not the terminal itself.
int TerminalDisplayProblemIsSetting(void);
