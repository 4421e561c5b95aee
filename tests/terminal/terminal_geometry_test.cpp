// Cell geometry of the terminal display: pixel positions to cells, the rows
// the forms' controls land on, text wrapping and message-box placement.
#include "display/terminal_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string TermToUtf8Test(const char32_t* text) {
    std::string out;
    for (; *text; ++text) out.push_back(*text < 128 ? (char)*text : '?');
    return out;
}

// Dialog units to pixels at base units 6 x 13, as the window core maps them.
RECT DialogRect(int x, int y, int cx, int cy) {
    return RECT{x * 6 / 4, y * 13 / 8, (x + cx) * 6 / 4, (y + cy) * 13 / 8};
}

TEST(TermCellGeometry, PixelsRoundToTheNearestCellEdge) {
    struct Case {
        int pixels, column, row;
    } cases[] = {{0, 0, 0},  {2, 0, 0},  {3, 1, 0},  {6, 1, 0},   {7, 1, 1},   {12, 2, 1},
                 {13, 2, 1}, {19, 3, 1}, {-1, 0, 0}, {-4, -1, 0}, {-7, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(TermColumnOf(c.pixels), c.column) << c.pixels;
        EXPECT_EQ(TermRowOf(c.pixels), c.row) << c.pixels;
    }
}

// The core sees the handheld's screen (40 x 24 cells above the status row)
// wherever the terminal has room for it, and what fits of it on a smaller one.
TEST(TermCellGeometry, TheHandheldsScreenCentredLessItsStatusRow) {
    struct Case {
        int columns, rows;
        TermCells area;
        int width, height;
    } cases[] = {
        {40, 25, {0, 0, 25, 40}, 240, 24 * 13},  {132, 43, {9, 46, 25, 40}, 240, 24 * 13},
        {80, 24, {0, 20, 24, 40}, 240, 23 * 13}, {40, 20, {0, 0, 20, 40}, 240, 19 * 13},
        {41, 26, {0, 0, 25, 40}, 240, 24 * 13},  {30, 10, {0, 0, 10, 30}, 180, 9 * 13},
        {0, 0, {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        TermCells area = TermDeviceArea(c.columns, c.rows);
        EXPECT_EQ(area.row, c.area.row) << c.columns << " x " << c.rows;
        EXPECT_EQ(area.col, c.area.col) << c.columns << " x " << c.rows;
        EXPECT_EQ(area.rows, c.area.rows) << c.columns << " x " << c.rows;
        EXPECT_EQ(area.cols, c.area.cols) << c.columns << " x " << c.rows;
        int width = -1, height = -1;
        TermScreenPixels(c.columns, c.rows, &width, &height);
        EXPECT_EQ(width, c.width) << c.columns << " x " << c.rows;
        EXPECT_EQ(height, c.height) << c.columns << " x " << c.rows;
    }
}

TEST(TermCellGeometry, ClicksMapBackToTheirCell) {
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 90; col += 7) {
            POINT p = TermPixelOf(row, col);
            EXPECT_EQ(p.x / 6, col);
            EXPECT_EQ(p.y / 13, row);
        }
}

TEST(TermCellGeometry, AFormIsOneCellPerBaseUnit) {
    // Bin Update: 160 x 93 dialog units with a caption row, at 120, 33 pixels.
    RECT rect{120, 33, 120 + 240, 33 + 13 + 151};
    TermCells cells = TermWindowCells(&rect);
    EXPECT_EQ(cells.col, 20);
    EXPECT_EQ(cells.row, 3);
    EXPECT_EQ(cells.cols, 40);
    EXPECT_EQ(cells.rows, 13);
}

// Each label and the field beside it share a row, and fields side by side do
// not overlap: the cases are controls of the four forms.
TEST(TermCellGeometry, LabelsAndFieldsOfTheFormsShareTheirRows) {
    struct Case {
        const char* what;
        RECT control;
        int combo;
        int row, col, cols;
    } cases[] = {
        {"bin Location label", DialogRect(5, 7, 30, 10), 0, 1, 1, 8},
        {"bin Location field", DialogRect(36, 7, 110, 14), 0, 1, 9, 28},
        {"bin Pack No label", DialogRect(5, 23, 20, 10), 0, 3, 1, 5},
        {"bin Pack No field", DialogRect(36, 23, 110, 17), 0, 3, 9, 28},
        {"bin Total field", DialogRect(36, 60, 28, 12), 0, 8, 9, 7},
        {"bin Loc field", DialogRect(65, 60, 28, 12), 0, 8, 16, 7},
        {"dispatch Pack No label", DialogRect(5, 26, 20, 10), 0, 3, 1, 5},
        {"dispatch Material label", DialogRect(5, 42, 28, 10), 0, 5, 1, 7},
        {"dispatch Material combo", DialogRect(36, 42, 109, 30), 1, 5, 9, 27},
        {"dispatch Batch label", DialogRect(5, 54, 20, 10), 0, 7, 1, 5},
        {"dispatch Batch combo", DialogRect(36, 54, 109, 30), 1, 7, 9, 27},
        {"dispatch Grade label", DialogRect(5, 66, 20, 10), 0, 8, 1, 5},
        {"dispatch Grade combo", DialogRect(36, 66, 109, 30), 1, 8, 9, 27},
        {"dispatch Weight label", DialogRect(7, 102, 25, 10), 0, 13, 2, 6},
        {"dispatch Req weight", DialogRect(123, 102, 28, 12), 0, 13, 31, 7},
        {"report Vehicle label", DialogRect(10, 28, 24, 12), 0, 4, 3, 6},
        {"report Vehicle field", DialogRect(55, 28, 100, 12), 0, 4, 14, 25},
        {"report Material field", DialogRect(55, 45, 100, 10), 0, 6, 14, 25},
        {"report Batch field", DialogRect(55, 57, 100, 12), 0, 7, 14, 25},
        {"report Scanned field", DialogRect(55, 96, 100, 12), 0, 12, 14, 25},
    };
    RECT client{0, 0, 240, 151};
    for (const Case& c : cases) {
        TermCells cells = TermControlCells(&c.control, &client, 0, 0, c.combo);
        EXPECT_EQ(cells.row, c.row) << c.what;
        EXPECT_EQ(cells.col, c.col) << c.what;
        EXPECT_EQ(cells.cols, c.cols) << c.what;
        EXPECT_EQ(cells.rows, 1) << c.what;
    }
}

TEST(TermCellGeometry, ControlsMoveWithTheirDialog) {
    RECT client{123, 46, 363, 197}; // not on a cell edge
    RECT field = DialogRect(36, 7, 110, 14);
    RECT moved{field.left + 123, field.top + 46, field.right + 123, field.bottom + 46};
    TermCells cells = TermControlCells(&moved, &client, 4, 20, 0);
    EXPECT_EQ(cells.row, 5);
    EXPECT_EQ(cells.col, 29);
    EXPECT_EQ(cells.cols, 28);
}

TEST(TermTextWrap, CutsAtBlanksAndKeepsLineBreaks) {
    struct Case {
        std::u32string text;
        int width;
        std::vector<std::u32string> lines;
    } cases[] = {
        {U"", 10, {U""}},
        {U"Duplicate Pack", 20, {U"Duplicate Pack"}},
        {U"Binpack.txt exists. Do you want to append?",
         20,
         {U"Binpack.txt exists.", U"Do you want to", U"append?"}},
        {U"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 10, {U"ABCDEFGHIJ", U"KLMNOPQRST", U"UVWXYZ"}},
        {U"one\ntwo three", 5, {U"one", U"two", U"three"}},
        {U"exactly ten", 11, {U"exactly ten"}},
        {U"a b", 0, {U"a", U"b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TermWrap(c.text, c.width), c.lines);
}

TEST(TermBoxPlacement, CentredOverTheFormAndKeptOnScreen) {
    std::vector<std::u32string> labels = {U"Yes", U"No", U"Cancel"};
    TermCells form{3, 20, 13, 40};
    TermBoxLayout box =
        TermLayoutBox(U"Norvane Barcode Application", U"Binpack.txt exists. Do you want to append?",
                      labels, 1, form, 80, 24);
    EXPECT_EQ(box.frame.col + box.frame.cols / 2, form.col + form.cols / 2);
    EXPECT_GE(box.frame.row, form.row);
    EXPECT_LE(box.frame.row + box.frame.rows, form.row + form.rows);
    ASSERT_EQ(box.buttonCols.size(), 3u);
    EXPECT_LT(box.buttonCols[0] + box.buttonWidths[0], box.buttonCols[1]);
    EXPECT_LT(box.buttonCols[1] + box.buttonWidths[1], box.buttonCols[2]);
    EXPECT_LE(box.buttonCols[2] + box.buttonWidths[2], box.frame.col + box.frame.cols - 1);
    // Buttons sit above the bottom border.
    EXPECT_EQ(box.buttonRow, box.frame.row + box.frame.rows - 2);

    // Over a form near the screen's edge the box stays inside the screen.
    TermBoxLayout edge =
        TermLayoutBox(U"Caption", U"Text", labels, 0, TermCells{18, 70, 3, 20}, 80, 24);
    EXPECT_LE(edge.frame.col + edge.frame.cols, 80);
    EXPECT_LE(edge.frame.row + edge.frame.rows, 23);
    EXPECT_GE(edge.frame.col, 0);
}

// A box covers the whole width of the form under it, so no word of the form
// shows beside its text; its text stays inside its border.
TEST(TermBoxPlacement, AsWideAsTheFormItCovers) {
    struct Case {
        TermCells over;
        const char32_t* text;
        int columns;
        int width;
    } cases[] = {
        {{5, 0, 17, 41}, U"Duplicate Pack", 40, 40},     // the dispatch form, cut at 40
        {{7, 0, 13, 40}, U"Invalid Bin Location", 40, 40}, // a bin form
        {{0, 0, 24, 40}, U"Missing bin.txt file", 40, 40}, // over the main window
        {{3, 20, 13, 30}, U"Duplicate Pack", 80, 31},      // its caption needs 31
    };
    for (const Case& c : cases) {
        TermBoxLayout box = TermLayoutBox(U"Norvane Barcode Application", c.text,
                                          {U"OK", U"Cancel"}, 0, c.over, c.columns, 25);
        EXPECT_EQ(box.frame.cols, c.width) << TermToUtf8Test(c.text);
        EXPECT_GE(box.frame.cols, std::min(c.over.cols, c.columns));
        EXPECT_LE(box.frame.col, std::max(c.over.col, 0));
        for (const std::u32string& line : box.lines)
            EXPECT_LE((int)line.size(), box.frame.cols - 4);
    }
}

} // namespace
