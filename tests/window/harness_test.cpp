// The headless harness: steps played one per idle call, the screen read
// back, events kept and passed to the sink, scanner feedback and trigger,
// and a run that ends when the person has nothing more to do.
#include "windowtest.h"

namespace {

// Each window test gives the harness a list of steps, runs a message loop, a dialog or a message
// box that consumes them, and afterwards checks logged messages, failed steps or values that
// callbacks stored in statics. The loops need no explicit quit, because running out of steps makes
// the harness close what is open. The feedback and trigger tests need no window: they call the
// display and input functions directly and observe them through a registered function.
class HarnessTest : public WindowTest {};

TEST_F(HarnessTest, AMenuCommandReachesTheMainWindow) {
    HWND main = CreateMainWindow();
    std::vector<HeadlessStep> steps = {Step(HEADLESS_STEP_COMMAND, 15203)};
    HeadlessPlay(steps.data(), 1);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    auto commands = Logged(WM_COMMAND);
    // An assertion that stops the test, because the next line indexes the first element.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].second, 15203u);
    EXPECT_FALSE(IsWindow(main)) << "once the steps are played the core closes the main window";
    EXPECT_EQ(HeadlessStepsLeft(), 0);
}

TEST_F(HarnessTest, AForgottenFormIsClosedWhenThereIsNoMoreInput) {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 100, 50, u"Forgotten");
    d.Item(0x81, kEditStyle, 5, 5, 60, 14, 318);
    HWND main = CreateMainWindow();
    // No steps at all: the close button's WM_CLOSE, then the cancel.
    EXPECT_EQ(RunDialog(d, {}, main), IDCANCEL);
    // IDCANCEL alone would not show how the form ended; the logged WM_CLOSE proves that the close
    // button was tried.
    EXPECT_FALSE(Logged(WM_CLOSE).empty());
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(HarnessTest, TheScreenIsReadBackFromTheActiveWindow) {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 160, 93, u"Bin Update");
    d.Item(0x82, SS_LEFT, 5, 7, 30, 10, 100, u"Location");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    static std::u16string label, missing;
    static int hasMissing, focusId;
    auto look = [](void*) {
        HeadlessControlText(100, &label);
        hasMissing = HeadlessControlText(999, &missing);
        // Read in the first step, before any tap, so 318 is the focus the dialog gave on opening.
        // The static text, although it comes first in the template, did not get it.
        focusId = HeadlessFocusId();
    };
    RunDialog(d, {Call(look), Step(HEADLESS_STEP_TAP, 999), Step(HEADLESS_STEP_TAP, 318)});
    EXPECT_EQ(label, u"Location");
    EXPECT_EQ(hasMissing, 0);
    EXPECT_EQ(focusId, 318);
    // Failures are listed by zero-based step index: the callback is 0, the tap on 999 is 1, and
    // the tap on 318 is 2 and succeeds. A failed step does not stop the later ones.
    EXPECT_EQ(HeadlessFailedSteps(), std::vector<int>{1}) << "there is no control 999 to tap";
}

TEST_F(HarnessTest, AFormsFieldsAreReadUnderAMessageBox) {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 160, 93, u"Bin Update");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    static std::u16string field, button;
    static int boxAnswer;
    auto notice = [](void*) {
        SetWindowTextW(GetDlgItem(testLog.dialog, 318), u"A-01-01");
        std::vector<HeadlessStep> inner = {Call([](void*) {
            HeadlessControlText(318, &field);
            HeadlessControlText(IDCANCEL, &button);
        })};
        // The inner steps must be queued before MessageBoxW, which does not return until the box
        // is answered. They are played by the box's own loop, nested in the outer step.
        HeadlessPlay(inner.data(), 1);
        boxAnswer = MessageBoxW(nullptr, u"Invalid Bin Location", u"Caption", MB_OKCANCEL);
    };
    RunDialog(d, {Call(notice)});
    EXPECT_EQ(field, u"A-01-01");
    EXPECT_EQ(button, u"Cancel") << "the box's own controls come first";
    EXPECT_EQ(boxAnswer, IDCANCEL) << "out of input, the box is closed by its close button";
}

TEST_F(HarnessTest, TheCaptionsOkIsOnlyOnWindowsThatHaveIt) {
    DialogBuilder plain(kFormStyle, 0, 0, 0, 100, 50, u"Plain");
    RunDialog(plain, {Step(HEADLESS_STEP_CAPTION_OK)});
    EXPECT_EQ(HeadlessFailedSteps(), std::vector<int>{0});
    // The first dialog can log a WM_COMMAND as it is closed for lack of input. Without this clear,
    // commands[0] below could belong to that run.
    testLog.messages.clear();
    DialogBuilder withOk(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 100, 50, u"With OK");
    RunDialog(withOk, {Step(HEADLESS_STEP_CAPTION_OK)});
    EXPECT_TRUE(HeadlessFailedSteps().empty());
    auto commands = Logged(WM_COMMAND);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(LOWORD(commands[0].second), IDOK);
}

// Lives as long as the process, so a test that uses it clears it first.
std::vector<int> sunk;
void Sink(void*, const DisplayEvent* event) {
    sunk.push_back(event->kind);
}

TEST_F(HarnessTest, ScannerFeedbackIsKeptAndPassedToTheSink) {
    sunk.clear();
    // Registered before the first display call, so that the sink and the kept list should hold the
    // same three events in the same order.
    HeadlessSetEventSink(Sink, nullptr);
    DisplayIndicator(2, 1, u"green");
    DisplayVibrator(3);
    DisplayGoodRead();
    const auto& events = HeadlessEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, DISPLAY_EVENT_INDICATOR);
    EXPECT_EQ(events[0].number, 2);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[0].detail, u"green");
    // The vibrator's argument arrives in value, the field that holds the indicator's second
    // argument.
    EXPECT_EQ(events[1].value, 3);
    EXPECT_EQ(sunk, (std::vector<int>{DISPLAY_EVENT_INDICATOR, DISPLAY_EVENT_VIBRATOR,
                                      DISPLAY_EVENT_GOOD_READ}));
}

std::string triggered;
// Takes exactly length characters and copies them, so nothing depends on a terminator or on the
// buffer outliving the call. The 1 returned here is what InputScanTrigger gives its caller.
int Trigger(const char* data, int length) {
    triggered.assign(data, static_cast<size_t>(length));
    return 1;
}

TEST_F(HarnessTest, TheScannerTriggerGoesToTheDriversHook) {
    EXPECT_EQ(InputScanTrigger("A)PK1", 5), 0) << "no hook: nothing to trigger";
    InputSetScanTriggerHook(Trigger);
    EXPECT_EQ(InputScanTrigger("A)PK1", 5), 1);
    EXPECT_EQ(triggered, "A)PK1");
    // The hook is not tied to a window or a test object; left set, it would break the "no hook"
    // check if this test ran again in the same process.
    InputSetScanTriggerHook(nullptr);
}

TEST_F(HarnessTest, TheDisplayDrawsWhenTheScreenChanged) {
    HWND main = CreateMainWindow();
    std::vector<HeadlessStep> steps = {Step(HEADLESS_STEP_COMMAND, 1)};
    HeadlessPlay(steps.data(), 1);
    // Taken just before the loop and compared with greater-than, so the test does not depend on
    // how many draws a run makes.
    int before = HeadlessDrawCount();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_GT(HeadlessDrawCount(), before);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(HarnessTest, ANewRunStartsWithoutTheInputAndQuitLeftBefore) {
    HWND main = CreateMainWindow();
    HeadlessType(u"left over");
    PostQuitMessage(5);
    HeadlessReset();
    PostMessageW(main, WM_APP, 0, 0);
    MSG msg;
    // Posted messages come ahead of a quit, so getting this one does not yet show that the old
    // quit is gone. The last check does: wParam would be 5 from the old quit and is 0 from the
    // close. Left-over typing would appear as WM_CHAR in the loop between.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP)) << "the program's own post stays";
    while (GetMessageW(&msg, nullptr, 0, 0)) EXPECT_NE(msg.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(msg.wParam, 0u) << "the quit is the one that closing the main window gave";
}

} // namespace
