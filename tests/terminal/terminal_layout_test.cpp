// Drawing of the terminal display: the main window with its bands, each form,
// message boxes, a drop-down, the status row and the too-small notice, drawn
// from views built as the program builds its windows and read back as text
// (golden screens of the handheld's 40 x 25 cells; the same screens as the
// real program shows in tmux, tests/terminal/tmux_end_to_end.py).
#include "display/terminal_layout.h"

#include "commctrl.h"
#include "winuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Style value of an icon static, the same as SS_ICON of the Windows controls. The About template
// gives it to its first control, and the About test expects ROLE_ICON inside that control.
#define SS_ICON_STYLE 0x03

// Turns a small number into a window handle, so that a view can link parents, focus and dialogs by
// number without a real window behind them. Handle(0) is the null handle, which Window reads as
// having no parent.
HWND Handle(int n) {
    return (HWND)(uintptr_t)n;
}

// Takes a size instead of the far edges, which RECT stores: Pixels(0, 94, 240, 164) gives right
// 240 and bottom 258.
RECT Pixels(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

// Fills in a visible, enabled window and leaves id, style, focus, caret and scroll at zero for the
// caller to set. The client area starts out equal to the whole rectangle, so a window with a
// caption needs its client corrected afterwards, as FormView does. The depth follows from the
// parent alone: 0 without one, 1 with one, which is as deep as these views go.
ViewWindow Window(int handle, int parent, int kind, RECT rect, const char16_t* text) {
    ViewWindow w{};
    w.window = Handle(handle);
    w.parent = Handle(parent);
    w.kind = kind;
    w.depth = parent ? 1 : 0;
    w.rect = rect;
    w.client = rect;
    w.text = text;
    w.visible = 1;
    w.enabled = 1;
    return w;
}

// The main window and its bands as the program builds them, on the core's
// screen of a columns x rows terminal.
ScreenView MainView(int columns = 40, int rows = 25) {
    // Cells become pixels at 6 x 13 each, and a terminal larger than 40 x 25 still gets the
    // handheld's screen. One row is held back for the status row, which is no part of the core's
    // screen: 40 x 25 cells give 240 x (24 * 13) = 240 x 312 pixels.
    ScreenView view{};
    view.width = std::min(columns, 40) * 6;
    view.height = (std::min(rows, 25) - 1) * 13;
    view.windows.push_back(Window(1, 0, VIEW_MAIN, Pixels(0, 0, view.width, view.height),
                                  u"Norvane Barcode Utilities"));
    view.active = Handle(1);
    view.bands.window = Handle(2);
    view.bands.visible = 1;
    // Two rows of 13 pixels: the menu titles are drawn on row 0 and the toolbar on row 1, so forms
    // have to start at row 2 or lower.
    view.bands.rect = Pixels(0, 0, view.width, 26);
    view.bands.bands = {ViewBand{107, 0x104, u"", -1, 200}, ViewBand{108, 0x81, u"Options", 0, 0}};
    // The order matters to the tests: a title's hit carries its zero-based place in this list, so
    // Validation is 1, and menuOpen uses the same numbering. The number beside an item is the
    // command its hit carries.
    view.bands.menus = {
        ViewMenu{u"Updation", {{u"Bins After Storage", 15101}, {u"Packs For Dispatch", 15203}}},
        ViewMenu{u"Validation", {{u"Loading Report", 15201}, {u"Physical Balance", 15202}}},
        ViewMenu{u"Help", {{u"About", 15300}}},
    };
    // The toolbar repeats commands of the menus in an order of its own. The middle number is the
    // command that a HIT_TOOL carries, and the main window test expects the commands in exactly
    // this order from left to right.
    view.bands.buttons = {{0, 15203, 1}, {1, 15201, 1}, {2, 15101, 1}, {3, 15202, 1}};
    view.bands.adornments = 0x0B;
    return view;
}

// Dialog units to pixels inside a client area at left, top.
RECT Control(const RECT& client, int x, int y, int cx, int cy) {
    // A dialog unit is a quarter of the 6-pixel character width and an eighth of the 13-pixel
    // height. The far edges are computed from x + cx and y + cy, not from a rounded size, so
    // controls that touch in units also touch in pixels. The bin form's first field (36, 7, 110,
    // 14) gets left 54, top 11, right 219 and bottom 34, relative to the client area; 54 / 6 puts
    // it at column 9.
    return RECT{client.left + x * 6 / 4, client.top + y * 13 / 8, client.left + (x + cx) * 6 / 4,
                client.top + (y + cy) * 13 / 8};
}

// A control of a template, in dialog units, with what the program shows in it.
struct Ctl {
    // Position and size are relative to the form's client area, under its caption. Most labels
    // have id -1, so a test finds a field by its id without meeting them. WS_VISIBLE is left out
    // of the style because FormView adds it.
    int kind;
    int id;
    int x, y, cx, cy;
    const char16_t* text;
    DWORD style;
};

// Both styles keep WS_TABSTOP, since a read-only field can hold the focus too: field 306 of the
// loading report is read-only and is the one its tests focus.
const DWORD kEdit = WS_TABSTOP;
const DWORD kReadOnly = WS_TABSTOP | ES_READONLY;

struct Template {
    int id;
    const char16_t* caption;
    int cx, cy;
    // Zero also means that the form has no background colour of its own, because FormView derives
    // hasBackground from this number.
    int below; // pixels the program moves a form below the centre (20; the About box 0)
    std::vector<Ctl> controls;
};

const Template kAbout = {105, u"About Norvane Barcode Utilities", 160, 93, 0,
                         {
                             {VIEW_STATIC, -1, 11, 17, 21, 20, u"", SS_ICON_STYLE},
                             {VIEW_STATIC, -1, 29, 7, 131, 8,
                              u"Norvane Barcode Utilities Version 10.0", SS_NOPREFIX},
                             {VIEW_STATIC, -1, 32, 24, 124, 8,
                              u"Every accepted scan is saved at once.", 0},
                             {VIEW_EDIT, 1000, 22, 56, 126, 14, u"", kEdit},
                         }};

Template BinTemplate(int id, const char16_t* caption, const char16_t* label,
                     const char16_t* location, const char16_t* pack, const char16_t* total,
                     const char16_t* loc) {
    return {id, caption, 160, 93, 20,
            {
                {VIEW_STATIC, -1, 5, 7, 30, 10, label, SS_NOPREFIX},
                {VIEW_EDIT, 318, 36, 7, 110, 14, location, kEdit},
                {VIEW_STATIC, -1, 5, 23, 30, 10, u"Pack No", SS_NOPREFIX},
                {VIEW_EDIT, 316, 36, 23, 110, 17, pack, kReadOnly},
                {VIEW_STATIC, -1, 36, 49, 116, 10, u"Total          Loc        ", 0},
                {VIEW_STATIC, -1, 7, 60, 25, 10, u"Packs", 0},
                {VIEW_EDIT, 315, 36, 60, 28, 12, total, kReadOnly},
                {VIEW_EDIT, 320, 65, 60, 28, 12, loc, kReadOnly},
            }};
}

// The counts are padded to five characters as part of the text, so the digits are right-aligned
// without any alignment style. The golden screens contain these blanks.
const Template kBins = BinTemplate(113, u"Bin Update", u"Location", u"A-01-01", u"NV26S999001",
                                   u"   13", u"    1");
const Template kBalance = BinTemplate(116, u"Updating Physical Balance", u"Bin", u"C-03-02",
                                      u"NV26S888001", u"    1", u"    1");

const Template kDispatch = {
    114,
    u"Packs for Loading",
    162,
    125,
    20,
    {
        {VIEW_STATIC, -1, 5, 7, 30, 10, u"Location", SS_NOPREFIX},
        {VIEW_EDIT, 318, 36, 7, 23, 14, u"L1", kEdit},
        {VIEW_STATIC, -1, 5, 26, 30, 10, u"Pack No", SS_NOPREFIX},
        {VIEW_EDIT, 316, 36, 23, 109, 17, u"NV26D510185", kEdit},
        {VIEW_STATIC, -1, 5, 42, 28, 10, u"Material", SS_NOPREFIX},
        {VIEW_COMBO, 1002, 36, 42, 109, 30, u"CR SHEET 0.80 X 1250", WS_TABSTOP},
        {VIEW_STATIC, -1, 5, 54, 20, 10, u"Batch", SS_NOPREFIX},
        {VIEW_COMBO, 1003, 36, 54, 109, 30, u"C26-0412", WS_TABSTOP},
        {VIEW_STATIC, -1, 5, 66, 20, 10, u"Grade", SS_NOPREFIX},
        {VIEW_COMBO, 1004, 36, 66, 109, 30, u"IS513 D", WS_TABSTOP},
        {VIEW_STATIC, -1, 36, 79, 116, 10, u"Total          Loc        Mat        Req", 0},
        {VIEW_STATIC, -1, 7, 90, 25, 10, u"Packs", 0},
        {VIEW_EDIT, 315, 36, 90, 28, 12, u"    4", kReadOnly},
        {VIEW_EDIT, 320, 65, 90, 28, 12, u"    4", kReadOnly},
        {VIEW_EDIT, 321, 94, 90, 28, 12, u"    2", kReadOnly},
        {VIEW_EDIT, 322, 123, 90, 28, 12, u"   15", kReadOnly},
        {VIEW_STATIC, -1, 7, 102, 25, 10, u"Weight", 0},
        {VIEW_EDIT, 323, 36, 102, 28, 12, u" 9488", kReadOnly},
        {VIEW_EDIT, 324, 65, 102, 28, 12, u" 9488", kReadOnly},
        {VIEW_EDIT, 325, 94, 102, 28, 12, u" 4953", kReadOnly},
        {VIEW_EDIT, 326, 123, 102, 28, 12, u"38000", kReadOnly},
    }};

const Template kReport = {
    115,
    u"Validating Loading Report",
    160,
    116,
    20,
    {
        {VIEW_STATIC, -1, 10, 12, 30, 12, u"Pack No", SS_NOPREFIX},
        {VIEW_EDIT, 306, 50, 12, 105, 14, u"NV26L720009", kReadOnly},
        {VIEW_STATIC, 1007, 10, 28, 24, 12, u"Vehicle", 0},
        {VIEW_EDIT, 1008, 55, 28, 100, 12, u"MH12AB4821", kReadOnly},
        {VIEW_STATIC, 1009, 10, 45, 40, 10, u"Material", SS_NOPREFIX},
        {VIEW_EDIT, 1010, 55, 45, 100, 10, u"HR Coil 2.50 mm x 1250 mm", kReadOnly},
        {VIEW_STATIC, -1, 10, 57, 20, 10, u"Batch", SS_NOPREFIX},
        {VIEW_EDIT, 1011, 55, 57, 100, 12, u"Heat 26-1187 cast 3", kReadOnly},
        {VIEW_STATIC, -1, 10, 70, 20, 10, u"Grade", SS_NOPREFIX},
        {VIEW_EDIT, 1012, 55, 70, 100, 12, u"IS 2062 E250 BR", kReadOnly},
        {VIEW_STATIC, -1, 10, 84, 40, 12, u"Total Packs", SS_NOPREFIX},
        {VIEW_EDIT, 1013, 55, 84, 100, 12, u"39", kReadOnly},
        {VIEW_STATIC, -1, 10, 96, 30, 12, u"Scanned", SS_NOPREFIX},
        {VIEW_EDIT, 1014, 55, 96, 100, 12, u"6", kReadOnly},
    }};

// The form of t open over the main window, placed as the program places it
// on the handheld's screen: centred, a form 20 pixels lower, never left of
// or above the screen.
ScreenView FormView(const Template& t) {
    // The form is placed for the full 40 x 25 screen whatever size the test draws later. Drawing
    // the result on fewer rows therefore shows whether the layout moves the form by itself.
    ScreenView view = MainView();
    // The 13 pixels added to the height are the caption's row; the template's cy covers the client
    // area alone.
    int width = t.cx * 6 / 4, height = t.cy * 13 / 8 + 13;
    // Without the lower bound the dispatch form would start left of the screen: (240 - 243) / 2 is
    // -1 in integer arithmetic and becomes 0.
    int x = std::max((view.width - width) / 2, 0);
    int y = std::max((view.height - height) / 2 + t.below, 0);
    RECT rect = Pixels(x, y, width, height);
    // The form is a top-level window with a null parent, so its depth is 0 like the main window's.
    // It comes after the main window in the list, and its controls follow it.
    ViewWindow dialog = Window(10, 0, VIEW_DIALOG, rect, t.caption);
    // Replaces the client area that Window copied from the whole rectangle. Control measures from
    // here, so without the 13 pixels the controls would be placed one row too high, over the
    // caption.
    dialog.client = RECT{rect.left, rect.top + 13, rect.right, rect.bottom};
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Asks for the OK button in the caption, beside the close button that belongs to WS_SYSMENU.
    // The form tests look for the hits of both.
    dialog.exStyle = WS_EX_CAPTIONOKBTN;
    dialog.hasBackground = t.below != 0;
    dialog.background = RGB(224, 230, 237);
    view.windows.push_back(dialog);
    int handle = 11;
    // Controls get consecutive handles from 11 in template order and all have the form, handle 10,
    // as parent. Focus relies on that parent to recognise them.
    for (const Ctl& c : t.controls) {
        ViewWindow w =
            Window(handle++, 10, c.kind, Control(dialog.client, c.x, c.y, c.cx, c.cy), c.text);
        w.id = c.id;
        w.style = c.style | WS_VISIBLE;
        view.windows.push_back(w);
    }
    // A complete form needs these three as well as its windows: Focus compares parents with
    // activeDialog, and the template id tells the layout which form is open.
    view.activeDialog = Handle(10);
    view.active = Handle(10);
    view.dialogTemplateId = t.id;
    return view;
}

// The view with the control id focused, its caret after its text.
void Focus(ScreenView* view, int id) {
    // Needs a view from FormView, because it matches the parent with activeDialog; an id that the
    // form lacks changes nothing. The caret is taken from the text's length at this moment, so a
    // test that replaces the text must do so first.
    for (ViewWindow& w : view->windows)
        if (w.parent == view->activeDialog && w.id == id) {
            w.focused = 1;
            w.caret = (int)w.text.size();
            view->focus = w.window;
        }
}

// A question or notice of the program over what view shows.
void OpenBox(ScreenView* view, const char16_t* text, UINT style, std::vector<int> buttons,
             int defaultButton) {
    // The form and its focus stay in the view, as they do while the program waits for an answer.
    // It is up to the layout to cover the form and to hide its caret.
    view->box.window = Handle(30);
    view->box.caption = u"Norvane Barcode Application";
    view->box.text = text;
    view->box.style = style;
    view->box.buttons = buttons;
    view->box.defaultButton = defaultButton;
}

TermUi Ui() {
    TermUi ui{};
    // Zero would mean that the first menu is open, so the value-initialised state needs -1 here to
    // have none open.
    ui.menuOpen = -1;
    return ui;
}

// The last scan as the status row reports it.
TermUi ScannedUi(const char16_t* text, int state, int lamp2, int lamp3) {
    TermUi ui = Ui();
    ui.scanText = text;
    ui.scanState = state;
    // Without this flag the status row goes back to the keys, even for an accepted scan. The lamps
    // are passed separately from the state because they need not agree with it.
    ui.scanShown = 1;
    ui.indicator2 = lamp2;
    ui.indicator3 = lamp3;
    return ui;
}

// The terminal's size is independent of the view's: the same view can be drawn at 132 x 43 or 40 x
// 20 to see how the layout places it.
TermFrame Draw(const ScreenView& view, const TermUi& ui, int columns = 40, int rows = 25) {
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, columns, rows);
    return frame;
}

// A golden screen of tests/terminal/golden: capture-pane text of the real
// program at 40 x 25, which the tmux end-to-end test compares too.
std::string Golden(const char* name) {
    // Binary mode keeps the line ends as they are in the file, so the comparison is byte for byte.
    // A file that cannot be opened records a failure with its name and yields an empty string, and
    // the test goes on.
    std::ifstream file(std::string(OSTRA_TERMINAL_GOLDEN_DIR) + "/" + name + ".txt",
                       std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Searches by meaning, where TermHitAt searches by position, and returns the first match in the
// frame's order. The pointer leads into frame.hits, so the frame must outlive it; null means that
// nothing of that kind and value can be clicked.
const TermHit* FindHit(const TermFrame& frame, int kind, int value) {
    for (const TermHit& hit : frame.hits)
        if (hit.kind == kind && hit.value == value) return &hit;
    return nullptr;
}

// --- golden screens -----------------------------------------------------------

TEST(TermLayoutGolden, MainWindowAt40x25) {
    ScreenView view = MainView();
    TermFrame frame = Draw(view, Ui());
    EXPECT_EQ(GridToText(&frame.grid), Golden("main"));
    EXPECT_FALSE(frame.tooSmall);
    // The toolbar's letters: red first, blue second, in toolbar order.
    EXPECT_EQ(GridAt(&frame.grid, 1, 11)->role, ROLE_TOOL_RED);
    EXPECT_EQ(GridAt(&frame.grid, 1, 12)->role, ROLE_TOOL_BLUE);
    EXPECT_EQ(GridAt(&frame.grid, 1, 10)->role, ROLE_TOOL_GROUND);
    const int commands[4] = {15203, 15201, 15101, 15202};
    // The buttons start at columns 11, 16, 21 and 26. Their commands are looked up through the
    // cells, as a click would do it.
    for (int i = 0; i < 4; ++i) {
        const TermHit* hit = TermHitAt(&frame, 1, 11 + 5 * i);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->kind, HIT_TOOL);
        EXPECT_EQ(hit->value, commands[i]);
    }
    EXPECT_EQ(TermHitAt(&frame, 0, 39)->kind, HIT_ADORN_CLOSE);
    // Column 12 of the first row lies in the second title, Validation, hence the value 1.
    EXPECT_EQ(TermHitAt(&frame, 0, 12)->kind, HIT_MENU_TITLE);
    EXPECT_EQ(TermHitAt(&frame, 0, 12)->value, 1);
    // The status row reads " F2/Esc2 Scan F10/Esc0 Menu", so the scan key begins at column 1 and
    // the menu key at 14. The words can be clicked as well as read.
    EXPECT_EQ(TermHitAt(&frame, 24, 1)->kind, HIT_SCAN_KEY);
    EXPECT_EQ(TermHitAt(&frame, 24, 14)->kind, HIT_MENU_KEY);
    EXPECT_EQ(GridAt(&frame.grid, 5, 5)->role, ROLE_CLIENT);
    // Row -1 stands for no visible caret: nothing in the main window takes text.
    EXPECT_EQ(frame.grid.cursorRow, -1);
}

// Each form with what the demo device shows after a scan, and the status
// row's report of that scan.
TEST(TermLayoutGolden, EachFormAt40x25) {
    struct Case {
        const Template* form;
        int focus;
        const char16_t* scan;
        const char* golden;
    } cases[] = {
        {&kBins, 318, u"NV26S999001", "bins"},
        {&kBalance, 318, u"NV26S888001", "balance"},
        {&kDispatch, 318, u"NV26D510185", "dispatch"},
        {&kReport, 306, u"NV26L720009", "report"},
    };
    for (const Case& c : cases) {
        ScreenView view = FormView(*c.form);
        // Goes before Draw, since the caret and the focused field's role are part of the frame.
        // Field 318 is the first one on three of the forms; the loading report has 306 in its
        // place.
        Focus(&view, c.focus);
        TermFrame frame = Draw(view, ScannedUi(c.scan, TERM_SCAN_ACCEPTED, 1, 1));
        EXPECT_EQ(GridToText(&frame.grid), Golden(c.golden)) << c.form->id;
        EXPECT_FALSE(frame.tooSmall) << c.form->id;
        // The caption's buttons stay on the screen, the close at its right end.
        EXPECT_EQ(FindHit(frame, HIT_CAPTION_CLOSE, 0)->col, 38) << c.form->id;
        EXPECT_NE(FindHit(frame, HIT_CAPTION_OK, 0), nullptr) << c.form->id;
    }
}

// The notice line is longer than the box is wide in cells: it goes on under
// itself instead of being cut. The lamps are the refusal's that the question
// answered with Cancel (F4) before it left.
TEST(TermLayoutGolden, AboutBoxKeepsItsWholeText) {
    ScreenView view = FormView(kAbout);
    // Field 1000 is the box's one input, and its caret stands at the start because the field is
    // empty.
    Focus(&view, 1000);
    TermFrame frame = Draw(view, ScannedUi(u"", TERM_SCAN_NONE, 0, 1));
    EXPECT_EQ(GridToText(&frame.grid), Golden("about"));
    EXPECT_EQ(GridAt(&frame.grid, 10, 4)->role, ROLE_ICON);
}

TEST(TermLayoutGolden, MessageBoxesOverTheirForms) {
    struct Case {
        const Template* form;
        const char16_t* text;
        UINT style;
        std::vector<int> buttons;
        int defaultButton;
        const char* golden;
    } cases[] = {
        {&kBins, u"This pack is already scanned at A-01-01", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK,
         "bins-box"},
        {&kReport, u"This pack in not in loading plan.Update Anyway?",
         MB_YESNOCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDNO,
         "report-box"},
    };
    for (const Case& c : cases) {
        ScreenView view = FormView(*c.form);
        Focus(&view, c.form == &kBins ? 318 : 306);
        OpenBox(&view, c.text, c.style, c.buttons, c.defaultButton);
        TermUi ui = Ui();
        // The refusal's notice comes after its signal (lamp 3 alone); the
        // question about a pack keeps the last accept's lamps until answered.
        ui.indicator2 = c.form == &kBins ? 0 : 1;
        ui.indicator3 = 1;
        ui.boxFocus = c.defaultButton;
        TermFrame frame = Draw(view, ui);
        EXPECT_EQ(GridToText(&frame.grid), Golden(c.golden)) << c.form->id;
        EXPECT_EQ(frame.grid.cursorRow, -1);
        const TermHit* chosen = FindHit(frame, HIT_BOX_BUTTON, c.defaultButton);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(GridAt(&frame.grid, chosen->row, chosen->col)->role, ROLE_BUTTON_FOCUS);
    }
}

// Nothing of the form shows through the box: every cell of the box's rows
// between its borders belongs to the box, and the border is made of
// characters, so it shows also without colours.
TEST(TermLayoutBox, CoversWhatItOverlapsWithABorderInEveryGlyphSet) {
    struct Case {
        int ascii;
        const char* side;
        const char* corner;
    } cases[] = {{0, "\u2502", "\u2514"}, {1, "|", "+"}};
    for (const Case& c : cases) {
        ScreenView view = FormView(kDispatch);
        OpenBox(&view, u"Duplicate Pack", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK);
        TermUi ui = Ui();
        ui.ascii = c.ascii;
        TermFrame frame = Draw(view, ui);
        // Computes the box's place for the same view and terminal size as the drawing. At 40 x 25
        // the handheld's screen begins at cell 0,0, so these cells can be used directly as grid
        // positions.
        TermBoxLayout box = TermLayoutViewBox(&view, 40, 25);
        const TermCells& f = box.frame;
        EXPECT_EQ(f.col, 0);
        EXPECT_EQ(f.cols, 40);
        for (int row = f.row; row < f.row + f.rows; ++row)
            for (int col = f.col; col < f.col + f.cols; ++col) {
                int role = GridAt(&frame.grid, row, col)->role;
                // The roles a box is made of. A form's field would show up as ROLE_FIELD or
                // ROLE_FIELD_READONLY and fail here with its cell. Both button roles are accepted
                // because the focus inside the box is not the subject.
                EXPECT_TRUE(role == ROLE_CAPTION || role == ROLE_FRAME || role == ROLE_FORM ||
                            role == ROLE_BUTTON || role == ROLE_BUTTON_FOCUS)
                    << row << "," << col << " role " << role;
            }
        // The text stands two rows below the box's top. The side is searched at offset 0, which
        // works for the line glyph as well, although that takes three bytes in UTF-8.
        std::string middle = GridRowText(&frame.grid, f.row + 2);
        EXPECT_EQ(middle.find(c.side), 0u) << middle;
        std::string bottom = GridRowText(&frame.grid, f.row + f.rows - 1);
        EXPECT_EQ(bottom.find(c.corner), 0u) << bottom;
        EXPECT_NE(middle.find("Duplicate Pack"), std::string::npos);
        // The form's words beside the text are gone.
        EXPECT_EQ(middle.find("Ma"), std::string::npos) << middle;
    }
}

// The journal's box covers the form between the bands and the status row,
// framed, its newest line right above its bottom border; nothing under it
// takes a click, and the status row says how it closes.
TEST(TermLayoutJournal, CoversTheFormWithItsNewestLinesAtTheBottom) {
    ScreenView view = FormView(kDispatch);
    Focus(&view, 318);
    TermUi ui = Ui();
    ui.journalOpen = 1;
    ui.journal.title = u"Journal: Packs For Dispatch";
    // Two digits for the seconds give the entries the times 08:00:00 to 08:00:29, so the rows
    // below tell exactly which ones were kept.
    for (int i = 0; i < 30; ++i) // more than fit: the oldest are left out
        ui.journal.entries.push_back(u"08:00:" + std::u16string(1, u'0' + i / 10) +
                                     std::u16string(1, u'0' + i % 10) + u" scan NV26D5101" +
                                     u" refused: Duplicate Pack");
    TermFrame frame = Draw(view, ui);
    EXPECT_EQ(GridRowText(&frame.grid, 2).find(" Journal: Packs For Dispatch"), 0u);
    EXPECT_EQ(GridAt(&frame.grid, 2, 39)->role, ROLE_CAPTION);
    std::string bottom = GridRowText(&frame.grid, 23);
    // A corner, 38 line glyphs and a corner fill the 40 cells; the string is built because each
    // glyph is several bytes long.
    EXPECT_EQ(bottom, "\u2514" + [] {
        std::string line;
        for (int i = 0; i < 38; ++i) line += "\u2500";
        return line;
    }() + "\u2518");
    // 20 rows inside: each entry takes two, so the last ten show.
    EXPECT_EQ(GridRowText(&frame.grid, 3), "\u2502 08:00:20 scan NV26D5101 refused:     \u2502");
    EXPECT_EQ(GridRowText(&frame.grid, 4), "\u2502   Duplicate Pack                     \u2502");
    EXPECT_EQ(GridRowText(&frame.grid, 21), "\u2502 08:00:29 scan NV26D5101 refused:     \u2502");
    for (int row = 3; row < 23; ++row)
        for (int col = 0; col < 40; ++col) {
            // A field's role in these rows would mean that the form underneath was still being
            // drawn through the journal.
            int role = GridAt(&frame.grid, row, col)->role;
            EXPECT_TRUE(role == ROLE_FORM || role == ROLE_FRAME) << row << "," << col;
        }
    // The form, the menus and the toolbar must all give up their hits, since a click on the
    // journal would otherwise operate something the user cannot see. The status row keeps its own.
    for (const TermHit& hit : frame.hits) EXPECT_EQ(hit.row, 24) << "a hit under the journal";
    EXPECT_EQ(frame.grid.cursorRow, -1);
    EXPECT_EQ(GridRowText(&frame.grid, 24).find(" F2/Esc2 Scan Esc/F3 Close "), 0u);
}

// --- the handheld's screen on other terminals ---------------------------------

TEST(TermLayoutPlace, LargerTerminalShowsTheHandheldsScreenCentred) {
    ScreenView view = FormView(kBins);
    Focus(&view, 318);
    TermFrame small = Draw(view, ScannedUi(u"NV26S999001", TERM_SCAN_ACCEPTED, 1, 1));
    TermFrame large = Draw(view, ScannedUi(u"NV26S999001", TERM_SCAN_ACCEPTED, 1, 1), 132, 43);
    // Half of what is left over on each axis: (43 - 25) / 2 = 9 rows above and (132 - 40) / 2 = 46
    // columns to the left.
    const int top = 9, left = 46;
    for (int row = 0; row < 43; ++row)
        for (int col = 0; col < 132; ++col) {
            const TermCell* cell = GridAt(&large.grid, row, col);
            bool inside = row >= top && row < top + 25 && col >= left && col < left + 40;
            // The small drawing is the reference for the inside, status row included, so that row
            // stands at 9 + 24 = 33 and not at the terminal's bottom. ASSERT stops at the first
            // difference instead of reporting thousands of cells.
            if (inside) {
                const TermCell* same = GridAt(&small.grid, row - top, col - left);
                ASSERT_EQ(cell->ch, same->ch) << row << "," << col;
                ASSERT_EQ(cell->role, same->role) << row << "," << col;
            } else {
                ASSERT_EQ(cell->role, ROLE_OUTSIDE) << row << "," << col;
                ASSERT_EQ(cell->ch, U' ');
            }
        }
    // Clicks and the caret move with the screen.
    ASSERT_EQ(large.hits.size(), small.hits.size());
    for (size_t i = 0; i < small.hits.size(); ++i) {
        EXPECT_EQ(large.hits[i].row, small.hits[i].row + top);
        EXPECT_EQ(large.hits[i].col, small.hits[i].col + left);
    }
    EXPECT_EQ(large.grid.cursorRow, small.grid.cursorRow + top);
    EXPECT_EQ(large.grid.cursorCol, small.grid.cursorCol + left);
}

// Down to 40 x 20 every form fits: the forms' rows, the bands' two rows and
// the status row. A form taller than the screen's rows left is moved up.
TEST(TermLayoutPlace, EveryFormFitsDownTo40x20) {
    for (const Template* form : {&kAbout, &kBins, &kBalance, &kDispatch, &kReport}) {
        for (int rows = 20; rows <= 25; ++rows) {
            // Built for 25 rows each time, so at fewer rows the layout itself has to bring the
            // form between the bands and the status row.
            ScreenView view = FormView(*form);
            TermFrame frame = Draw(view, Ui(), 40, rows);
            ASSERT_FALSE(frame.tooSmall) << form->id << " at 40 x " << rows;
            std::string text = GridToText(&frame.grid);
            EXPECT_NE(text.find(TermToUtf8(TermFromUtf16(form->caption))), std::string::npos);
            EXPECT_EQ(GridRowText(&frame.grid, 0).find(" Updation"), 0u);
            EXPECT_NE(GridRowText(&frame.grid, rows - 1).find("2\u25CB 3\u25CB"),
                      std::string::npos);
            // The form's last control row is above the status row.
            const TermHit* close = FindHit(frame, HIT_CAPTION_CLOSE, 0);
            ASSERT_NE(close, nullptr);
            // Rows 0 and 1 belong to the bands. A caption moved up any further would cover the
            // menus.
            EXPECT_GE(close->row, 2) << form->id << " at 40 x " << rows;
            for (const TermHit& hit : frame.hits) {
                if (hit.kind == HIT_CONTROL) {
                    EXPECT_LT(hit.row, rows - 1);
                }
            }
        }
        // The limit is fixed and not worked out per form: the bin form needs 13 rows and 3 for the
        // bands and the status row, yet 19 rows are refused for it as well.
        EXPECT_TRUE(Draw(FormView(*form), Ui(), 40, 19).tooSmall) << form->id;
    }
}

TEST(TermLayoutPlace, TooSmallTerminalSaysSoInWhatFits) {
    // A null form stands for the main window alone, and refused says that a scan arrived while the
    // screen was too small. The texts are parts that must survive in the given space: "Terminal
    // too" is exactly the 12 columns of the last case, and at 20 columns the notice has no room
    // for the whole size on one line.
    struct Case {
        int columns, rows;
        const Template* form;
        int refused;
        bool tooSmall;
        const char* shows;
    } cases[] = {
        {40, 20, nullptr, 0, false, "Updation"},
        {40, 20, &kDispatch, 0, false, "Packs for Loading"},
        {40, 19, &kDispatch, 0, true, "Needs 40 x 20, now 40 x 19"},
        {39, 25, nullptr, 0, true, "Needs 40 x 20, now 39 x 25"},
        {40, 19, nullptr, 0, true, "Terminal too small"},
        {36, 12, &kBins, 1, true, "Scan refused"},
        {20, 5, nullptr, 0, true, "Needs 40 x 20, now"},
        {20, 5, &kDispatch, 1, true, "Scan refused"},
        {12, 2, nullptr, 0, true, "Terminal too"},
    };
    for (const Case& c : cases) {
        ScreenView view = c.form ? FormView(*c.form) : MainView(c.columns, c.rows);
        TermUi ui = Ui();
        ui.scanRefusedSmall = c.refused;
        TermFrame frame = Draw(view, ui, c.columns, c.rows);
        std::string where = std::to_string(c.columns) + " x " + std::to_string(c.rows);
        EXPECT_EQ((bool)frame.tooSmall, c.tooSmall) << where;
        EXPECT_NE(GridToText(&frame.grid).find(c.shows), std::string::npos)
            << where << "\n"
            << GridToText(&frame.grid);
        if (c.tooSmall) {
            // With the notice up nothing of the program is visible, so nothing may react to a
            // click.
            EXPECT_TRUE(frame.hits.empty()) << where;
            EXPECT_NE(GridRowText(&frame.grid, 0).size() + GridToText(&frame.grid).size(), 0u);
        }
    }
}

// --- the status row ---------------------------------------------------------------

TEST(TermLayoutStatus, OffersTheKeysThatApplyInFortyColumns) {
    struct Case {
        const char* what;
        ScreenView view;
        TermUi ui;
        const char* row;
    };
    TermUi menu = Ui();
    menu.menuOpen = 0;
    TermUi prompt = Ui();
    prompt.promptOpen = 1;
    prompt.promptText = u"NV26S000777";
    TermUi note = Ui();
    note.note = "Close the form first (Esc)";
    TermUi vibrating = ScannedUi(u"NV26S999001", TERM_SCAN_ACCEPTED, 1, 1);
    vibrating.vibrating = 1;
    TermUi synced = Ui();
    synced.hostSync = "host: all 412 lines";
    TermUi behind = Ui();
    behind.hostSync = "host: 3 lines behind, 12:03";
    TermUi lost = synced;
    lost.scannerLost = 1;
    TermUi lostNote = lost;
    lostNote.note = "Close the form first (Esc)";
    TermUi syncedScan = ScannedUi(u"NV26S999001", TERM_SCAN_ACCEPTED, 1, 1);
    syncedScan.hostSync = "host: all 412 lines";
    TermUi lostScan = syncedScan;
    lostScan.scannerLost = 1;
    ScreenView box = FormView(kBins);
    OpenBox(&box, u"Invalid Bin Location", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK);
    Case cases[] = {
        {"main", MainView(), Ui(), " F2/Esc2 Scan F10/Esc0 Menu        2\u25CB 3\u25CB"},
        {"form", FormView(kBins), Ui(), " F2/Esc2 Scan Tab Next Esc Close   2\u25CB 3\u25CB"},
        {"one field", FormView(kAbout), Ui(), " F2/Esc2 Scan Esc Close            2\u25CB 3\u25CB"},
        {"box", box, Ui(), " Enter Choose Tab Next Esc Cancel  2\u25CB 3\u25CB"},
        {"menu", MainView(), menu, " Letter/Enter Choose Esc Leave     2\u25CB 3\u25CB"},
        {"prompt", FormView(kBins), prompt, " Scan: NV26S000777                 2\u25CB 3\u25CB"},
        {"note", MainView(), note, " Close the form first (Esc)        2\u25CB 3\u25CB"},
        {"vibrating", FormView(kBins), vibrating,
         " NV26S999001  ACCEPTED         VIB 2\u25CF 3\u25CF"},
        // Standing remarks come first, then the keys that still fit.
        {"host synced", FormView(kBins), synced, " host: all 412 lines F2/Esc2 Scan  2\u25CB 3\u25CB"},
        {"host behind", FormView(kBins), behind, " host: 3 lines behind, 12:03       2\u25CB 3\u25CB"},
        {"scanner lost", FormView(kBins), lost, " Scanner lost: retrying            2\u25CB 3\u25CB"},
        {"a remark before the loss", FormView(kBins), lostNote,
         " Close the form first (Esc)        2\u25CB 3\u25CB"},
        {"the last scan before the host", FormView(kBins), syncedScan,
         " NV26S999001  ACCEPTED F3/Esc3 Log 2\u25CF 3\u25CF"},
        {"the loss before the last scan", FormView(kBins), lostScan,
         " Scanner lost: retrying            2\u25CF 3\u25CF"},
    };
    for (Case& c : cases) {
        TermFrame frame = Draw(c.view, c.ui);
        EXPECT_EQ(GridRowText(&frame.grid, 24), c.row) << c.what;
    }
}

// The status row tells the last scan's outcome, not the lamps' state: the
// lamps keep the last signal, the outcome is that of the last scan.
TEST(TermLayoutStatus, ReportsTheLastScanTruthfully) {
    struct Case {
        const char16_t* text;
        int state, lamp2, lamp3;
        const char* row;
        int verdictRole;
    } cases[] = {
        {u"NV26D510185", TERM_SCAN_ACCEPTED, 1, 1,
         " NV26D510185  ACCEPTED F3/Esc3 Log 2\u25CF 3\u25CF", ROLE_ACCEPT},
        {u"NV26D510185", TERM_SCAN_REFUSED, 0, 1,
         " NV26D510185  REFUSED F3/Esc3 Log  2\u25CB 3\u25CF", ROLE_REFUSE},
        {u"NV26D519999", TERM_SCAN_IGNORED, 1, 1,
         " NV26D519999  IGNORED F3/Esc3 Log  2\u25CF 3\u25CF", ROLE_IGNORED},
        {u"", TERM_SCAN_REFUSED, 0, 1, " Scan  REFUSED F3/Esc3 Log         2\u25CB 3\u25CF",
         ROLE_REFUSE},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", TERM_SCAN_IGNORED, 0, 0,
         " NOPQRSTUVWXYZ0123456789  IGNORED  2\u25CB 3\u25CB", ROLE_IGNORED}, // its end, no key
    };
    for (const Case& c : cases) {
        TermFrame frame = Draw(FormView(kDispatch), ScannedUi(c.text, c.state, c.lamp2, c.lamp3));
        std::string row = GridRowText(&frame.grid, 24);
        EXPECT_EQ(row, c.row);
        size_t at = TermFromUtf8(row.c_str()).find(U"ED ");
        ASSERT_NE(at, std::u32string::npos) << row;
        EXPECT_EQ(GridAt(&frame.grid, 24, (int)at)->role, c.verdictRole) << row;
    }
    // A bin label taken as the location: the field's label and the text.
    TermUi taken = ScannedUi(u"A-01-01", TERM_SCAN_FIELD, 1, 1);
    taken.scanLabel = u"Location";
    TermFrame field = Draw(FormView(kDispatch), taken);
    EXPECT_EQ(GridRowText(&field.grid, 24).find(" LOCATION A-01-01"), 0u)
        << GridRowText(&field.grid, 24);
    EXPECT_EQ(GridAt(&field.grid, 24, 1)->role, ROLE_STATUS_KEY);
    // Not yet handled, or no longer shown after a key: the keys again.
    TermUi pending = ScannedUi(u"NV26D510185", TERM_SCAN_PENDING, 1, 1);
    TermFrame waiting = Draw(FormView(kDispatch), pending);
    EXPECT_EQ(GridRowText(&waiting.grid, 24).find(" F2/Esc2"), 0u);
    TermUi seen = ScannedUi(u"NV26D510185", TERM_SCAN_ACCEPTED, 1, 1);
    seen.scanShown = 0;
    TermFrame after = Draw(FormView(kDispatch), seen);
    EXPECT_EQ(GridRowText(&after.grid, 24).find(" F2/Esc2"), 0u);
}

TEST(TermLayoutStatus, ScanPromptTakesTheStatusRow) {
    ScreenView view = FormView(kBins);
    TermUi ui = Ui();
    ui.promptOpen = 1;
    ui.promptText = u"NV26S000777";
    TermFrame frame = Draw(view, ui);
    EXPECT_EQ(GridRowText(&frame.grid, 24).substr(0, 18), " Scan: NV26S000777");
    EXPECT_EQ(frame.grid.cursorRow, 24);
    // One blank, "Scan:", another blank and the 11 characters typed make 18, so the caret stands
    // right behind the text.
    EXPECT_EQ(frame.grid.cursorCol, 18);
}

TEST(TermLayoutStatus, AsciiGlyphsWithoutUtf8) {
    ScreenView view = FormView(kDispatch);
    OpenBox(&view, u"Duplicate Pack", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK);
    TermUi ui = Ui();
    ui.ascii = 1;
    ui.indicator2 = 1;
    // Drawn larger than the handheld's screen so that the cells around it are checked too, along
    // with the borders, the box and the lamps.
    TermFrame frame = Draw(view, ui, 132, 43);
    for (int row = 0; row < 43; ++row)
        for (int col = 0; col < 132; ++col) EXPECT_LT(GridAt(&frame.grid, row, col)->ch, 127u);
    // With one lamp lit and one dark, both replacement glyphs occur: a star for on and an o for
    // off.
    EXPECT_NE(GridToText(&frame.grid).find("2* 3o"), std::string::npos);
}

// --- drop-down and fields ---------------------------------------------------------

TEST(TermLayoutMain, OpenDropDownListsItsItems) {
    ScreenView view = MainView();
    TermUi ui = Ui();
    ui.menuOpen = 1;
    // Counted from zero within the open menu, so 1 is Physical Balance on row 2. That row gets
    // ROLE_MENU_OPEN, while the item above keeps ROLE_MENU_ITEM.
    ui.menuItem = 1;
    TermFrame frame = Draw(view, ui);
    // The list opens under its title and takes over the toolbar's row. The fourth button begins at
    // column 26, beyond the item's text, and the exact comparison shows that its letters are gone
    // as well.
    EXPECT_EQ(GridRowText(&frame.grid, 1), "\u2503 Options  Loading Report");
    EXPECT_EQ(GridRowText(&frame.grid, 2), "           Physical Balance");
    EXPECT_EQ(GridAt(&frame.grid, 2, 12)->role, ROLE_MENU_OPEN);
    EXPECT_EQ(GridAt(&frame.grid, 1, 12)->role, ROLE_MENU_ITEM);
    EXPECT_EQ(TermHitAt(&frame, 1, 12)->kind, HIT_MENU_ITEM);
    EXPECT_EQ(TermHitAt(&frame, 2, 12)->value, 15202);
}

TEST(TermLayoutForm, FieldRolesCaretAndGround) {
    ScreenView view = FormView(kBins);
    Focus(&view, 318);
    TermFrame frame = Draw(view, Ui());
    // Location's field starts at column 9 on row 9; the caret after its text.
    EXPECT_EQ(frame.grid.cursorRow, 9);
    EXPECT_EQ(frame.grid.cursorCol, 17);
    EXPECT_EQ(GridAt(&frame.grid, 9, 9)->role, ROLE_FIELD_FOCUS);
    EXPECT_EQ(GridAt(&frame.grid, 11, 9)->role, ROLE_FIELD_READONLY);
    EXPECT_EQ(GridAt(&frame.grid, 11, 9 + 27)->role, ROLE_FIELD_READONLY); // the field's width
    EXPECT_EQ(GridAt(&frame.grid, 11, 9 + 28)->role, ROLE_FORM);
    EXPECT_EQ(GridAt(&frame.grid, 7, 0)->role, ROLE_CAPTION);
    EXPECT_EQ(GridAt(&frame.grid, 13, 20)->ground, RGB(224, 230, 237));
    EXPECT_EQ(FindHit(frame, HIT_CONTROL, 316)->row, 11);
    // The read-only Pack No with the focus keeps a look of its own.
    Focus(&view, 316);
    TermFrame focused = Draw(view, Ui());
    EXPECT_EQ(GridAt(&focused.grid, 11, 9)->role, ROLE_FIELD_READONLY_FOCUS);
}

TEST(TermLayoutForm, CaretScrollsALongTextIntoItsField) {
    ScreenView view = FormView(kBins);
    // The text is replaced before Focus is called, so the caret lands after its 36 characters and
    // not after the template's 7.
    for (ViewWindow& w : view.windows)
        if (w.id == 318) w.text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Focus(&view, 318);
    TermFrame frame = Draw(view, Ui());
    // The caret needs the field's last cell, column 36, so columns 10 to 35 show the last 26
    // characters, from K on.
    EXPECT_EQ(GridRowText(&frame.grid, 9).substr(10), "KLMNOPQRSTUVWXYZ0123456789");
    EXPECT_EQ(frame.grid.cursorCol, 9 + 27); // the field's last cell
}

// The core scrolls for the program's narrower font: a field without the
// focus shows its text from the start.
TEST(TermLayoutForm, FieldShowsWhatFitsItsCells) {
    struct Case {
        const char16_t* text;
        int scroll;
        const char* shown;
    } cases[] = {
        {u"NV26L720009", 2, " NV26L720009"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
        {u"HR Coil 2.50 mm x 1250 mm   ", 9, " HR Coil 2.50 mm x 1250 mm"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"}, // needs the margin
    };
    for (const Case& c : cases) {
        ScreenView view = FormView(kBins);
        for (ViewWindow& w : view.windows)
            if (w.id == 316) {
                w.text = c.text;
                w.scroll = c.scroll;
            }
        TermFrame frame = Draw(view, Ui());
        EXPECT_EQ(GridRowText(&frame.grid, 11).substr(9), c.shown) << c.scroll;
    }
}

TEST(TermLayoutForm, FocusedFieldOfARecordKeepsItsStart) {
    ScreenView view = FormView(kBins);
    for (ViewWindow& w : view.windows)
        if (w.id == 318) w.text = u"B-04-02" + std::u16string(43, u' '); // a 50-character field
    // Puts the caret at 50, behind the padding. Scrolling to it would leave nothing but blanks in
    // the 28 cells, so the field has to show its start and hold the caret in the last cell.
    Focus(&view, 318);
    for (ViewWindow& w : view.windows)
        if (w.id == 318) w.scroll = 30;
    TermFrame frame = Draw(view, Ui());
    EXPECT_EQ(GridRowText(&frame.grid, 9).substr(10), "B-04-02");
    EXPECT_EQ(frame.grid.cursorCol, 9 + 27);
}

// A form placed for a taller screen is moved back inside a shorter one.
TEST(TermLayoutForm, ResizedTerminalKeepsTheFormOnScreen) {
    ScreenView view = FormView(kDispatch); // placed for 25 rows
    // At 25 rows the form starts in row 5 and takes 17 rows. A 20-row terminal has rows 2 to 18
    // for it, so it fits only with its caption moved up to row 2.
    TermFrame frame = Draw(view, Ui(), 40, 20);
    EXPECT_FALSE(frame.tooSmall);
    EXPECT_EQ(GridRowText(&frame.grid, 2).substr(0, 18), " Packs for Loading");
    EXPECT_EQ(GridRowText(&frame.grid, 16).substr(0, 8), "  Weight");
    // Column 39 is the second cell of the close button, which starts at 38; the hit must have
    // moved up with the caption.
    EXPECT_EQ(TermHitAt(&frame, 2, 39)->kind, HIT_CAPTION_CLOSE);
}

} // namespace
