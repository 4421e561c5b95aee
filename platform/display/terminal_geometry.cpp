// Cell geometry of the terminal display (see terminal_geometry.h).
#include "display/terminal_geometry.h"

#include <algorithm>

// Division rounding towards minus infinity, for positions left of or above
// the screen.
static int FloorDiv(int value, int divisor) {
    int q = value / divisor;
    // C++ division cuts towards zero, so a negative value with a remainder needs one less: -7 by 6
    // gives -1 and becomes -2. The divisor must be positive.
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

TermCells TermDeviceArea(int columns, int rows) {
    TermCells area;
    area.cols = std::max(std::min(columns, TERM_DEVICE_COLUMNS), 0);
    area.rows = std::max(std::min(rows, TERM_DEVICE_ROWS), 0);
    area.col = std::max((columns - area.cols) / 2, 0);
    area.row = std::max((rows - area.rows) / 2, 0);
    return area;
}

void TermScreenPixels(int columns, int rows, int* width, int* height) {
    TermCells area = TermDeviceArea(columns, rows);
    *width = area.cols * TERM_CELL_WIDTH;
    *height = std::max(area.rows - 1, 0) * TERM_CELL_HEIGHT;
}

int TermColumnOf(int x) {
    // Half a cell added before rounding down picks the nearest edge: x 2 gives column 0, x 3
    // column 1, x -4 column -1.
    return FloorDiv(x + TERM_CELL_WIDTH / 2, TERM_CELL_WIDTH);
}
int TermRowOf(int y) {
    return FloorDiv(y + TERM_CELL_HEIGHT / 2, TERM_CELL_HEIGHT);
}

POINT TermPixelOf(int row, int col) {
    // Column 2 gives x 15, which TermColumnOf would turn into column 3, because it rounds edges
    // and not centres.
    return POINT{col * TERM_CELL_WIDTH + TERM_CELL_WIDTH / 2,
                 row * TERM_CELL_HEIGHT + TERM_CELL_HEIGHT / 2};
}

TermCells TermWindowCells(const RECT* rect) {
    TermCells cells;
    cells.col = TermColumnOf(rect->left);
    cells.row = TermRowOf(rect->top);
    // Both edges are rounded the same way, so windows that share a pixel edge also share a cell
    // edge.
    cells.cols = std::max(TermColumnOf(rect->right) - cells.col, 1);
    // A partly covered last row still holds controls: round the height up.
    int height = rect->bottom - rect->top;
    cells.rows = std::max((height + TERM_CELL_HEIGHT - 1) / TERM_CELL_HEIGHT, 1);
    return cells;
}

TermCells TermControlCells(const RECT* control, const RECT* client, int clientRow, int clientCol,
                           int isCombo) {
    int left = control->left - client->left;
    int right = control->right - client->left;
    int top = control->top - client->top;
    int bottom = control->bottom - client->top;
    // A label beside a combo box is about 8 pixels to its centre; the combo's
    // rectangle also holds its drop-down list, so its height says nothing.
    int centre = isCombo ? top + 8 : (top + bottom) / 2;
    TermCells cells;
    // The centre is a point inside a row, so it is rounded down, not to the nearest edge: top 13
    // and bottom 33 give centre 23 and row 1, where TermRowOf would say 2.
    cells.row = clientRow + FloorDiv(centre, TERM_CELL_HEIGHT);
    cells.col = clientCol + TermColumnOf(left);
    cells.cols = std::max(TermColumnOf(right) - TermColumnOf(left), 1);
    cells.rows = 1;
    return cells;
}

std::vector<std::u32string> TermWrap(const std::u32string& text, int width) {
    std::vector<std::u32string> lines;
    if (width < 1) width = 1;
    size_t start = 0;
    // Equality is let in so that an empty text, or one ending in a line break, still yields its
    // empty last line.
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        std::u32string paragraph =
            text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
        do {
            if ((int)paragraph.size() <= width) {
                lines.push_back(paragraph);
                break;
            }
            // The search starts at index width itself, so a word that fills the line exactly is
            // kept whole: "abcde fgh" at width 5 gives "abcde" and "fgh".
            size_t cut = paragraph.rfind(U' ', (size_t)width);
            size_t next = cut;
            // A blank at index 0 would give an empty line, so the text is cut at width instead and
            // no character is dropped. Each pass removes at least one character, which ends the
            // loop.
            if (cut == std::u32string::npos || cut == 0)
                cut = next = (size_t)width;
            else
                next = cut + 1;
            lines.push_back(paragraph.substr(0, cut));
            paragraph = paragraph.substr(next);
        } while (!paragraph.empty());
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

TermBoxLayout TermLayoutBox(const std::u32string& caption, const std::u32string& text,
                            const std::vector<std::u32string>& labels, int icon, TermCells over,
                            int columns, int rows) {
    TermBoxLayout box;
    int buttonsWidth = 0;
    for (const auto& label : labels) {
        box.buttonWidths.push_back((int)label.size() + 4); // "[ " label " ]"
        buttonsWidth += (int)label.size() + 4 + 2;
    }
    int iconWidth = icon ? 4 : 0;
    int widest = std::max({(int)caption.size() + 4, buttonsWidth + 2, 24, over.cols});
    // The text asks for at most 40 cells and wraps beyond that. The limits of columns and 60 come
    // last, so they win even over the width of over.
    int width = std::min(
        {std::max(widest, std::min((int)text.size() + iconWidth + 4, 40)), columns, 60});
    width = std::max(width, std::min(10, columns));
    box.lines = TermWrap(text, std::max(width - 4 - iconWidth, 1));
    // caption, blank, text, blank, buttons, bottom border
    int height = (int)box.lines.size() + 5;
    // Only the frame is capped here: lines keeps every entry, and frame.rows - 5 of them fit above
    // the blank row over the buttons.
    height = std::min(height, std::max(rows - 1, 5));
    box.frame.cols = width;
    box.frame.rows = height;
    box.frame.col = over.col + (over.cols - width) / 2;
    box.frame.row = over.row + (over.rows - height) / 2;
    // The lower bound is applied last, so a box too large for the screen starts at 0.
    box.frame.col = std::max(0, std::min(box.frame.col, columns - width));
    box.frame.row = std::max(0, std::min(box.frame.row, rows - 1 - height));
    box.textRow = box.frame.row + 2;
    box.buttonRow = box.frame.row + height - 2;
    // The sum counts a gap of 2 after the last button too, so it is taken off before centring:
    // widths 6 and 10 in a frame of 24 start at offsets 3 and 11.
    int col = box.frame.col + (width - (buttonsWidth - 2)) / 2;
    for (int w : box.buttonWidths) {
        box.buttonCols.push_back(col);
        col += w + 2;
    }
    return box;
}
