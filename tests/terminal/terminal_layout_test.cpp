// Drawing of the terminal display: the main window with its bands, a form, a
// message box, a drop-down, the status row's lamps and the too-small notice,
// drawn from hand-made views and read back as text (golden screens).
#include "display/terminal_layout.h"

#include "commctrl.h"
#include "winuser.h"

#include <gtest/gtest.h>

namespace {

HWND Handle(int n) {
    return (HWND)(uintptr_t)n;
}

RECT Pixels(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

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

// The main window and its bands as the program builds them.
ScreenView MainView(int columns, int rows) {
    ScreenView view{};
    view.width = columns * 6;
    view.height = (rows - 1) * 13;
    view.windows.push_back(Window(1, 0, VIEW_MAIN, Pixels(0, 0, view.width, view.height),
                                  u"Norvane Barcode Utilities"));
    view.active = Handle(1);
    view.bands.window = Handle(2);
    view.bands.visible = 1;
    view.bands.rect = Pixels(0, 0, view.width, 26);
    view.bands.bands = {ViewBand{107, 0x104, u"", -1, 200}, ViewBand{108, 0x81, u"Options", 0, 0}};
    view.bands.menus = {
        ViewMenu{u"Updation", {{u"Bins After Storage", 15101}, {u"Packs For Dispatch", 15203}}},
        ViewMenu{u"Validation", {{u"Loading Report", 15201}, {u"Physical Balance", 15202}}},
        ViewMenu{u"Help", {{u"About", 15300}}},
    };
    view.bands.buttons = {{0, 15203, 1}, {1, 15201, 1}, {2, 15101, 1}, {3, 15202, 1}};
    view.bands.adornments = 0x0B;
    return view;
}

// Dialog units to pixels inside a client area at left, top.
RECT Control(const RECT& client, int x, int y, int cx, int cy) {
    return RECT{client.left + x * 6 / 4, client.top + y * 13 / 8, client.left + (x + cx) * 6 / 4,
                client.top + (y + cy) * 13 / 8};
}

// The Bin Update form at the place the program gives it on an 80 x 24 terminal.
ScreenView BinFormView() {
    ScreenView view = MainView(80, 24);
    RECT rect = Pixels(120, 53, 240, 164);
    ViewWindow dialog = Window(10, 0, VIEW_DIALOG, rect, u"Bin Update");
    dialog.client = RECT{rect.left, rect.top + 13, rect.right, rect.bottom};
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog.exStyle = WS_EX_CAPTIONOKBTN;
    dialog.hasBackground = 1;
    dialog.background = RGB(224, 230, 237);
    view.windows.push_back(dialog);
    const RECT& c = dialog.client;
    auto add = [&](int handle, int kind, int id, RECT r, const char16_t* text, DWORD style) {
        ViewWindow w = Window(handle, 10, kind, r, text);
        w.id = id;
        w.style = style;
        view.windows.push_back(w);
        return &view.windows.back();
    };
    add(11, VIEW_STATIC, -1, Control(c, 5, 7, 30, 10), u"Location", SS_NOPREFIX);
    ViewWindow* location = add(12, VIEW_EDIT, 318, Control(c, 36, 7, 110, 14), u"B-04-02", 0);
    location->focused = 1;
    location->caret = 7;
    location->fontBold = 1;
    add(13, VIEW_STATIC, -1, Control(c, 5, 23, 20, 10), u"Pack No", SS_NOPREFIX);
    add(14, VIEW_EDIT, 316, Control(c, 36, 23, 110, 17), u"NV26S000123", ES_READONLY);
    add(15, VIEW_STATIC, -1, Control(c, 36, 49, 116, 10), u"Total          Loc        ", 0);
    add(16, VIEW_STATIC, -1, Control(c, 7, 60, 25, 10), u"Packs", 0);
    add(17, VIEW_EDIT, 315, Control(c, 36, 60, 28, 12), u"   13", ES_READONLY);
    add(18, VIEW_EDIT, 320, Control(c, 65, 60, 28, 12), u"    1", ES_READONLY);
    view.activeDialog = Handle(10);
    view.active = Handle(10);
    view.focus = Handle(12);
    view.dialogTemplateId = 113;
    return view;
}

// The Packs for Loading form (162 x 125 dialog units) with its three combo
// boxes and its two rows of counters under one heading label.
ScreenView DispatchFormView() {
    ScreenView view = MainView(80, 24);
    RECT rect = Pixels(118, 61, 243, 216);
    ViewWindow dialog = Window(10, 0, VIEW_DIALOG, rect, u"Packs for Loading");
    dialog.client = RECT{rect.left, rect.top + 13, rect.right, rect.bottom};
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog.exStyle = WS_EX_CAPTIONOKBTN;
    view.windows.push_back(dialog);
    const RECT& c = dialog.client;
    int handle = 11;
    auto add = [&](int kind, int id, RECT r, const char16_t* text) {
        ViewWindow w = Window(handle++, 10, kind, r, text);
        w.id = id;
        view.windows.push_back(w);
    };
    add(VIEW_STATIC, -1, Control(c, 5, 7, 30, 10), u"Location");
    add(VIEW_EDIT, 318, Control(c, 36, 7, 23, 14), u"L1");
    add(VIEW_STATIC, -1, Control(c, 5, 26, 20, 10), u"Pack No");
    add(VIEW_EDIT, 316, Control(c, 36, 23, 109, 17), u"NV26D510185");
    add(VIEW_STATIC, -1, Control(c, 5, 42, 28, 10), u"Material");
    add(VIEW_COMBO, 1002, Control(c, 36, 42, 109, 30), u"CR SHEET 0.80 X 1250");
    add(VIEW_STATIC, -1, Control(c, 5, 54, 20, 10), u"Batch");
    add(VIEW_COMBO, 1003, Control(c, 36, 54, 109, 30), u"C26-0412");
    add(VIEW_STATIC, -1, Control(c, 5, 66, 20, 10), u"Grade");
    add(VIEW_COMBO, 1004, Control(c, 36, 66, 109, 30), u"IS513 D");
    add(VIEW_STATIC, -1, Control(c, 36, 79, 116, 10), u"Total          Loc        Mat        Req");
    add(VIEW_STATIC, -1, Control(c, 7, 90, 25, 10), u"Packs");
    const int ids[2][4] = {{315, 320, 321, 322}, {323, 324, 325, 326}};
    const char16_t* values[2][4] = {{u"    4", u"    4", u"    2", u"   15"},
                                    {u" 9488", u" 9488", u" 4953", u"38000"}};
    const int xs[4] = {36, 65, 94, 123};
    for (int i = 0; i < 4; ++i)
        add(VIEW_EDIT, ids[0][i], Control(c, xs[i], 90, 28, 12), values[0][i]);
    add(VIEW_STATIC, -1, Control(c, 7, 102, 25, 10), u"Weight");
    for (int i = 0; i < 4; ++i)
        add(VIEW_EDIT, ids[1][i], Control(c, xs[i], 102, 28, 12), values[1][i]);
    view.activeDialog = Handle(10);
    view.active = Handle(10);
    return view;
}

TermUi Ui() {
    TermUi ui{};
    ui.menuOpen = -1;
    return ui;
}

std::vector<std::string> Lines(const TermFrame& frame) {
    std::vector<std::string> lines;
    for (int row = 0; row < frame.grid.height; ++row)
        lines.push_back(GridRowText(&frame.grid, row));
    return lines;
}

const TermHit* FindHit(const TermFrame& frame, int kind, int value) {
    for (const TermHit& hit : frame.hits)
        if (hit.kind == kind && hit.value == value) return &hit;
    return nullptr;
}

TEST(TermLayoutMain, BandsMenuToolbarAndStatusRow) {
    ScreenView view = MainView(80, 24);
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    std::vector<std::string> lines = Lines(frame);
    EXPECT_EQ(lines[0], " Updation  Validation  Help" + std::string(46, ' ') + "? ok \u00D7");
    EXPECT_EQ(lines[1], "\u2503 Options  PD   LV   UB   PB");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[23], " F2 Scan  F10 Menu  F5-F8 Modes  F4 Exit" + std::string(17, ' ') +
                             "2\u25CB 3\u25CB");
    EXPECT_FALSE(frame.tooSmall);
    // The toolbar's letters: red first, blue second, in toolbar order.
    EXPECT_EQ(GridAt(&frame.grid, 1, 11)->role, ROLE_TOOL_RED);
    EXPECT_EQ(GridAt(&frame.grid, 1, 12)->role, ROLE_TOOL_BLUE);
    EXPECT_EQ(GridAt(&frame.grid, 1, 10)->role, ROLE_TOOL_GROUND);
    const int commands[4] = {15203, 15201, 15101, 15202};
    for (int i = 0; i < 4; ++i) {
        const TermHit* hit = TermHitAt(&frame, 1, 11 + 5 * i);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->kind, HIT_TOOL);
        EXPECT_EQ(hit->value, commands[i]);
    }
    EXPECT_EQ(TermHitAt(&frame, 0, 79)->kind, HIT_ADORN_CLOSE);
    EXPECT_EQ(TermHitAt(&frame, 0, 12)->kind, HIT_MENU_TITLE);
    EXPECT_EQ(TermHitAt(&frame, 0, 12)->value, 1);
    EXPECT_EQ(GridAt(&frame.grid, 5, 5)->role, ROLE_CLIENT);
    EXPECT_EQ(frame.grid.cursorRow, -1);
}

TEST(TermLayoutMain, OpenDropDownListsItsItems) {
    ScreenView view = MainView(80, 24);
    TermUi ui = Ui();
    ui.menuOpen = 1;
    ui.menuItem = 1;
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    std::vector<std::string> lines = Lines(frame);
    EXPECT_EQ(lines[1], "\u2503 Options  Loading Report");
    EXPECT_EQ(lines[2], "           Physical Balance");
    EXPECT_EQ(GridAt(&frame.grid, 2, 12)->role, ROLE_MENU_OPEN);
    EXPECT_EQ(GridAt(&frame.grid, 1, 12)->role, ROLE_MENU_ITEM);
    EXPECT_EQ(TermHitAt(&frame, 1, 12)->kind, HIT_MENU_ITEM);
    EXPECT_EQ(TermHitAt(&frame, 2, 12)->value, 15202);
    EXPECT_NE(lines[23].find("Arrows Move"), std::string::npos);
}

TEST(TermLayoutForm, GoldenBinUpdateForm) {
    ScreenView view = BinFormView();
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    std::vector<std::string> lines = Lines(frame);
    const char* expected[] = {
        "                     Bin Update                        ok \u00D7",
        "",
        "                     Location B-04-02",
        "",
        "                     Pack No  NV26S000123",
        "",
        "",
        "                              Total  Loc",
        "",
        "                      Packs      13      1",
    };
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[(size_t)(4 + i)], expected[i]) << "row " << 4 + i;
    EXPECT_NE(lines[23].find("Tab Next field"), std::string::npos);
    EXPECT_NE(lines[23].find("Esc Close"), std::string::npos);
    // The caret stands after the text of the focused field.
    EXPECT_EQ(frame.grid.cursorRow, 6);
    EXPECT_EQ(frame.grid.cursorCol, 37);
    EXPECT_EQ(GridAt(&frame.grid, 6, 29)->role, ROLE_FIELD_FOCUS);
    EXPECT_TRUE(GridAt(&frame.grid, 6, 30)->bold);
    EXPECT_EQ(GridAt(&frame.grid, 8, 29)->role, ROLE_FIELD_READONLY);
    EXPECT_EQ(GridAt(&frame.grid, 8, 29 + 27)->role, ROLE_FIELD_READONLY); // the field's width
    EXPECT_EQ(GridAt(&frame.grid, 8, 29 + 28)->role, ROLE_FORM);
    EXPECT_EQ(GridAt(&frame.grid, 4, 20)->role, ROLE_CAPTION);
    EXPECT_EQ(GridAt(&frame.grid, 10, 20)->ground, RGB(224, 230, 237));
    ASSERT_NE(FindHit(frame, HIT_CONTROL, 316), nullptr);
    EXPECT_EQ(FindHit(frame, HIT_CONTROL, 316)->row, 8);
    EXPECT_EQ(TermHitAt(&frame, 4, 59)->kind, HIT_CAPTION_CLOSE);
    EXPECT_EQ(TermHitAt(&frame, 4, 55)->kind, HIT_CAPTION_OK);
}

TEST(TermLayoutForm, GoldenPacksForLoadingForm) {
    ScreenView view = DispatchFormView();
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    std::vector<std::string> lines = Lines(frame);
    const char* expected[] = {
        "                     Packs for Loading                 ok \u00D7",
        "",
        "                     Location L1",
        "",
        "                     Pack No  NV26D510185",
        "",
        "                     Material CR SHEET 0.80 X 1250",
        "",
        "                     Batch    C26-0412",
        "                     Grade    IS513 D",
        "",
        "                              Total  Loc     Mat    Req",
        "                      Packs       4      4       2     15",
        "",
        "                      Weight   9488   9488    4953  38000",
    };
    for (int i = 0; i < 15; ++i) EXPECT_EQ(lines[(size_t)(5 + i)], expected[i]) << "row " << 5 + i;
    // The combo boxes are fields of the edit part's width.
    EXPECT_EQ(GridAt(&frame.grid, 11, 29)->role, ROLE_FIELD);
    EXPECT_EQ(GridAt(&frame.grid, 11, 29 + 26)->role, ROLE_FIELD);
    EXPECT_EQ(GridAt(&frame.grid, 12, 29)->role, ROLE_FORM);
}

TEST(TermLayoutForm, CaretScrollsALongTextIntoItsField) {
    ScreenView view = BinFormView();
    for (ViewWindow& w : view.windows)
        if (w.id == 318) {
            w.text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            w.caret = 36;
        }
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    EXPECT_EQ(GridRowText(&frame.grid, 6).substr(30), "KLMNOPQRSTUVWXYZ0123456789");
    EXPECT_EQ(frame.grid.cursorCol, 29 + 27); // the field's last cell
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
        ScreenView view = BinFormView();
        for (ViewWindow& w : view.windows)
            if (w.id == 316) {
                w.text = c.text;
                w.scroll = c.scroll;
            }
        TermUi ui = Ui();
        TermFrame frame;
        TermLayoutScreen(&frame, &view, &ui, 80, 24);
        EXPECT_EQ(GridRowText(&frame.grid, 8).substr(29), c.shown) << c.scroll;
    }
}

TEST(TermLayoutForm, FocusedFieldOfARecordKeepsItsStart) {
    ScreenView view = BinFormView();
    for (ViewWindow& w : view.windows)
        if (w.id == 318) {
            w.text = u"B-04-02" + std::u16string(43, u' '); // a 50-character record field
            w.caret = 50;
            w.scroll = 30;
        }
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    EXPECT_EQ(GridRowText(&frame.grid, 6).substr(30), "B-04-02");
    EXPECT_EQ(frame.grid.cursorCol, 29 + 27);
}

TEST(TermLayoutForm, ResizedTerminalKeepsTheFormOnScreen) {
    ScreenView view = BinFormView();
    TermUi ui = Ui();
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 50, 22); // the form was placed for 80 columns
    EXPECT_FALSE(frame.tooSmall);
    EXPECT_EQ(GridRowText(&frame.grid, 4).substr(10, 11), " Bin Update");
    EXPECT_EQ(GridRowText(&frame.grid, 6).substr(11), "Location B-04-02");
    EXPECT_EQ(TermHitAt(&frame, 4, 49)->kind, HIT_CAPTION_CLOSE);
}

TEST(TermLayoutForm, TooSmallTerminalSaysSo) {
    struct Case {
        int columns, rows;
        bool withForm;
        bool tooSmall;
    } cases[] = {{80, 24, true, false},  {41, 24, false, true}, {80, 20, false, true},
                 {42, 21, false, false}, {42, 21, true, false}, {30, 10, true, true}};
    for (const Case& c : cases) {
        ScreenView view = c.withForm ? BinFormView() : MainView(c.columns, c.rows);
        TermUi ui = Ui();
        TermFrame frame;
        TermLayoutScreen(&frame, &view, &ui, c.columns, c.rows);
        EXPECT_EQ((bool)frame.tooSmall, c.tooSmall) << c.columns << " x " << c.rows;
        bool says = GridToText(&frame.grid).find("Terminal too small") != std::string::npos;
        EXPECT_EQ(says, c.tooSmall) << c.columns << " x " << c.rows;
        if (c.tooSmall) {
            EXPECT_TRUE(frame.hits.empty());
        }
    }
}

TEST(TermLayoutBox, QuestionOverTheFormWithItsDefaultMarked) {
    ScreenView view = BinFormView();
    view.box.window = Handle(30);
    view.box.caption = u"Norvane Barcode Application";
    view.box.text = u"Binpack.txt exists. Do you want to append?";
    view.box.style = MB_YESNOCANCEL | MB_ICONINFORMATION;
    view.box.buttons = {IDYES, IDNO, IDCANCEL};
    view.box.defaultButton = IDYES;
    TermUi ui = Ui();
    ui.boxFocus = IDNO;
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    std::string text = GridToText(&frame.grid);
    EXPECT_NE(text.find("Norvane Barcode Application"), std::string::npos);
    EXPECT_NE(text.find("(i) Binpack.txt exists. Do you want"), std::string::npos);
    EXPECT_NE(text.find("to append?"), std::string::npos);
    EXPECT_NE(text.find("[<Yes>]  [ No ]  [ Cancel ]"), std::string::npos);
    const TermHit* no = FindHit(frame, HIT_BOX_BUTTON, IDNO);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(GridAt(&frame.grid, no->row, no->col)->role, ROLE_BUTTON_FOCUS);
    const TermHit* yes = FindHit(frame, HIT_BOX_BUTTON, IDYES);
    EXPECT_EQ(GridAt(&frame.grid, yes->row, yes->col)->role, ROLE_BUTTON);
    EXPECT_EQ(frame.grid.cursorRow, -1);
    EXPECT_NE(GridRowText(&frame.grid, 23).find("Esc Cancel"), std::string::npos);
}

TEST(TermLayoutStatus, LampsShowAcceptAndRefuse) {
    struct Case {
        int indicator2, indicator3, vibrating;
        const char* shows;
        const char* hides;
        int verdictRole;
    } cases[] = {
        {0, 0, 0, "2\u25CB 3\u25CB", "ACCEPT", -1},
        {1, 1, 0, "2\u25CF 3\u25CF  ACCEPT", "REFUSE", ROLE_ACCEPT},
        {0, 1, 0, "2\u25CB 3\u25CF  REFUSE", "ACCEPT", ROLE_REFUSE},
        {1, 1, 1, "ACCEPT   VIB", "REFUSE", ROLE_ACCEPT},
    };
    for (const Case& c : cases) {
        ScreenView view = BinFormView();
        TermUi ui = Ui();
        ui.indicator2 = c.indicator2;
        ui.indicator3 = c.indicator3;
        ui.vibrating = c.vibrating;
        TermFrame frame;
        TermLayoutScreen(&frame, &view, &ui, 80, 24);
        std::string status = GridRowText(&frame.grid, 23);
        EXPECT_NE(status.find(c.shows), std::string::npos) << status;
        EXPECT_EQ(status.find(c.hides), std::string::npos) << status;
        if (c.verdictRole >= 0) {
            EXPECT_EQ(GridAt(&frame.grid, 23, 64)->role, c.verdictRole);
        }
    }
}

TEST(TermLayoutStatus, ScanPromptTakesTheStatusRow) {
    ScreenView view = BinFormView();
    TermUi ui = Ui();
    ui.promptOpen = 1;
    ui.promptText = u"NV26S000777";
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    EXPECT_EQ(GridRowText(&frame.grid, 23).substr(0, 18), " Scan: NV26S000777");
    EXPECT_EQ(frame.grid.cursorRow, 23);
    EXPECT_EQ(frame.grid.cursorCol, 18);
}

TEST(TermLayoutStatus, AsciiGlyphsWithoutUtf8) {
    ScreenView view = MainView(80, 24);
    TermUi ui = Ui();
    ui.ascii = 1;
    ui.indicator2 = 1;
    TermFrame frame;
    TermLayoutScreen(&frame, &view, &ui, 80, 24);
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 80; ++col) EXPECT_LT(GridAt(&frame.grid, row, col)->ch, 127u);
    EXPECT_NE(GridRowText(&frame.grid, 23).find("2* 3o"), std::string::npos);
}

} // namespace
