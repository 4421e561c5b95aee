// Cell geometry of the terminal display: where the core's pixel rectangles
// fall on the character grid, and the layout of message boxes.
//
// One dialog base unit (6 x 13 pixels, 4 x 8 dialog units) is one character
// cell. The display shows the handheld's screen: 40 columns and, with the
// bottom status row, 25 rows. A larger terminal shows that screen centred; a
// smaller one (down to the minimum) shows as much of it as fits. The screen
// the core sees is that area less its status row.
// Pure computations: nothing here talks to the terminal.
#pragma once

#include "wintypes.h"

#include <string>
#include <vector>

#define TERM_CELL_WIDTH 6   // pixels per column
#define TERM_CELL_HEIGHT 13 // pixels per row
// The handheld's screen in cells, its status row included.
#define TERM_DEVICE_COLUMNS 40
#define TERM_DEVICE_ROWS 25
// The smallest terminal on which the main window, its bands and the status
// row fit; a form needs its own rows beside (TermLayoutScreen says which).
#define TERM_MIN_COLUMNS 40
#define TERM_MIN_ROWS 20

struct TermCells {
    int row;
    int col;
    int rows;
    int cols;
};

// Where the handheld's screen lies on a terminal of columns x rows cells:
// centred, at most TERM_DEVICE_COLUMNS x TERM_DEVICE_ROWS, never larger than
// the terminal. Its last row is the status row.
TermCells TermDeviceArea(int columns, int rows);
// The screen size in pixels that the core sees on a terminal of columns x
// rows cells: the device area less its status row.
void TermScreenPixels(int columns, int rows, int* width, int* height);
// The column and row of a pixel position (rounded to the nearest cell edge).
int TermColumnOf(int x);
int TermRowOf(int y);
// The pixel position at the centre of a cell, for mouse clicks.
POINT TermPixelOf(int row, int col);
// A top-level window's cells: its caption row (when it has one) included.
TermCells TermWindowCells(const RECT* rect);
// A control's cells inside its dialog, whose client area starts at clientTop
// pixels and at the cell clientRow, clientCol. Single-line controls take the
// one row under their vertical centre; a combo box is drawn as its edit part,
// which takes the row of a label beside it.
TermCells TermControlCells(const RECT* control, const RECT* client, int clientRow, int clientCol,
                           int isCombo);
// Text cut into lines of at most width characters at blanks (a word longer
// than width is cut); line breaks in text are kept.
std::vector<std::u32string> TermWrap(const std::u32string& text, int width);

// A message box laid out in cells: the frame, its text lines and the column of
// each button (buttons all sit on one row). The frame's first row is the
// caption, its first and last columns and its last row are the border.
struct TermBoxLayout {
    TermCells frame;
    std::vector<std::u32string> lines;
    int textRow;   // first text line
    int buttonRow; // the buttons' row
    std::vector<int> buttonCols;
    std::vector<int> buttonWidths;
};

// Lays out a box with caption, text and buttons (their labels) centred over
// the cells of over, at least as wide as over so that nothing of what it
// covers shows beside its text, kept inside a screen of columns x rows cells
// (the last row, the status row, excluded).
TermBoxLayout TermLayoutBox(const std::u32string& caption, const std::u32string& text,
                            const std::vector<std::u32string>& labels, int icon, TermCells over,
                            int columns, int rows);
