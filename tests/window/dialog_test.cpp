// Dialogs from templates: geometry from dialog units, the caption row,
// SetWindowPos, the owner disabled while a dialog runs, WM_INITDIALOG's
// focus, EndDialog's result, refused templates, the template id.
#include "windowtest.h"

namespace {

class DialogTest : public WindowTest {};

// The window and control rectangles are in screen coordinates; the client rectangle starts at 0,0.
struct Geometry {
    RECT window;
    RECT client;
    RECT edit;
    RECT combo;
    int ownerEnabled;
};
// Filled by a step while the dialog is open, because its windows are gone by the time RunDialog
// returns and the test can check.
Geometry seen;

void LookAtGeometry(void*) {
    GetWindowRect(testLog.dialog, &seen.window);
    GetClientRect(testLog.dialog, &seen.client);
    GetWindowRect(GetDlgItem(testLog.dialog, 318), &seen.edit);
    GetWindowRect(GetDlgItem(testLog.dialog, 1002), &seen.combo);
    seen.ownerEnabled = IsWindowEnabled(testLog.owner);
}

void MoveDialog(void*) {
    // SWP_NOSIZE makes the two zeros after the position count for nothing, so the dialog keeps its
    // size.
    SetWindowPos(testLog.dialog, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Positions and sizes are in dialog units. The class codes 0x82, 0x81 and 0x85 stand for static
// text, edit control and combo box. Several tests below depend on these numbers and on the edit
// control being the first tab stop.
DialogBuilder BinForm() {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 160, 93, u"Bin Update");
    d.Item(0x82, SS_LEFT | WS_GROUP, 5, 7, 30, 10, -1, u"Location");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    d.Item(0x85, CBS_DROPDOWN | WS_TABSTOP, 36, 42, 109, 30, 1002);
    return d;
}

// The expected pixels follow from a 6 x 13 character cell: x * 6 / 4 and y * 13 / 8, with
// fractions cut off. A height of 93 gives 151.125, so 151, and 14 gives 22.75, so 22. Rounding to
// the nearest pixel would make the field 23 high.
TEST_F(DialogTest, DialogUnitsBecomePixelsWithTheCaptionAboveTheClientArea) {
    testLog.owner = CreateMainWindow();
    RunDialog(BinForm(), {Call(LookAtGeometry), Step(HEADLESS_STEP_CAPTION_CLOSE)}, testLog.owner);
    // 160 x 93 units: 240 x 151 pixels of client area, 13 more for the caption.
    EXPECT_EQ(seen.window.right - seen.window.left, 240);
    EXPECT_EQ(seen.window.bottom - seen.window.top, 151 + 13);
    EXPECT_EQ(seen.client.right, 240);
    EXPECT_EQ(seen.client.bottom, 151);
    // Field at 36,7 size 110 x 14: 54,11 and 165 x 22 from the client origin.
    EXPECT_EQ(seen.edit.left - seen.window.left, 54);
    EXPECT_EQ(seen.edit.top - seen.window.top, 13 + 11);
    EXPECT_EQ(seen.edit.right - seen.edit.left, 165);
    EXPECT_EQ(seen.edit.bottom - seen.edit.top, 22);
    // A closed combo box is one edit line high, not its list's 30 units.
    EXPECT_EQ(seen.combo.bottom - seen.combo.top, 22);
    EXPECT_EQ(seen.ownerEnabled, 0);
    EXPECT_TRUE(IsWindowEnabled(testLog.owner)) << "the owner is enabled again afterwards";
}

// The position is that of the outer window, so the field lands at 40 + 13 + 11: the new top, the
// caption row and its own offset.
TEST_F(DialogTest, SetWindowPosMovesTheDialogAndItsControls) {
    RunDialog(BinForm(),
              {Call(MoveDialog), Call(LookAtGeometry), Step(HEADLESS_STEP_CAPTION_CLOSE)});
    EXPECT_EQ(seen.window.left, 30);
    EXPECT_EQ(seen.window.top, 40);
    EXPECT_EQ(seen.window.right, 30 + 240);
    EXPECT_EQ(seen.edit.left, 30 + 54);
    EXPECT_EQ(seen.edit.top, 40 + 13 + 11);
}

TEST_F(DialogTest, TheMainWindowFillsTheScreenAndItsClientAreaIsAllOfIt) {
    // The size must be set before the window is created, since the window takes its extent from
    // the screen.
    HeadlessSetScreenSize(320, 240);
    HWND main = CreateMainWindow();
    RECT window, client;
    ASSERT_TRUE(GetWindowRect(main, &window));
    ASSERT_TRUE(GetClientRect(main, &client));
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.right, 320);
    EXPECT_EQ(window.bottom, 240);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
}

TEST_F(DialogTest, InitDialogGivesTheFocusToTheFirstTabStopUnlessItReturnsZero) {
    // Static, so the lambda can write it without a capture; the same pattern recurs in later
    // tests.
    static int focused;
    auto look = [](void*) { focused = GetDlgCtrlID(GetFocus()); };
    RunDialog(BinForm(), {Call(look), Step(HEADLESS_STEP_CAPTION_CLOSE)});
    EXPECT_EQ(focused, 318);
    // WM_INITDIALOG returning FALSE says that the procedure has dealt with the focus itself. It
    // has not, so nothing has the focus and the id read is 0.
    testLog.initResult = FALSE;
    RunDialog(BinForm(), {Call(look), Step(HEADLESS_STEP_CAPTION_CLOSE)});
    EXPECT_EQ(focused, 0);
}

// EndDialog only marks the dialog as finished, so the window still exists when the message goes on
// to be logged. The value 77 is neither IDOK nor IDCANCEL, which shows that the result comes from
// this call.
INT_PTR EndingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(window, 77);
    return LoggingDialogProc(window, message, wParam, lParam);
}

TEST_F(DialogTest, EndDialogsResultIsWhatTheRunReturns) {
    EXPECT_EQ(RunDialog(BinForm(), {Step(HEADLESS_STEP_CAPTION_OK)}, nullptr, EndingProc), 77);
    EXPECT_FALSE(IsWindow(testLog.dialog)) << "the dialog is destroyed when its run ends";
}

INT_PTR DestroyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) DestroyWindow(window);
    return LoggingDialogProc(window, message, wParam, lParam);
}

// DestroyWindow bypasses EndDialog, so no result was set and the run returns -1. The owner must
// still be enabled and focused again, or the program would be left with a window that takes no
// input.
TEST_F(DialogTest, ADialogDestroyedFromOutsideStillGivesTheOwnerBack) {
    testLog.owner = CreateMainWindow();
    EXPECT_EQ(RunDialog(BinForm(), {Step(HEADLESS_STEP_CAPTION_OK)}, testLog.owner, DestroyingProc),
              -1);
    EXPECT_TRUE(IsWindowEnabled(testLog.owner));
    EXPECT_EQ(GetFocus(), testLog.owner);
}

TEST_F(DialogTest, TheDefaultCloseSendsCancelAndNothingElseEndsTheDialog) {
    // The logging procedure ends nothing; running out of input cancels it.
    INT_PTR result = RunDialog(BinForm(), {Step(HEADLESS_STEP_CAPTION_CLOSE)});
    EXPECT_EQ(result, IDCANCEL);
    auto closes = Logged(WM_CLOSE);
    auto commands = Logged(WM_COMMAND);
    // Running out of input can add further closes, so the counts are lower bounds and the first
    // command is the one examined.
    ASSERT_GE(closes.size(), 1u);
    ASSERT_GE(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].second), IDCANCEL);
}

TEST_F(DialogTest, ACutExtendedOrUnknownTemplateIsRefused) {
    DialogBuilder good = BinForm();
    // The noted size is six bytes short of the real one, so the template runs past its stated end
    // and is refused.
    CoreNoteDialogTemplate(good.Template(), 113, static_cast<DWORD>(good.Size() - 6));
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, good.Template(), nullptr, LoggingDialogProc, 0), -1);
    CoreNoteDialogTemplate(good.Template(), 113, 0);
    DialogBuilder unknown(kFormStyle, 0, 0, 0, 100, 50, u"Unknown");
    unknown.NamedItem(u"NoSuchClass", 0, 0, 0, 10, 10, 5);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, unknown.Template(), nullptr, LoggingDialogProc, 0),
              -1);
    // A version word of 1 followed by 0xFFFF is the signature of an extended template.
    const WORD extended[] = {1, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 0, 0, 0};
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(extended), nullptr,
                                      LoggingDialogProc, 0),
              -1);
    EXPECT_TRUE(CoreTopLevel().empty()) << "a refused dialog leaves no window";
}

TEST_F(DialogTest, TheViewNamesTheDialogByItsNotedTemplateId) {
    DialogBuilder d = BinForm();
    // The id is noted before the run because the view is asked for it while the dialog is open.
    CoreNoteDialogTemplate(d.Template(), 113, static_cast<DWORD>(d.Size()));
    static int shownId;
    auto look = [](void*) { shownId = HeadlessDialogId(); };
    RunDialog(d, {Call(look), Step(HEADLESS_STEP_CAPTION_CLOSE)});
    CoreNoteDialogTemplate(d.Template(), 0, 0);
    EXPECT_EQ(shownId, 113);
    EXPECT_EQ(HeadlessDialogId(), -1) << "no dialog is open afterwards";
    const auto& events = HeadlessEvents();
    // One run leaves exactly two events, shown and then ended, the second carrying the run's
    // result.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DISPLAY_EVENT_DIALOG_SHOWN);
    EXPECT_EQ(events[0].number, 113);
    EXPECT_EQ(events[0].text, u"Bin Update");
    EXPECT_EQ(events[1].kind, DISPLAY_EVENT_DIALOG_ENDED);
    EXPECT_EQ(events[1].value, IDCANCEL);
}

} // namespace
