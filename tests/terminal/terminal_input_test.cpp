// The terminal display's own input state: the menu, the message box's
// highlight and the scan prompt move as the keys say, without reaching the
// window core (only keys that choose something reach it).
#include "display/headless.h"
#include "display/terminal_input.h"
#include "display/terminal_scan.h"
#include "window/core.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ScreenView MenuView() {
    ScreenView view{};
    view.bands.window = (HWND)(uintptr_t)2;
    view.bands.menus = {
        ViewMenu{u"Updation", {{u"Bins After Storage", 15101}, {u"Packs For Dispatch", 15203}}},
        ViewMenu{u"Validation", {{u"Loading Report", 15201}, {u"Physical Balance", 15202}}},
        ViewMenu{u"Help", {{u"About", 15300}}},
    };
    return view;
}

TermUi Ui() {
    TermUi ui{};
    ui.menuOpen = -1;
    return ui;
}

TEST(TermInputMenu, ArrowsMoveBetweenDropDownsAndItems) {
    struct Step {
        TermKey key;
        int menu, item;
    } steps[] = {
        {{TK_FUNCTION, 10}, 0, 0}, {{TK_DOWN, 0}, 0, 1},      {{TK_DOWN, 0}, 0, 0},
        {{TK_UP, 0}, 0, 1},        {{TK_RIGHT, 0}, 1, 0},     {{TK_RIGHT, 0}, 2, 0},
        {{TK_RIGHT, 0}, 0, 0},     {{TK_LEFT, 0}, 2, 0},      {{TK_DOWN, 0}, 2, 0},
        {{TK_ESCAPE, 0}, -1, 0},   {{TK_FUNCTION, 10}, 0, 0}, {{TK_FUNCTION, 10}, -1, 0},
    };
    ScreenView view = MenuView();
    TermUi ui = Ui();
    int n = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(TermHandleKey(&ui, &view, step.key), 0) << "step " << n;
        EXPECT_EQ(ui.menuOpen, step.menu) << "step " << n;
        if (step.menu >= 0) {
            EXPECT_EQ(ui.menuItem, step.item) << "step " << n;
        }
        ++n;
    }
}

TEST(TermInputBox, TabMovesTheHighlightFromTheDefault) {
    ScreenView view = MenuView();
    view.box.window = (HWND)(uintptr_t)30;
    view.box.buttons = {IDYES, IDNO, IDCANCEL};
    view.box.defaultButton = IDNO;
    TermUi ui = Ui();
    TermSyncUi(&ui, &view);
    EXPECT_EQ(ui.boxFocus, IDNO);
    struct Step {
        TermKey key;
        int focus;
    } steps[] = {{{TK_TAB, 0}, IDCANCEL}, {{TK_TAB, 0}, IDYES},      {{TK_BACKTAB, 0}, IDCANCEL},
                 {{TK_LEFT, 0}, IDNO},    {{TK_RIGHT, 0}, IDCANCEL}, {{TK_FUNCTION, 10}, IDCANCEL}};
    for (const Step& step : steps) {
        EXPECT_EQ(TermHandleKey(&ui, &view, step.key), 0);
        EXPECT_EQ(ui.boxFocus, step.focus);
        EXPECT_EQ(ui.menuOpen, -1); // the menu does not open over a box
    }
    // A new box starts on its own default again.
    view.box.window = (HWND)(uintptr_t)31;
    view.box.defaultButton = IDYES;
    TermSyncUi(&ui, &view);
    EXPECT_EQ(ui.boxFocus, IDYES);
}

TEST(TermInputPrompt, TypingBackspaceAndEscape) {
    ScreenView view = MenuView();
    TermUi ui = Ui();
    EXPECT_EQ(TermHandleKey(&ui, &view, {TK_FUNCTION, 2}), 0);
    EXPECT_TRUE(ui.promptOpen);
    for (char c : std::string("A-01-0X")) TermHandleKey(&ui, &view, {TK_CHAR, c});
    TermHandleKey(&ui, &view, {TK_BACKSPACE, 0});
    TermHandleKey(&ui, &view, {TK_CHAR, '1'});
    TermHandleKey(&ui, &view, {TK_TAB, 0}); // no place in a label
    EXPECT_EQ(ui.promptText, u"A-01-01");
    // The prompt keeps the keys while it is open: F10 opens no menu.
    TermHandleKey(&ui, &view, {TK_FUNCTION, 10});
    EXPECT_EQ(ui.menuOpen, -1);
    TermHandleKey(&ui, &view, {TK_ESCAPE, 0});
    EXPECT_FALSE(ui.promptOpen);
    EXPECT_TRUE(ui.promptText.empty());
    // Enter on an empty prompt sends nothing and closes it.
    TermHandleKey(&ui, &view, {TK_FUNCTION, 2});
    EXPECT_EQ(TermHandleKey(&ui, &view, {TK_ENTER, 0}), 0);
    EXPECT_FALSE(ui.promptOpen);
    EXPECT_TRUE(ui.note.empty());
}

// A main window that records the commands it is given, for the menu's
// letters, and a scanner hook that records what the driver would get.
std::vector<int> gCommands;
std::vector<std::string> gScans;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) gCommands.push_back(LOWORD(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

int RecordScan(const char* data, int length) {
    gScans.push_back(std::string(data, (size_t)length));
    return 1;
}

class TermInputCore : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessReset();
        gCommands.clear();
        gScans.clear();
    }
    void TearDown() override {
        InputSetScanTriggerHook(nullptr);
        while (!CoreTopLevel().empty()) DestroyWindow(CoreTopLevel().back());
        RunCore();
    }
    static void CreateMain() {
        static ATOM registered = 0;
        if (!registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = u"Term Input Test";
            registered = RegisterClassW(&wc);
        }
        CreateWindowExW(0, u"Term Input Test", u"Main", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    }
    // Lets the core deliver what was queued; with no more input it closes
    // the main window and the loop ends.
    static void RunCore() {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    }
};

// In the menu a letter chooses the open drop-down's item that starts with it
// (or has it after "&"), or else opens the drop-down whose title does.
TEST_F(TermInputCore, MenuLettersChooseItemsAndDropDowns) {
    struct Step {
        std::vector<TermKey> keys;
        int menu;    // the open drop-down after the keys
        int command; // the command chosen, 0 for none
        const char* note;
    } steps[] = {
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'p'}}, -1, 15203, ""},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'B'}}, -1, 15101, ""},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'v'}}, 1, 0, ""},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'v'}, {TK_CHAR, 'p'}}, -1, 15202, ""},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'h'}, {TK_CHAR, 'a'}}, -1, 15300, ""},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'x'}}, 0, 0, "No menu item for that key"},
        {{{TK_FUNCTION, 10}, {TK_CHAR, 'v'}, {TK_CHAR, 'u'}}, 0, 0, ""},
    };
    ScreenView view = MenuView();
    view.bands.menus[2].items[0].text = u"&About"; // a marked letter counts as well
    for (const Step& step : steps) {
        TermUi ui = Ui();
        gCommands.clear();
        CreateMain();
        for (const TermKey& key : step.keys) TermHandleKey(&ui, &view, key);
        RunCore();
        EXPECT_EQ(ui.menuOpen, step.menu) << step.keys.back().value;
        EXPECT_EQ(ui.note, step.note);
        if (step.command) {
            EXPECT_EQ(gCommands, std::vector<int>{step.command}) << (char)step.keys.back().value;
        } else {
            EXPECT_TRUE(gCommands.empty());
        }
        if (ui.menuOpen >= 0) TermHandleKey(&ui, &view, {TK_ESCAPE, 0});
    }
}

// F3 opens the journal over what is in front; while it shows, only the keys
// that close it count (and F2); a scan, a click or another box or form in
// front closes it too, so that nothing is missed behind it.
TEST(TermInputJournal, OpensOnF3AndClosesOnWhatMustBeSeen) {
    enum { KEY, SCAN, CLICK, NEW_BOX, NEW_FORM };
    struct Case {
        const char* what;
        int kind;
        TermKey key;
        int stillOpen;
        const char* note;
    } cases[] = {
        {"Escape", KEY, {TK_ESCAPE, 0}, 0, ""},
        {"Enter", KEY, {TK_ENTER, 0}, 0, ""},
        {"F3 again", KEY, {TK_FUNCTION, 3}, 0, ""},
        {"a letter", KEY, {TK_CHAR, 'x'}, 1, "Esc closes the journal first"},
        {"Tab", KEY, {TK_TAB, 0}, 1, "Esc closes the journal first"},
        {"F10", KEY, {TK_FUNCTION, 10}, 1, "Esc closes the journal first"},
        {"F2: the prompt over it", KEY, {TK_FUNCTION, 2}, 1, ""},
        {"a scan", SCAN, {}, 0, ""},
        {"a click", CLICK, {}, 0, ""},
        {"a box", NEW_BOX, {}, 0, ""},
        {"a form", NEW_FORM, {}, 0, ""},
    };
    for (const Case& c : cases) {
        ScreenView view = MenuView();
        view.activeDialog = (HWND)(uintptr_t)40;
        TermUi ui = Ui();
        EXPECT_EQ(TermHandleKey(&ui, &view, {TK_FUNCTION, 3}), 0);
        ASSERT_TRUE(ui.journalOpen);
        EXPECT_TRUE(ui.journalLoad) << "its lines are read afresh";
        int fed = 0;
        if (c.kind == KEY) {
            fed = TermHandleKey(&ui, &view, c.key);
        } else if (c.kind == SCAN) {
            TermScanSent(&ui, u"NV26D510185", &view);
        } else if (c.kind == CLICK) {
            TermFrame frame;
            TermLayoutScreen(&frame, &view, &ui, 40, 25);
            fed = TermHandleClick(&ui, &view, &frame, 1, 11); // on the toolbar's PD: nothing
        } else {
            if (c.kind == NEW_BOX) view.box.window = (HWND)(uintptr_t)41;
            if (c.kind == NEW_FORM) view.activeDialog = (HWND)(uintptr_t)42;
            TermSyncUi(&ui, &view);
        }
        EXPECT_EQ(fed, 0) << c.what << ": reached the core";
        EXPECT_EQ(ui.journalOpen, c.stillOpen) << c.what;
        EXPECT_EQ(ui.note, c.note) << c.what;
        EXPECT_EQ(ui.menuOpen, -1) << c.what;
    }
}

// A keyboard-wedge read goes to the driver in the code page, as the scan
// prompt's Enter sends it; it closes an open prompt (its outcome shows in the
// prompt's place), and leaves the menu alone.
TEST_F(TermInputCore, AScanGoesToTheDriverInTheCodePage) {
    ScreenView view = MenuView();
    TermUi ui = Ui();
    EXPECT_EQ(TermHandleScan(&ui, &view, u"NV26S999001"), 0) << "no driver: nothing sent";
    EXPECT_EQ(ui.note, "No scanner: scan not sent");
    InputSetScanTriggerHook(RecordScan);
    ui.promptOpen = 1;
    ui.promptText = u"A-0";
    EXPECT_EQ(TermHandleScan(&ui, &view, u"\u00dc-9-9"), 1);
    EXPECT_EQ(TermHandleScan(&ui, &view, std::u16string(1100, u'7')), 0);
    EXPECT_EQ(ui.note, "Scan too long: not sent");
    ASSERT_EQ(gScans.size(), 1u);
    EXPECT_EQ(gScans[0], "\xdc-9-9");
    EXPECT_EQ(ui.promptText, u"");
    EXPECT_FALSE(ui.promptOpen);
    // The prompt's own Enter goes the same way.
    TermHandleKey(&ui, &view, {TK_FUNCTION, 2});
    for (char ch : std::string("A-01")) TermHandleKey(&ui, &view, {TK_CHAR, ch});
    TermHandleKey(&ui, &view, {TK_ENTER, 0});
    ASSERT_EQ(gScans.size(), 2u);
    EXPECT_EQ(gScans[1], "A-01");
}

// A wedge burst and the prompt's Enter are one scan to the status row: sent
// with its text and pending until the program has handled it; while the
// screen is too small to show the form neither is sent, both are refused
// with the refusal's signal.
TEST_F(TermInputCore, ABurstIsReportedAndHeldAsThePromptsScan) {
    struct Case {
        bool burst;
        bool tooSmall;
        size_t sent;
        int state;
        int bells;
    } cases[] = {
        {true, false, 1, TERM_SCAN_PENDING, 0},
        {false, false, 1, TERM_SCAN_PENDING, 0},
        {true, true, 0, TERM_SCAN_REFUSED, 2},
        {false, true, 0, TERM_SCAN_REFUSED, 2},
    };
    InputSetScanTriggerHook(RecordScan);
    ScreenView view = MenuView();
    for (const Case& c : cases) {
        gScans.clear();
        TermUi ui = Ui();
        ui.scanText = u"NV26S999001"; // the scan before
        ui.tooSmall = c.tooSmall;
        if (c.burst) {
            TermHandleScan(&ui, &view, u"NV26D510185");
        } else {
            TermHandleKey(&ui, &view, {TK_FUNCTION, 2});
            for (char ch : std::string("NV26D510185")) TermHandleKey(&ui, &view, {TK_CHAR, ch});
            TermHandleKey(&ui, &view, {TK_ENTER, 0});
        }
        std::string what = std::string(c.burst ? "burst" : "prompt") +
                           (c.tooSmall ? ", too small" : "");
        EXPECT_EQ(gScans.size(), c.sent) << what;
        EXPECT_EQ(ui.scanState, c.state) << what;
        EXPECT_EQ(ui.signalBells, c.bells) << what;
        EXPECT_EQ(ui.signalFlash, c.bells ? 1 : 0) << what;
        EXPECT_EQ(ui.scanRefusedSmall, c.tooSmall ? 1 : 0) << what;
        EXPECT_EQ(ui.scanText, u"NV26D510185") << what;
    }
}

} // namespace

// A key a read-only field refuses (a character, Backspace, Delete) gives a
// short bell, so that typing does not vanish without a sign; the same keys
// in a field that takes typing, and other keys in the read-only one, do not.
TEST_F(TermInputCore, AKeyAReadOnlyFieldRefusesRingsOnce) {
    ScreenView view = MenuView();
    view.activeDialog = (HWND)(uintptr_t)100;
    ViewWindow packNo{}, location{};
    packNo.kind = location.kind = VIEW_EDIT;
    packNo.window = (HWND)(uintptr_t)316;
    packNo.style = WS_TABSTOP | ES_READONLY;
    location.window = (HWND)(uintptr_t)318;
    location.style = WS_TABSTOP;
    view.windows = {location, packNo};
    struct Case {
        HWND focus;
        TermKey key;
        int bells;
    } cases[] = {
        {packNo.window, {TK_CHAR, 'x'}, 1},     {packNo.window, {TK_BACKSPACE, 0}, 1},
        {packNo.window, {TK_DELETE, 0}, 1},     {packNo.window, {TK_LEFT, 0}, 0},
        {location.window, {TK_CHAR, 'x'}, 0},   {location.window, {TK_BACKSPACE, 0}, 0},
    };
    for (const Case& c : cases) {
        TermUi ui = Ui();
        view.focus = c.focus;
        TermHandleKey(&ui, &view, c.key);
        EXPECT_EQ(ui.signalBells, c.bells) << "key " << c.key.kind;
        EXPECT_EQ(ui.signalFlash, 0);
    }
}
