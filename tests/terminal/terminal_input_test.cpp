// The terminal display's own input state: the menu, the message box's
// highlight and the scan prompt move as the keys say, without reaching the
// window core (only keys that choose something reach it).
#include "display/terminal_input.h"

#include "winuser.h"

#include <gtest/gtest.h>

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

} // namespace
