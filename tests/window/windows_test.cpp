// Windows: creation and WM_CREATE, destruction of children with
// WM_DESTROY, the default close, window longs, texts, focus messages,
// enabling.
#include "windowtest.h"

namespace {

// Tests of creation, destruction and focus use a window class of their own, whose procedure
// appends selected messages to a shared list; the others work on the main window and on plain edit
// controls. RegisterRecording has to run before a window of that class is created. The list is
// cleared right before the action under test, so that its exact size and order can be compared.
class WindowsTest : public WindowTest {};

std::vector<std::pair<HWND, UINT>> seen;

// Records before it decides, so a refused WM_CREATE is in the list as well. Everything not refused
// goes on to DefWindowProcW.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WM_DESTROY || message == WM_SETFOCUS ||
        message == WM_KILLFOCUS)
        seen.push_back({window, message});
    // lParam points to a CREATESTRUCTW only for WM_CREATE, so the message test must stay first. A
    // creation parameter that is not null is the request to refuse, and -1 makes CreateWindowExW
    // return null.
    if (message == WM_CREATE && reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams != nullptr)
        return -1; // asked to refuse
    return DefWindowProcW(window, message, wParam, lParam);
}

// The static atom makes later calls return at once, which they must, since a second registration
// of the name fails. ASSERT_NE leaves only this function, not the calling test, and requires it to
// return void.
void RegisterRecording() {
    static ATOM atom = 0;
    if (atom != 0) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"Recording";
    atom = RegisterClassW(&wc);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(RegisterClassW(&wc), 0) << "a class name is registered once";
}

// The class name is in lower case on purpose of matching: names compare without regard to case.
// For a child window the menu argument carries the control id, and the null last argument lets
// RecordingProc accept the creation.
HWND Child(HWND parent, int id) {
    return CreateWindowExW(0, u"recording", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

TEST_F(WindowsTest, DestroyWindowSendsWmDestroyToTheWindowThenItsChildren) {
    RegisterRecording();
    seen.clear();
    HWND top = CreateWindowExW(0, u"Recording", u"Top", WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    HWND a = Child(top, 1);
    HWND b = Child(top, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    // Drops the WM_CREATE entries of the three windows and any focus messages, leaving only what
    // DestroyWindow causes.
    seen.clear();
    EXPECT_TRUE(DestroyWindow(top));
    ASSERT_EQ(seen.size(), 3u);
    // The parent is told first, then the children in the order they were created.
    EXPECT_EQ(seen[0], std::make_pair(top, static_cast<UINT>(WM_DESTROY)));
    EXPECT_EQ(seen[1], std::make_pair(a, static_cast<UINT>(WM_DESTROY)));
    EXPECT_EQ(seen[2], std::make_pair(b, static_cast<UINT>(WM_DESTROY)));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_FALSE(DestroyWindow(top)) << "a destroyed handle is not found again";
}

TEST_F(WindowsTest, ARefusingWmCreateGivesNoWindowAndAnUnknownClassNone) {
    RegisterRecording();
    // Only the address matters: it is not null, so RecordingProc refuses. The value is not read.
    int refuse = 1;
    EXPECT_EQ(
        CreateWindowExW(0, u"Recording", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, &refuse),
        nullptr);
    EXPECT_EQ(
        CreateWindowExW(0, u"Nothing", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // Neither failure may leave a half-made window behind. This holds only because the test
    // creates no main window.
    EXPECT_TRUE(CoreTopLevel().empty());
}

TEST_F(WindowsTest, TheDefaultCloseDestroysTheWindow) {
    HWND main = CreateMainWindow();
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(WindowsTest, WindowLongsReadBackWhatWasSet) {
    HWND main = CreateMainWindow();
    HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | ES_READONLY, 0, 0, 60, 20, main,
                                 reinterpret_cast<HMENU>(316), nullptr, nullptr);
    EXPECT_EQ(GetWindowLongW(field, GWL_ID), 316);
    // The setter returns the previous value, hence 316 here and 318 from the next read.
    EXPECT_EQ(SetWindowLongW(field, GWL_ID, 318), 316);
    EXPECT_EQ(GetDlgCtrlID(field), 318);
    // Masked, because the style also contains WS_CHILD.
    EXPECT_EQ(GetWindowLongW(field, GWL_STYLE) & ES_READONLY, static_cast<LONG_PTR>(ES_READONLY));
    EXPECT_EQ(SetWindowLongW(field, GWL_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongW(field, GWL_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongW(field, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(CoreEditProc));
    // This 0 means refusal, while the 0 for GWL_USERDATA above is the slot's previous value. The
    // read that follows tells them apart: the procedure is unchanged.
    EXPECT_EQ(SetWindowLongW(field, GWL_WNDPROC, 0), 0) << "a window keeps a procedure";
    EXPECT_EQ(GetWindowLongW(field, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(CoreEditProc));
}

// The pointer-sized forms reach the same slots as the plain ones: a value
// set through one reads back through the other.
TEST_F(WindowsTest, PointerSizedWindowLongsShareTheSlots) {
    HWND main = CreateMainWindow();
    HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 60, 20, main,
                                 reinterpret_cast<HMENU>(316), nullptr, nullptr);
    // With 64-bit pointers this is 0x2AAAAAAAAAAAAAAA. Cut to 32 bits and widened again it would
    // be a different number, so a narrow slot or return type would fail the next checks.
    const LONG_PTR wide = static_cast<LONG_PTR>(INTPTR_MAX / 3); // needs every bit of a pointer
    EXPECT_EQ(SetWindowLongPtrW(field, GWLP_USERDATA, wide), 0);
    EXPECT_EQ(GetWindowLongW(field, GWL_USERDATA), wide);
    EXPECT_EQ(SetWindowLongPtrW(field, GWLP_ID, 318), 316);
    EXPECT_EQ(GetDlgCtrlID(field), 318);
    WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(field, GWLP_WNDPROC));
    EXPECT_EQ(own, CoreEditProc);
    LONG_PTR other = reinterpret_cast<LONG_PTR>(DefWindowProcW);
    EXPECT_EQ(SetWindowLongPtrW(field, GWLP_WNDPROC, other), reinterpret_cast<LONG_PTR>(own));
    EXPECT_EQ(GetWindowLongW(field, GWL_WNDPROC), other);
}

TEST_F(WindowsTest, TextsGoThroughWmSetTextAndWmGetText) {
    HWND main = CreateMainWindow();
    EXPECT_TRUE(SetWindowTextW(main, u"Norvane Barcode Utilities"));
    WCHAR buffer[8];
    // The size of 8 includes the terminator, so 7 characters are copied and the title is cut after
    // its first word. The length call below still gives the full 25.
    EXPECT_EQ(GetWindowTextW(main, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"Norvane");
    EXPECT_EQ(GetWindowTextLengthW(main), 25);
    EXPECT_EQ(GetWindowTextW(reinterpret_cast<HWND>(424242), buffer, 8), 0);
    // The buffer held "Norvane" from the read above, so this shows that a failed read clears it
    // instead of leaving old text.
    EXPECT_EQ(buffer[0], 0) << "nothing read from a missing window";
}

TEST_F(WindowsTest, SetFocusTellsTheOldWindowAndTheNew) {
    RegisterRecording();
    HWND main = CreateMainWindow();
    HWND a = Child(main, 1);
    HWND b = Child(main, 2);
    SetFocus(a);
    // Forgets the creations and the move of the focus to a, so that only the change from a to b is
    // counted.
    seen.clear();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(a, static_cast<UINT>(WM_KILLFOCUS)));
    EXPECT_EQ(seen[1], std::make_pair(b, static_cast<UINT>(WM_SETFOCUS)));
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(b);
    // The focus does not fall back to the parent, although main still exists.
    EXPECT_EQ(GetFocus(), nullptr) << "the focus goes with a destroyed window";
}

TEST_F(WindowsTest, DisablingTheFocusedWindowTakesTheFocusAway) {
    HWND main = CreateMainWindow();
    EXPECT_EQ(GetFocus(), main);
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // worked: FALSE here, TRUE when it is enabled again below.
    EXPECT_FALSE(EnableWindow(main, FALSE)) << "it was enabled";
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(HeadlessCommand(15101), 0) << "no menu command reaches a disabled main window";
    EXPECT_TRUE(EnableWindow(main, TRUE));
    EXPECT_EQ(HeadlessCommand(15101), 1);
}

} // namespace
