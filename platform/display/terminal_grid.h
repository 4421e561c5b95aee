// The terminal display's screen model: a grid of character cells that the
// layout draws into before anything reaches the terminal, so that what the
// screen shows can be read back as text (tests, screen captures).
//
// Promises: every cell is always valid (a blank of the client role after
// GridReset); writes outside the grid are clipped, never out of bounds; one
// cell holds one code point (the program's texts come from a single-byte code
// page, so every character is one column wide).
#pragma once

#include "wintypes.h"

#include <string>
#include <vector>

// What a cell shows, by meaning; terminal_palette.h turns a role into colours
// and attributes for the terminal's colour depth.
enum TermRole {
    ROLE_CLIENT,         // the main window's white client area
    ROLE_MENU_BAR,       // the menu band
    ROLE_MENU_OPEN,      // a drop-down's title while it is open, and the chosen item
    ROLE_MENU_ITEM,      // an item of an open drop-down
    ROLE_BAND,           // the "Options" band's ground and text
    ROLE_TOOL_GROUND,    // the light grey-blue ground of a toolbar button
    ROLE_TOOL_RED,       // the red letter of a toolbar button
    ROLE_TOOL_BLUE,      // the blue letter of a toolbar button
    ROLE_CAPTION,        // a dialog's or message box's caption row
    ROLE_CAPTION_KEY,    // the caption's OK and close buttons, the band adornments
    ROLE_FORM,           // a dialog's client area and its labels
    ROLE_FIELD,          // an editable field
    ROLE_FIELD_FOCUS,    // the field that has the focus
    ROLE_FIELD_READONLY, // a read-only field
    ROLE_BUTTON,         // a push button or message-box button
    ROLE_BUTTON_FOCUS,   // the button that Enter chooses
    ROLE_ICON,           // the program's icon (About box)
    ROLE_STATUS,         // the bottom status row
    ROLE_STATUS_KEY,     // a key name in the status row
    ROLE_LAMP_OFF,       // an indicator lamp that is off
    ROLE_LAMP_GREEN,     // indicator 2 on
    ROLE_LAMP_AMBER,     // indicator 3 on
    ROLE_ACCEPT,         // the verdict of an accepted scan
    ROLE_REFUSE,         // the verdict of a refused scan
    ROLE_VIBRATE,        // the vibrator's flash
    ROLE_PROMPT,         // the scan prompt's input
    ROLE_WARNING,        // the too-small notice and the status row's remarks
    ROLE_FRAME,          // a message box's border
    ROLE_OUTSIDE,        // a larger terminal's cells around the handheld's screen
    ROLE_IGNORED,        // the verdict of a scan that changed nothing
    ROLE_FIELD_READONLY_FOCUS, // a read-only field that has the focus
    ROLE_COUNT
};

#define TERM_NO_COLOUR 0xFFFFFFFFu

struct TermCell {
    char32_t ch;
    unsigned char role; // TermRole
    unsigned char bold;
    COLORREF ground; // the form's own background, or TERM_NO_COLOUR for the role's
};

struct TermGrid {
    int width;
    int height;
    std::vector<TermCell> cells;
    int cursorRow; // -1 when no caret is shown
    int cursorCol;
};

// Makes the grid width x height cells of blanks in ROLE_CLIENT, no cursor.
void GridReset(TermGrid* grid, int width, int height);
// The cell at row, col, or null outside the grid.
TermCell* GridAt(TermGrid* grid, int row, int col);
const TermCell* GridAt(const TermGrid* grid, int row, int col);
// Fills count cells from row, col with blanks of role and ground.
void GridFill(TermGrid* grid, int row, int col, int count, int role,
              COLORREF ground = TERM_NO_COLOUR);
// Writes text (UTF-16) from row, col, at most limit cells (limit < 0: to the
// row's end), keeping each cell's ground. Returns the cells written.
int GridText(TermGrid* grid, int row, int col, const std::u16string& text, int role, int limit = -1,
             int bold = 0);
// The same for a text given as UTF-8 (the display's own words and glyphs).
int GridWrite(TermGrid* grid, int row, int col, const char* utf8, int role, int limit = -1,
              int bold = 0);
// One row as UTF-8, trailing blanks removed.
std::string GridRowText(const TermGrid* grid, int row);
// The whole grid as UTF-8 lines ended by "\n", trailing blanks removed.
std::string GridToText(const TermGrid* grid);

// UTF-16 to code points (an unpaired surrogate becomes U+FFFD), and code points
// to UTF-8.
std::u32string TermFromUtf16(const std::u16string& text);
std::u32string TermFromUtf8(const char* text);
std::string TermToUtf8(const std::u32string& text);
