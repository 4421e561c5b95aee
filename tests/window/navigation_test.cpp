// Dialog navigation: Tab and Shift+Tab move the focus on key down so that
// the key up arrives at the new field; Enter gives IDOK (or the focused or
// default button's id), Escape IDCANCEL; the focused control's procedure
// sees every key message first, a subclassed one included; no key closes.
#include "windowtest.h"

namespace {

class NavigationTest : public WindowTest {};

// Three fields: 318 and 316 take the tab, 315 (read-only) does not.
DialogBuilder ThreeFields() {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 160, 93, u"Fields");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    d.Item(0x81, kEditStyle | ES_READONLY, 36, 23, 110, 17, 316);
    d.Item(0x81, WS_BORDER | ES_READONLY, 36, 60, 28, 12, 315);
    return d;
}

WNDPROC editProc;

// Subclass procedure: every message to the dialog procedure first, as a
// form's field does; a non-zero answer is final.
LRESULT SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = LoggingDialogProc(window, message, wParam, lParam);
    if (handled != 0) return handled;
    return CallWindowProcW(editProc, window, message, wParam, lParam);
}

void SubclassBoth(void*) {
    editProc =
        reinterpret_cast<WNDPROC>(GetWindowLongW(GetDlgItem(testLog.dialog, 318), GWL_WNDPROC));
    for (int id : {318, 316})
        SetWindowLongW(GetDlgItem(testLog.dialog, id), GWL_WNDPROC,
                       reinterpret_cast<LONG_PTR>(SubclassProc));
}

struct KeyCase {
    const char* name;
    int key;
    int shift;
    int downAt;  // field that sees the key down
    int upAt;    // field that sees the key up (the focus after the move)
    int command; // WM_COMMAND low word sent to the dialog, 0 for none
};

// Names the case in test listings.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigationKeys : public NavigationTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NavigationKeys, KeyDownActsAndKeyUpArrivesAtTheFocusAfterIt) {
    const KeyCase& c = GetParam();
    RunDialog(ThreeFields(), {Call(SubclassBoth),
                              Step(c.shift ? HEADLESS_STEP_SHIFT_KEY : HEADLESS_STEP_KEY, c.key),
                              Step(HEADLESS_STEP_CAPTION_CLOSE)});
    auto downs = Logged(WM_KEYDOWN);
    auto ups = Logged(WM_KEYUP);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(downs[0], std::make_pair(c.downAt, static_cast<WPARAM>(c.key)));
    EXPECT_EQ(ups[0], std::make_pair(c.upAt, static_cast<WPARAM>(c.key)));
    // Commands before the caption's close at the end: the key's own.
    std::vector<WPARAM> commands;
    for (const LoggedMessage& m : testLog.messages) {
        if (m.message == WM_CLOSE) break;
        if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
    }
    if (c.command == 0)
        EXPECT_TRUE(commands.empty());
    else
        EXPECT_EQ(commands, std::vector<WPARAM>{static_cast<WPARAM>(c.command)});
}

INSTANTIATE_TEST_SUITE_P(Keys, NavigationKeys,
                         ::testing::Values(KeyCase{"Tab", VK_TAB, 0, 318, 316, 0},
                                           KeyCase{"ShiftTabWraps", VK_TAB, 1, 318, 316, 0},
                                           KeyCase{"Enter", VK_RETURN, 0, 318, 318, IDOK},
                                           KeyCase{"Escape", VK_ESCAPE, 0, 318, 318, IDCANCEL}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NavigationTest, TabSkipsControlsWithoutATabStopAndWrapsAround) {
    static std::vector<int> focus;
    auto look = [](void*) { focus.push_back(GetDlgCtrlID(GetFocus())); };
    focus.clear();
    RunDialog(ThreeFields(),
              {Step(HEADLESS_STEP_KEY, VK_TAB), Call(look), Step(HEADLESS_STEP_KEY, VK_TAB),
               Call(look), Step(HEADLESS_STEP_SHIFT_KEY, VK_TAB), Call(look)});
    EXPECT_EQ(focus, (std::vector<int>{316, 318, 316}));
}

TEST_F(NavigationTest, NoKeyClosesTheDialog) {
    static int stillOpen;
    auto look = [](void*) { stillOpen = IsWindow(testLog.dialog); };
    RunDialog(ThreeFields(),
              {Step(HEADLESS_STEP_TYPE, 0, u"abc"), Step(HEADLESS_STEP_KEY, VK_RETURN),
               Step(HEADLESS_STEP_KEY, VK_TAB), Step(HEADLESS_STEP_KEY, VK_ESCAPE), Call(look)});
    EXPECT_TRUE(stillOpen) << "Enter gives IDOK and Escape IDCANCEL, which the procedure ignores";
}

TEST_F(NavigationTest, AFinalAnswerFromTheSubclassKeepsTheCharacterFromTheField) {
    static std::u16string text;
    auto look = [](void*) {
        WCHAR buffer[32];
        GetWindowTextW(GetDlgItem(testLog.dialog, 318), buffer, 32);
        text = buffer;
    };
    // The subclass answers every WM_CHAR itself: the edit never sees them.
    static auto eatChars = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CHAR) return 1;
        return CallWindowProcW(editProc, window, message, wParam, lParam);
    };
    auto subclass = [](void*) {
        HWND field = GetDlgItem(testLog.dialog, 318);
        editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongW(field, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+eatChars)));
    };
    RunDialog(ThreeFields(), {Call(subclass), Step(HEADLESS_STEP_TYPE, 0, u"xy"), Call(look)});
    EXPECT_EQ(text, u"");
    EXPECT_EQ(editProc, reinterpret_cast<WNDPROC>(CoreEditProc))
        << "SetWindowLongW gave the old procedure";
}

TEST_F(NavigationTest, EnterOnAFocusedButtonGivesItsIdAndTheDefaultButtonOtherwise) {
    DialogBuilder d(kFormStyle, 0, 0, 0, 160, 93, u"Buttons");
    d.Item(0x81, kEditStyle, 5, 5, 60, 14, 10);
    d.Item(0x80, WS_TABSTOP | BS_PUSHBUTTON, 5, 30, 40, 14, 21, u"One");
    d.Item(0x80, WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 30, 40, 14, 22, u"Two");
    RunDialog(d, {Step(HEADLESS_STEP_KEY, VK_RETURN), Step(HEADLESS_STEP_TAP, 21),
                  Step(HEADLESS_STEP_KEY, VK_RETURN), Step(HEADLESS_STEP_KEY, VK_SPACE)});
    auto commands = Logged(WM_COMMAND);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(LOWORD(commands[0].second), 22) << "the default push button";
    EXPECT_EQ(LOWORD(commands[1].second), 21) << "the focused button";
    EXPECT_EQ(LOWORD(commands[2].second), 21) << "Space clicks the focused button";
}

TEST_F(NavigationTest, TheKeyUpOfTabGoesToTheNewFieldEvenWhenTheDownOpenedNothing) {
    // The key up is addressed when the loop takes it, after the move.
    RunDialog(ThreeFields(), {Call(SubclassBoth), Step(HEADLESS_STEP_KEY, VK_TAB),
                              Step(HEADLESS_STEP_KEY, VK_TAB)});
    auto ups = Logged(WM_KEYUP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].first, 316);
    EXPECT_EQ(ups[1].first, 318);
}

} // namespace
