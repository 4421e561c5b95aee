// Colours of the terminal display: what each cell role looks like at the
// terminal's colour depth, and the nearest terminal colour of an RGB value.
//
// Promises: at every depth the roles that must be told apart (a field and the
// form under it, an editable and a read-only field, the focused field, accept
// and refuse, a lamp on and off) differ in colours or attributes; on a
// monochrome terminal that is done with reverse video, bold and underline.
// Pure computations: nothing here talks to the terminal.
#pragma once

#include "display/terminal_grid.h"

enum TermDepth {
    DEPTH_MONO = 0, // no colours
    DEPTH_8 = 8,    // the eight basic colours
    DEPTH_256 = 256 // the xterm 256-colour palette
};

#define TERM_ATTR_BOLD 1u
#define TERM_ATTR_REVERSE 2u
#define TERM_ATTR_UNDERLINE 4u

// Colour numbers are those of the terminal: 0-7 the basic colours (black, red,
// green, yellow, blue, magenta, cyan, white), 16-255 the 256-colour palette;
// -1 when the depth has no colours.
struct TermStyle {
    int foreground;
    int background;
    unsigned attributes; // TERM_ATTR_*
};

// The depth to use for a terminal that offers colours colours (0 without
// colour support).
int TermDepthFor(int colours);
// The style of a cell of role at depth; ground is the form's own background
// (TERM_NO_COLOUR for the role's own), used where the depth can show it.
TermStyle TermStyleFor(int role, int depth, COLORREF ground);
// The style of a cell, its bold flag included.
TermStyle TermCellStyle(const TermCell* cell, int depth);
// The nearest colour of the 256-colour palette (16-255) and of the basic eight.
int TermNearest256(COLORREF colour);
int TermNearest8(COLORREF colour);
