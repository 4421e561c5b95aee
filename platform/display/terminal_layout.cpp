// The terminal display's drawing (see terminal_layout.h), in named steps: the
// client area, the command bands, each dialog with its controls, an open
// drop-down, the message box, and the status row with the scanner's lamps,
// all on the handheld's screen, which is then placed on the terminal's.
#include "display/terminal_layout.h"

#include "commctrl.h"
#include "winuser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

#define SS_TYPEMASK_ 0x1Fu
#define SS_ICON_ 0x03u
#define CAPTION_HEIGHT 13

struct Glyphs {
    const char* gripper;
    const char* close;
    const char* lampOn;
    const char* lampOff;
    const char* side; // a message box's border
    const char* bottom;
    const char* cornerLeft;
    const char* cornerRight;
};

const Glyphs kUnicode = {"\u2503", "\u00D7", "\u25CF", "\u25CB",
                         "\u2502", "\u2500", "\u2514", "\u2518"};
const Glyphs kAscii = {"|", "x", "*", "o", "|", "-", "+", "+"};

const Glyphs& GlyphsOf(const TermUi* ui) {
    return ui->ascii ? kAscii : kUnicode;
}

void AddHit(TermFrame* frame, int row, int col, int cols, int kind, int value) {
    frame->hits.push_back(TermHit{row, col, cols, kind, value});
}

int Write(TermFrame* frame, int row, int col, const char* text, int role) {
    return GridWrite(&frame->grid, row, col, text, role);
}

// --- command bands ---------------------------------------------------------

const ViewWindow* FindWindow(const ScreenView* view, HWND window) {
    for (const ViewWindow& w : view->windows)
        if (w.window == window) return &w;
    return nullptr;
}

void DrawMenuTitles(TermFrame* frame, const ScreenView* view, const TermUi* ui, int row, int col) {
    for (size_t i = 0; i < view->bands.menus.size(); ++i) {
        const std::u16string& title = view->bands.menus[i].title;
        int role = ui->menuOpen == (int)i ? ROLE_MENU_OPEN : ROLE_MENU_BAR;
        int width = (int)TermFromUtf16(title).size() + 2;
        GridFill(&frame->grid, row, col, width, role);
        GridText(&frame->grid, row, col + 1, title, role);
        AddHit(frame, row, col, width, HIT_MENU_TITLE, (int)i);
        col += width;
    }
}

// The adornments sit at the right end of the menu row: help, OK, close.
void DrawAdornments(TermFrame* frame, const ScreenView* view, const TermUi* ui, int row) {
    int col = frame->grid.width - 2;
    GridFill(&frame->grid, row, col, 2, ROLE_CAPTION_KEY);
    Write(frame, row, col, GlyphsOf(ui).close, ROLE_CAPTION_KEY);
    AddHit(frame, row, col, 2, HIT_ADORN_CLOSE, 0);
    if (view->bands.adornments & CMDBAR_OK) {
        col -= 3;
        GridFill(&frame->grid, row, col, 2, ROLE_CAPTION_KEY);
        Write(frame, row, col, "ok", ROLE_CAPTION_KEY);
        AddHit(frame, row, col, 2, HIT_ADORN_OK, 0);
    }
    if (view->bands.adornments & CMDBAR_HELP) {
        col -= 2;
        GridFill(&frame->grid, row, col, 1, ROLE_CAPTION_KEY);
        Write(frame, row, col, "?", ROLE_CAPTION_KEY);
    }
}

void DrawToolbar(TermFrame* frame, const ScreenView* view, const ViewBand& band, int row,
                 const TermUi* ui) {
    int col = 0;
    if (band.style & RBBS_GRIPPERALWAYS)
        col += Write(frame, row, col, GlyphsOf(ui).gripper, ROLE_BAND);
    if (!band.text.empty()) {
        col += 1;
        col += GridText(&frame->grid, row, col, band.text, ROLE_BAND);
    }
    col += 1;
    for (const ViewToolButton& button : view->bands.buttons) {
        const char* letters = TermToolLetters(button.image);
        GridFill(&frame->grid, row, col, 4, ROLE_TOOL_GROUND);
        char first[2] = {letters[0], 0};
        char second[2] = {letters[1], 0};
        Write(frame, row, col + 1, first, ROLE_TOOL_RED);
        Write(frame, row, col + 2, second, ROLE_TOOL_BLUE);
        AddHit(frame, row, col, 4, HIT_TOOL, button.command);
        col += 5;
    }
}

void DrawBands(TermFrame* frame, const ScreenView* view, const TermUi* ui) {
    const ViewBands& bands = view->bands;
    if (!bands.window || !bands.visible || bands.bands.empty()) return;
    int row = std::max(TermRowOf(bands.rect.top), 0);
    for (size_t i = 0; i < bands.bands.size(); ++i) {
        if (i > 0) ++row; // each of the program's bands starts its own row
        const ViewBand& band = bands.bands[i];
        GridFill(&frame->grid, row, 0, frame->grid.width, i == 0 ? ROLE_MENU_BAR : ROLE_BAND);
        if (i == 0) {
            DrawMenuTitles(frame, view, ui, row, 0);
            DrawAdornments(frame, view, ui, row);
        } else {
            DrawToolbar(frame, view, band, row, ui);
        }
    }
    if (bands.bands.size() == 1) DrawToolbar(frame, view, ViewBand{}, row + 1, ui);
}

// --- dialogs and controls --------------------------------------------------

// A label's text as shown: a single "&" marks a mnemonic and is not drawn.
std::u16string LabelText(const ViewWindow& label) {
    if (label.style & SS_NOPREFIX) return label.text;
    std::u16string out;
    for (size_t i = 0; i < label.text.size(); ++i) {
        if (label.text[i] == u'&' && i + 1 < label.text.size())
            ++i;
        else if (label.text[i] == u'&')
            continue;
        out.push_back(label.text[i]);
    }
    return out;
}

// Where a dialog is drawn: at its place, moved back inside the screen when a
// resize left it partly outside. A dialog wider than the screen (the dispatch
// form is 243 pixels on a 240-pixel screen) loses its right edge, as on the
// handheld.
TermCells DialogCells(const ViewWindow& dialog, int columns, int rows) {
    TermCells cells = TermWindowCells(&dialog.rect);
    cells.cols = std::min(cells.cols, columns);
    cells.col = std::max(0, std::min(cells.col, columns - cells.cols));
    cells.row = std::max(0, std::min(cells.row, rows - 1 - cells.rows));
    return cells;
}

struct DialogPlace {
    TermCells frame;
    int clientRow;
    int clientCol;
    COLORREF ground;
    int right;                      // first column right of the dialog
    std::vector<TermCells> controls; // where the dialog's controls are drawn
};

void DrawCaption(TermFrame* frame, const ViewWindow& dialog, const DialogPlace& place,
                 const TermUi* ui) {
    int row = place.frame.row;
    GridFill(&frame->grid, row, place.frame.col, place.frame.cols, ROLE_CAPTION);
    int col = place.right - 2;
    GridFill(&frame->grid, row, col, 2, ROLE_CAPTION_KEY);
    Write(frame, row, col, GlyphsOf(ui).close, ROLE_CAPTION_KEY);
    AddHit(frame, row, col, 2, HIT_CAPTION_CLOSE, 0);
    if (dialog.exStyle & WS_EX_CAPTIONOKBTN) {
        col -= 3;
        GridFill(&frame->grid, row, col, 2, ROLE_CAPTION_KEY);
        Write(frame, row, col, "ok", ROLE_CAPTION_KEY);
        AddHit(frame, row, col, 2, HIT_CAPTION_OK, 0);
    }
    GridText(&frame->grid, row, place.frame.col + 1, dialog.text, ROLE_CAPTION,
             std::max(col - place.frame.col - 2, 0), 1);
}

bool BlankFormCell(TermFrame* frame, int row, int col) {
    const TermCell* cell = GridAt(&frame->grid, row, col);
    return cell && cell->role == ROLE_FORM && cell->ch == U' ';
}

// A label too long for the rest of its row starts further left, over blank
// form only, so that its end (a version number) stays readable.
int ShiftIntoDialog(TermFrame* frame, const TermCells& cells, int length,
                    const DialogPlace& place) {
    int col = cells.col;
    int overflow = cells.col + length - place.right;
    while (overflow > 0 && col - 1 > place.frame.col && BlankFormCell(frame, cells.row, col - 1) &&
           BlankFormCell(frame, cells.row, col - 2)) {
        --col;
        --overflow;
    }
    return col;
}

// Whether count cells from row, col are blank form that no control of the
// dialog takes (the labels are drawn before the fields).
bool RowFree(TermFrame* frame, const DialogPlace& place, int row, int col, int count) {
    if (row >= place.frame.row + place.frame.rows) return false;
    for (int i = 0; i < count; ++i)
        if (!BlankFormCell(frame, row, col + i)) return false;
    for (const TermCells& taken : place.controls)
        if (taken.row == row && taken.col < col + count && col < taken.col + taken.cols)
            return false;
    return true;
}

void DrawLabel(TermFrame* frame, const ViewWindow& label, const TermCells& cells,
               const DialogPlace& place) {
    if ((label.style & SS_TYPEMASK_) == SS_ICON_) {
        GridFill(&frame->grid, cells.row, cells.col, std::min(cells.cols, 3), ROLE_ICON);
        GridWrite(&frame->grid, cells.row, cells.col + std::min(cells.cols, 3) / 2, "N", ROLE_ICON);
        return;
    }
    // Labels may run past their own width (the program's font is narrower
    // than a cell); a field drawn later covers what runs into it.
    std::u32string text = TermFromUtf16(LabelText(label));
    int col = ShiftIntoDialog(frame, cells, (int)text.size(), place);
    int limit = std::max(place.right - col, 0);
    // What still does not fit goes on under it, word by word, while the rows
    // below are free (the cell font is wider than the program's).
    std::vector<std::u32string> lines = {text};
    if ((int)text.size() > limit) lines = TermWrap(text, limit);
    TermGrid* grid = &frame->grid;
    for (size_t i = 0; i < lines.size(); ++i) {
        int row = cells.row + (int)i;
        if (i > 0 && !RowFree(frame, place, row, col, (int)lines[i].size())) break;
        int written = GridWrite(grid, row, col, TermToUtf8(lines[i]).c_str(), ROLE_FORM, limit,
                                label.fontBold);
        for (int k = 0; k < written; ++k) GridAt(grid, row, col + k)->ground = place.ground;
    }
}

void DrawField(TermFrame* frame, const ViewWindow& field, const TermCells& cells) {
    int readOnly = (field.style & ES_READONLY) != 0 && field.kind == VIEW_EDIT;
    // A read-only field keeps a look of its own with the focus too.
    int role = readOnly ? (field.focused ? ROLE_FIELD_READONLY_FOCUS : ROLE_FIELD_READONLY)
                        : (field.focused ? ROLE_FIELD_FOCUS : ROLE_FIELD);
    std::u32string text = TermFromUtf16(field.text);
    int size = (int)text.size();
    int trimmed = size;
    while (trimmed > 0 && text[(size_t)trimmed - 1] == U' ') --trimmed;
    // Like the edit control's margin, one cell keeps the text off the label,
    // unless the text needs that cell.
    int margin = cells.cols >= 3 && (field.focused || trimmed < cells.cols) ? 1 : 0;
    int room = cells.cols - margin;
    // The core scrolls for the program's font, which is narrower than a cell:
    // only the focused field follows its caret; any other field shows its
    // text from the start (fields filled from records end in blanks).
    int first = 0;
    int caret = std::max(0, std::min(field.caret, size));
    if (field.focused && trimmed > room) {
        first = std::max(0, std::min(field.scroll, size - room));
        if (caret < first) first = caret;
        if (caret - first >= room) first = caret - room + 1;
    }
    GridFill(&frame->grid, cells.row, cells.col, cells.cols, role);
    std::u32string shown = text.substr((size_t)first);
    GridWrite(&frame->grid, cells.row, cells.col + margin, TermToUtf8(shown).c_str(), role, room,
              field.fontBold);
    if (field.focused) {
        frame->grid.cursorRow = cells.row;
        // A caret among trailing blanks past the cells shows in the last cell.
        frame->grid.cursorCol = cells.col + margin + std::min(caret - first, room - 1);
    }
    AddHit(frame, cells.row, cells.col, cells.cols, HIT_CONTROL, field.id);
}

void DrawButton(TermFrame* frame, const ViewWindow& button, const TermCells& cells) {
    std::u16string label = u"[ " + LabelText(button) + u" ]";
    int role = button.focused ? ROLE_BUTTON_FOCUS : ROLE_BUTTON;
    int width = (int)TermFromUtf16(label).size();
    int col = cells.col + std::max(0, (cells.cols - width) / 2);
    GridText(&frame->grid, cells.row, col, label, role, -1, button.fontBold);
    AddHit(frame, cells.row, col, width, HIT_CONTROL, button.id);
}

TermCells CellsOf(const ViewWindow& control, const ViewWindow& dialog, const DialogPlace& place) {
    TermCells cells = TermControlCells(&control.rect, &dialog.client, place.clientRow,
                                       place.clientCol, control.kind == VIEW_COMBO);
    if (cells.col + cells.cols > place.right) cells.cols = place.right - cells.col;
    return cells;
}

// The columns of the fields on the nearest row below row, left to right.
std::vector<int> FieldColumnsBelow(const ScreenView* view, const ViewWindow& dialog,
                                   const DialogPlace& place, int row) {
    int best = -1;
    std::vector<int> cols;
    for (const ViewWindow& control : view->windows) {
        if (control.parent != dialog.window || control.kind != VIEW_EDIT) continue;
        TermCells cells = CellsOf(control, dialog, place);
        if (cells.row <= row || (best >= 0 && cells.row > best)) continue;
        if (cells.row < best || best < 0) cols.clear();
        best = cells.row;
        cols.push_back(cells.col);
    }
    std::sort(cols.begin(), cols.end());
    return cols;
}

// A label whose words stand apart by runs of blanks heads the columns of the
// fields below it; the program's narrow font spaces it to fit them, so in
// cells each word is put over its field. Returns false for other labels.
bool DrawColumnHeads(TermFrame* frame, const ScreenView* view, const ViewWindow& dialog,
                     const ViewWindow& label, const TermCells& cells, const DialogPlace& place) {
    std::u32string text = TermFromUtf16(LabelText(label));
    if (text.find(U"  ") == std::u32string::npos) return false;
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t ch : text + U" ") {
        if (ch != U' ') {
            word.push_back(ch);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    std::vector<int> cols = FieldColumnsBelow(view, dialog, place, cells.row);
    if (words.size() < 2 || cols.size() < words.size()) return false;
    for (size_t i = 0; i < words.size(); ++i) {
        int col = std::max(cols[i] + 1, i ? 0 : cells.col);
        int limit = std::max(place.right - col, 0);
        int written = GridWrite(&frame->grid, cells.row, col, TermToUtf8(words[i]).c_str(),
                                ROLE_FORM, limit, label.fontBold);
        for (int k = 0; k < written; ++k)
            GridAt(&frame->grid, cells.row, col + k)->ground = place.ground;
    }
    return true;
}

void DrawControls(TermFrame* frame, const ScreenView* view, const ViewWindow& dialog,
                  DialogPlace& place) {
    for (const ViewWindow& control : view->windows)
        if (control.parent == dialog.window && control.visible)
            place.controls.push_back(CellsOf(control, dialog, place));
    // Labels first, so that fields cover labels that run into them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const ViewWindow& control : view->windows) {
            if (control.parent != dialog.window || !control.visible) continue;
            int isLabel = control.kind == VIEW_STATIC;
            if (isLabel != (pass == 0)) continue;
            TermCells cells = CellsOf(control, dialog, place);
            if (cells.cols <= 0) continue;
            if (control.kind == VIEW_STATIC) {
                if (!DrawColumnHeads(frame, view, dialog, control, cells, place))
                    DrawLabel(frame, control, cells, place);
            } else if (control.kind == VIEW_EDIT || control.kind == VIEW_COMBO)
                DrawField(frame, control, cells);
            else if (control.kind == VIEW_BUTTON)
                DrawButton(frame, control, cells);
        }
    }
}

TermCells DrawDialog(TermFrame* frame, const ScreenView* view, const ViewWindow& dialog,
                     const TermUi* ui) {
    DialogPlace place;
    place.frame = DialogCells(dialog, frame->grid.width, frame->grid.height);
    place.right = place.frame.col + place.frame.cols;
    place.ground = dialog.hasBackground ? dialog.background : TERM_NO_COLOUR;
    int hasCaption = (dialog.style & WS_CAPTION) == WS_CAPTION;
    place.clientRow = place.frame.row + (hasCaption ? 1 : 0);
    place.clientCol = place.frame.col;
    for (int r = place.clientRow; r < place.frame.row + place.frame.rows; ++r)
        GridFill(&frame->grid, r, place.frame.col, place.frame.cols, ROLE_FORM, place.ground);
    if (hasCaption) DrawCaption(frame, dialog, place, ui);
    DrawControls(frame, view, dialog, place);
    return place.frame;
}

// --- menu drop-down and message box -----------------------------------------

void DrawDropDown(TermFrame* frame, const ScreenView* view, const TermUi* ui) {
    if (ui->menuOpen < 0 || ui->menuOpen >= (int)view->bands.menus.size()) return;
    const TermHit* title = nullptr;
    for (const TermHit& hit : frame->hits)
        if (hit.kind == HIT_MENU_TITLE && hit.value == ui->menuOpen) title = &hit;
    if (!title) return;
    const ViewMenu& menu = view->bands.menus[(size_t)ui->menuOpen];
    int width = 0;
    for (const ViewMenuItem& item : menu.items)
        width = std::max(width, (int)TermFromUtf16(item.text).size() + 2);
    int row = title->row + 1, col = title->col;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        int role = (int)i == ui->menuItem ? ROLE_MENU_OPEN : ROLE_MENU_ITEM;
        GridFill(&frame->grid, row, col, width, role);
        GridText(&frame->grid, row, col + 1, menu.items[i].text, role);
        AddHit(frame, row, col, width, HIT_MENU_ITEM, menu.items[i].command);
        ++row;
    }
}

// The border is drawn in characters, so it shows at every colour depth.
void DrawBoxBorder(TermFrame* frame, const TermCells& f, const TermUi* ui) {
    const Glyphs& glyphs = GlyphsOf(ui);
    int bottom = f.row + f.rows - 1;
    for (int r = f.row + 1; r < bottom; ++r) {
        Write(frame, r, f.col, glyphs.side, ROLE_FRAME);
        Write(frame, r, f.col + f.cols - 1, glyphs.side, ROLE_FRAME);
    }
    for (int c = f.col + 1; c < f.col + f.cols - 1; ++c)
        Write(frame, bottom, c, glyphs.bottom, ROLE_FRAME);
    Write(frame, bottom, f.col, glyphs.cornerLeft, ROLE_FRAME);
    Write(frame, bottom, f.col + f.cols - 1, glyphs.cornerRight, ROLE_FRAME);
}

TermCells BoxAnchor(const ScreenView* view, int columns, int rows) {
    const ViewWindow* dialog = FindWindow(view, view->activeDialog);
    if (dialog && dialog->kind == VIEW_DIALOG) return DialogCells(*dialog, columns, rows);
    return TermCells{0, 0, rows - 1, columns};
}

void DrawBox(TermFrame* frame, const ScreenView* view, const TermUi* ui) {
    const ViewMessageBox& box = view->box;
    TermBoxLayout layout = TermLayoutViewBox(view, frame->grid.width, frame->grid.height);
    const TermCells& f = layout.frame;
    for (int r = f.row; r < f.row + f.rows; ++r)
        GridFill(&frame->grid, r, f.col, f.cols, ROLE_FORM);
    DrawBoxBorder(frame, f, ui);
    GridFill(&frame->grid, f.row, f.col, f.cols, ROLE_CAPTION);
    GridText(&frame->grid, f.row, f.col + 1, box.caption, ROLE_CAPTION, f.cols - 2, 1);
    int col = f.col + 2;
    if ((box.style & MB_ICONMASK) != 0) {
        GridWrite(&frame->grid, layout.textRow, col, "(i)", ROLE_ICON);
        col += 4;
    }
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        int row = layout.textRow + (int)i;
        if (row >= layout.buttonRow - 1) break;
        GridWrite(&frame->grid, row, col, TermToUtf8(layout.lines[i]).c_str(), ROLE_FORM,
                  f.col + f.cols - col - 1);
    }
    for (size_t i = 0; i < box.buttons.size() && i < layout.buttonCols.size(); ++i) {
        int id = box.buttons[i];
        std::u16string label = ViewButtonLabel(id);
        // The default button is marked with angle brackets, the one that
        // Enter chooses is highlighted.
        std::u16string shown = (id == box.defaultButton ? u"[<" : u"[ ") + label +
                               (id == box.defaultButton ? u">]" : u" ]");
        int role = id == ui->boxFocus ? ROLE_BUTTON_FOCUS : ROLE_BUTTON;
        GridText(&frame->grid, layout.buttonRow, layout.buttonCols[i], shown, role);
        AddHit(frame, layout.buttonRow, layout.buttonCols[i], layout.buttonWidths[i],
               HIT_BOX_BUTTON, id);
    }
    frame->grid.cursorRow = -1;
}

// --- journal overlay ---------------------------------------------------------

// The journal's last lines in a framed box over everything between the bands
// and the status row, newest at the bottom.
void DrawJournal(TermFrame* frame, const TermUi* ui) {
    TermCells f{2, 0, frame->grid.height - 3, frame->grid.width};
    for (int r = f.row; r < f.row + f.rows; ++r)
        GridFill(&frame->grid, r, f.col, f.cols, ROLE_FORM);
    DrawBoxBorder(frame, f, ui);
    GridFill(&frame->grid, f.row, f.col, f.cols, ROLE_CAPTION);
    GridText(&frame->grid, f.row, f.col + 1, ui->journal.title, ROLE_CAPTION, f.cols - 2, 1);
    int width = f.cols - 3, rows = f.rows - 2;
    std::vector<std::u16string> lines = TermJournalRows(ui->journal.entries, width, rows);
    for (size_t i = 0; i < lines.size(); ++i)
        GridText(&frame->grid, f.row + 1 + (int)i, f.col + 2, lines[i], ROLE_FORM, width);
    frame->hits.clear(); // nothing under the journal takes a click
    frame->grid.cursorRow = -1;
}

// --- status row ------------------------------------------------------------

struct KeyHelp {
    const char* key;
    const char* word;
    int hit;
};

// Tab moves between fields only where the form has more than one tab stop.
int TabStops(const ScreenView* view) {
    int stops = 0;
    for (const ViewWindow& w : view->windows)
        if (w.parent == view->activeDialog && w.visible && w.enabled && (w.style & WS_TABSTOP))
            ++stops;
    return stops;
}

// Every function key also works as Escape and its digit (F10: Escape 0); the
// row shows both, for terminals that lack the function key.
std::vector<KeyHelp> StatusKeys(const ScreenView* view, const TermUi* ui) {
    if (ui->journalOpen) return {{"F2/Esc2", "Scan", 0}, {"Esc/F3", "Close", 0}};
    if (ui->menuOpen >= 0) return {{"Letter/Enter", "Choose", 0}, {"Esc", "Leave", 0}};
    if (view->box.window) return {{"Enter", "Choose", 0}, {"Tab", "Next", 0}, {"Esc", "Cancel", 0}};
    if (view->activeDialog) {
        if (TabStops(view) > 1)
            return {{"F2/Esc2", "Scan", HIT_SCAN_KEY}, {"Tab", "Next", 0}, {"Esc", "Close", 0}};
        return {{"F2/Esc2", "Scan", HIT_SCAN_KEY}, {"Esc", "Close", 0}};
    }
    return {{"F2/Esc2", "Scan", HIT_SCAN_KEY}, {"F10/Esc0", "Menu", HIT_MENU_KEY}};
}

// The lamps at the row's right end; returns their first column.
int DrawLamps(TermFrame* frame, const TermUi* ui, int row) {
    const Glyphs& glyphs = GlyphsOf(ui);
    int col = frame->grid.width - 6;
    if (col < 0) return frame->grid.width;
    int start = col;
    int role2 = ui->indicator2 ? ROLE_LAMP_GREEN : ROLE_LAMP_OFF;
    int role3 = ui->indicator3 ? ROLE_LAMP_AMBER : ROLE_LAMP_OFF;
    col += Write(frame, row, col, " 2", role2);
    col += Write(frame, row, col, ui->indicator2 ? glyphs.lampOn : glyphs.lampOff, role2);
    col += Write(frame, row, col, " 3", role3);
    Write(frame, row, col, ui->indicator3 ? glyphs.lampOn : glyphs.lampOff, role3);
    if (ui->vibrating) Write(frame, row, start - 4, " VIB", ROLE_VIBRATE);
    return start;
}

void DrawPrompt(TermFrame* frame, const TermUi* ui, int row, int limit) {
    int col = Write(frame, row, 0, " Scan: ", ROLE_STATUS_KEY);
    int room = std::max(limit - col - 1, 1);
    std::u32string text = TermFromUtf16(ui->promptText);
    size_t first = text.size() >= (size_t)room ? text.size() - (size_t)room + 1 : 0;
    GridFill(&frame->grid, row, col, room, ROLE_PROMPT);
    GridWrite(&frame->grid, row, col, TermToUtf8(text.substr(first)).c_str(), ROLE_PROMPT, room);
    frame->grid.cursorRow = row;
    frame->grid.cursorCol = col + (int)(text.size() - first);
}

// The last scan and its outcome, " NV26D519999  IGNORED "; a read of the
// scanner device is not known here by its text and shows as "Scan".
void DrawScanReport(TermFrame* frame, const TermUi* ui, int row, int limit) {
    int state = ui->scanState;
    if (state == TERM_SCAN_FIELD) { // "LOCATION A-01-01": what it became
        std::u32string label = TermFromUtf16(ui->scanLabel);
        for (char32_t& c : label)
            if (c >= U'a' && c <= U'z') c -= 32;
        int col = 1 + GridWrite(&frame->grid, row, 1, TermToUtf8(label).c_str(), ROLE_STATUS_KEY);
        GridWrite(&frame->grid, row, col + 1, TermToUtf8(TermFromUtf16(ui->scanText)).c_str(),
                  ROLE_STATUS, std::max(limit - col - 2, 1));
        return;
    }
    const char* word = state == TERM_SCAN_ACCEPTED  ? "ACCEPTED"
                       : state == TERM_SCAN_REFUSED ? "REFUSED"
                                                    : "IGNORED";
    int role = state == TERM_SCAN_ACCEPTED  ? ROLE_ACCEPT
               : state == TERM_SCAN_REFUSED ? ROLE_REFUSE
                                            : ROLE_IGNORED;
    std::u32string text = TermFromUtf16(ui->scanText);
    if (text.empty()) text = U"Scan";
    int wordWidth = (int)strlen(word) + 2;
    int room = std::max(limit - 2 - wordWidth, 1);
    if ((int)text.size() > room) text = text.substr(text.size() - (size_t)room); // keep its end
    int col = 1 + GridWrite(&frame->grid, row, 1, TermToUtf8(text).c_str(), ROLE_STATUS) + 1;
    col += GridWrite(&frame->grid, row, col, (std::string(" ") + word + " ").c_str(), role);
    // Where it fits, the key that shows why: the journal.
    if (col + 11 <= limit) {
        col += GridWrite(&frame->grid, row, col, "F3/Esc3", ROLE_STATUS_KEY) + 1;
        GridWrite(&frame->grid, row, col, "Log", ROLE_STATUS);
    }
}

void DrawKeys(TermFrame* frame, const ScreenView* view, const TermUi* ui, int row, int right,
              int col) {
    for (const KeyHelp& help : StatusKeys(view, ui)) {
        int width = (int)(TermFromUtf8(help.key).size() + TermFromUtf8(help.word).size()) + 1;
        if (col + width > right) break;
        int keyWidth = GridWrite(&frame->grid, row, col, help.key, ROLE_STATUS_KEY);
        GridWrite(&frame->grid, row, col + keyWidth + 1, help.word, ROLE_STATUS);
        if (help.hit) AddHit(frame, row, col, width, help.hit, 0);
        col += width + 1;
    }
}

// The scanner's loss (until it is back) or the host's sync state, then the
// keys that still fit.
void DrawStanding(TermFrame* frame, const ScreenView* view, const TermUi* ui, int row,
                  int right) {
    int col = 1;
    if (ui->scannerLost)
        col += GridWrite(&frame->grid, row, col, "Scanner lost: retrying", ROLE_WARNING,
                         right - col) + 1;
    else if (!ui->hostSync.empty())
        col += GridWrite(&frame->grid, row, col, ui->hostSync.c_str(), ROLE_STATUS, right - col) + 1;
    DrawKeys(frame, view, ui, row, right, col);
}

// One of, by precedence: the scan prompt, a remark, the scanner's loss, the
// last scan's outcome, the keys that apply (after the host's sync state);
// the lamps always.
void DrawStatus(TermFrame* frame, const ScreenView* view, const TermUi* ui) {
    int row = frame->grid.height - 1;
    GridFill(&frame->grid, row, 0, frame->grid.width, ROLE_STATUS);
    int right = DrawLamps(frame, ui, row) - (ui->vibrating ? 4 : 0);
    if (ui->promptOpen)
        DrawPrompt(frame, ui, row, right);
    else if (!ui->note.empty())
        GridWrite(&frame->grid, row, 1, ui->note.c_str(), ROLE_WARNING, right - 1);
    else if (ui->scannerLost)
        DrawStanding(frame, view, ui, row, right);
    else if (ui->scanShown && ui->scanState > TERM_SCAN_PENDING && ui->menuOpen < 0 &&
             !view->box.window)
        DrawScanReport(frame, ui, row, right);
    else
        DrawStanding(frame, view, ui, row, right);
}

// The columns and rows a dialog needs: its rows with the bands' two rows and
// the status row, and its columns up to the right end of its last control
// (the frame beyond may be cut, as on the handheld).
void NeedForDialogs(const ScreenView* view, int* columns, int* rows) {
    for (const ViewWindow& w : view->windows) {
        if (w.kind != VIEW_DIALOG || !w.visible || w.depth != 0) continue;
        TermCells cells = TermWindowCells(&w.rect);
        int right = 0;
        for (const ViewWindow& control : view->windows) {
            if (control.parent != w.window || !control.visible) continue;
            TermCells c = TermControlCells(&control.rect, &w.client, 0, 0, 0);
            right = std::max(right, c.col + c.cols);
        }
        *columns = std::max(*columns, std::min(cells.cols, right + 1));
        *rows = std::max(*rows, cells.rows + 3);
    }
}

// --- too small ---------------------------------------------------------------

// Each line wrapped to the terminal's width; what does not fit the rows is
// left out from the end, so the first line always shows.
void DrawTooSmall(TermFrame* frame, const TermUi* ui, int columns, int rows, int needColumns,
                  int needRows) {
    frame->tooSmall = 1;
    char size[96];
    snprintf(size, sizeof size, "Needs %d x %d, now %d x %d", needColumns, needRows, columns, rows);
    std::vector<std::u32string> lines = {U"Terminal too small"};
    if (ui->scanRefusedSmall) lines.push_back(U"Scan refused");
    lines.push_back(TermFromUtf8(size));
    lines.push_back(U"Enlarge the window");
    std::vector<std::u32string> shown;
    std::vector<int> roles;
    for (size_t i = 0; i < lines.size(); ++i)
        for (const std::u32string& part : TermWrap(lines[i], columns)) {
            shown.push_back(part);
            roles.push_back(i == 0 || (ui->scanRefusedSmall && i == 1) ? ROLE_WARNING
                                                                       : ROLE_CLIENT);
        }
    if ((int)shown.size() > rows) shown.resize((size_t)std::max(rows, 0));
    int top = std::max(0, (rows - (int)shown.size()) / 2);
    for (size_t i = 0; i < shown.size(); ++i) {
        int col = std::max(0, (columns - (int)shown[i].size()) / 2);
        GridWrite(&frame->grid, top + (int)i, col, TermToUtf8(shown[i]).c_str(), roles[i]);
    }
}

// --- the handheld's screen on the terminal -----------------------------------

void DrawDevice(TermFrame* frame, const ScreenView* view, const TermUi* ui) {
    DrawBands(frame, view, ui);
    for (const ViewWindow& w : view->windows)
        if (w.kind == VIEW_DIALOG && w.visible && w.depth == 0) DrawDialog(frame, view, w, ui);
    DrawDropDown(frame, view, ui);
    if (view->box.window) DrawBox(frame, view, ui);
    if (ui->journalOpen) DrawJournal(frame, ui);
    DrawStatus(frame, view, ui);
    if (ui->menuOpen >= 0) frame->grid.cursorRow = -1;
}

// Copies the device's frame into the terminal's at area, hits and caret moved
// with it.
void PlaceDevice(TermFrame* frame, const TermFrame& device, const TermCells& area) {
    for (int row = 0; row < device.grid.height; ++row)
        for (int col = 0; col < device.grid.width; ++col) {
            TermCell* cell = GridAt(&frame->grid, area.row + row, area.col + col);
            if (cell) *cell = *GridAt(&device.grid, row, col);
        }
    for (TermHit hit : device.hits) {
        hit.row += area.row;
        hit.col += area.col;
        frame->hits.push_back(hit);
    }
    if (device.grid.cursorRow >= 0) {
        frame->grid.cursorRow = device.grid.cursorRow + area.row;
        frame->grid.cursorCol = device.grid.cursorCol + area.col;
    }
}

} // namespace

const char* TermToolLetters(int image) {
    static const char* const kLetters[4] = {"PD", "LV", "UB", "PB"};
    return image >= 0 && image < 4 ? kLetters[image] : "??";
}

TermBoxLayout TermLayoutViewBox(const ScreenView* view, int columns, int rows) {
    std::vector<std::u32string> labels;
    for (int id : view->box.buttons) labels.push_back(TermFromUtf16(ViewButtonLabel(id)));
    return TermLayoutBox(TermFromUtf16(view->box.caption), TermFromUtf16(view->box.text), labels,
                         (view->box.style & MB_ICONMASK) != 0, BoxAnchor(view, columns, rows),
                         columns, rows);
}

void TermLayoutScreen(TermFrame* frame, const ScreenView* view, const TermUi* ui, int columns,
                      int rows) {
    GridReset(&frame->grid, columns, rows);
    frame->hits.clear();
    frame->tooSmall = 0;
    int needColumns = TERM_MIN_COLUMNS, needRows = TERM_MIN_ROWS;
    NeedForDialogs(view, &needColumns, &needRows);
    if (columns < needColumns || rows < needRows) {
        DrawTooSmall(frame, ui, columns, rows, needColumns, needRows);
        return;
    }
    TermCells area = TermDeviceArea(columns, rows);
    if (area.cols < needColumns) { // a form wider than the handheld's screen
        area.cols = needColumns;
        area.col = (columns - needColumns) / 2;
    }
    for (int row = 0; row < rows; ++row) GridFill(&frame->grid, row, 0, columns, ROLE_OUTSIDE);
    TermFrame device;
    GridReset(&device.grid, area.cols, area.rows);
    device.tooSmall = 0;
    DrawDevice(&device, view, ui);
    PlaceDevice(frame, device, area);
}

const TermHit* TermHitAt(const TermFrame* frame, int row, int col) {
    for (size_t i = frame->hits.size(); i-- > 0;) {
        const TermHit& hit = frame->hits[i];
        if (hit.row == row && col >= hit.col && col < hit.col + hit.cols) return &hit;
    }
    return nullptr;
}
