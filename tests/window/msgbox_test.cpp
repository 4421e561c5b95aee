// Message boxes: the buttons of each type, the default button from the
// style, the answer, Enter and Escape, the owner disabled while it runs,
// the events the transcript shows.
#include "windowtest.h"

namespace {

// Each box test queues the person's steps first and then calls MessageBoxW, which runs its own
// loop and returns only when the box is answered. Anything about the open box must therefore be
// read by a callback step placed before the answering step, and is left in globals or statics for
// the assertions. The parameterised suites cover the layout and default button for each style, and
// the answer for each kind of input.
class MessageBoxTest : public WindowTest {};

struct BoxCase {
    const char* name;
    UINT style;
    // Order matters, since the whole vector is compared with the box's buttons.
    std::vector<int> buttons;
    // The id of the button, not its position.
    int defaultButton;
};

// Names the case in test listings.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoxStyles : public MessageBoxTest, public ::testing::WithParamInterface<BoxCase> {};

// These three are written by LookAtBox and read after the box has gone. They keep the previous
// case's values, so a case is valid only if LookAtBox runs in it.
ViewMessageBox seenBox;
int ownerEnabledDuring;
int focusedButton;

void LookAtBox(void*) {
    HeadlessBox(&seenBox);
    // Has to be read while the box is open; by the time MessageBoxW returns the owner is enabled
    // again.
    ownerEnabledDuring = IsWindowEnabled(CoreMainWindow());
    focusedButton = HeadlessFocusId();
}

// Needs CreateMainWindow first, because the main window is the owner. The steps stay owned by the
// caller, whose list outlives the whole modal call even when it is a temporary.
int ShowBox(UINT style, const std::vector<HeadlessStep>& steps) {
    HeadlessPlay(steps.data(), static_cast<int>(steps.size()));
    return MessageBoxW(CoreMainWindow(), u"Binpack.txt exists. Do you want to append?",
                       u"Norvane Barcode Application", style);
}

TEST_P(BoxStyles, ButtonsAndDefaultFollowTheStyleAndEnterAnswersTheDefault) {
    const BoxCase& c = GetParam();
    HWND main = CreateMainWindow();
    // The look comes before Enter; in the other order the box would be answered before it was
    // looked at.
    int answer = ShowBox(c.style, {Call(LookAtBox), Step(HEADLESS_STEP_KEY, VK_RETURN)});
    EXPECT_EQ(seenBox.buttons, c.buttons);
    EXPECT_EQ(seenBox.defaultButton, c.defaultButton);
    EXPECT_EQ(focusedButton, c.defaultButton) << "the default button has the focus";
    EXPECT_EQ(seenBox.style, c.style) << "the icon flag is kept";
    EXPECT_EQ(seenBox.caption, u"Norvane Barcode Application");
    EXPECT_EQ(seenBox.text, u"Binpack.txt exists. Do you want to append?");
    EXPECT_EQ(answer, c.defaultButton);
    EXPECT_EQ(ownerEnabledDuring, 0);
    EXPECT_TRUE(IsWindowEnabled(main));
}

// The low digit of the style selects the buttons, 0x40 is the icon, and 0x100 and 0x200 select the
// second and third button as default. So 0x143 is Yes/No/Cancel with an icon and No as default,
// and 0x243 makes Cancel the default. A default beyond the last button falls back to the first:
// the third of Yes/No gives IDYES.
INSTANTIATE_TEST_SUITE_P(
    Styles, BoxStyles,
    ::testing::Values(
        BoxCase{"Ok", MB_OK, {IDOK}, IDOK},
        BoxCase{"OkCancel", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK},
        BoxCase{"OkCancelSecond", MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        BoxCase{"YesNo", MB_YESNO, {IDYES, IDNO}, IDYES},
        BoxCase{"AskYes", 0x43, {IDYES, IDNO, IDCANCEL}, IDYES},
        BoxCase{"AskNo", 0x143, {IDYES, IDNO, IDCANCEL}, IDNO},
        BoxCase{"AskCancel", 0x243, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        BoxCase{"ThirdOfTwoIsTheFirst", MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    UINT style;
    // Played in order; an empty list means that the input runs out at once.
    std::vector<HeadlessStep> person;
    int answer;
};

// Names the case in test listings.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class BoxAnswers : public MessageBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BoxAnswers, TheAnswerIsTheButtonChosen) {
    const AnswerCase& c = GetParam();
    CreateMainWindow();
    EXPECT_EQ(ShowBox(c.style, c.person), c.answer);
}

// In TabThenEnter the focus starts on Yes, the default, and one Tab moves it to No, which Enter
// then answers. The last case uses the second button as default, so that IDNO cannot be confused
// with simply taking the first button.
INSTANTIATE_TEST_SUITE_P(
    Answers, BoxAnswers,
    ::testing::Values(
        AnswerCase{"ChosenNo", 0x43, {Step(HEADLESS_STEP_ANSWER, IDNO)}, IDNO},
        AnswerCase{"ChosenCancel", 0x43, {Step(HEADLESS_STEP_ANSWER, IDCANCEL)}, IDCANCEL},
        AnswerCase{"TabThenEnter",
                   0x43,
                   {Step(HEADLESS_STEP_KEY, VK_TAB), Step(HEADLESS_STEP_KEY, VK_RETURN)},
                   IDNO},
        AnswerCase{"EscapeCancels", MB_OKCANCEL, {Step(HEADLESS_STEP_KEY, VK_ESCAPE)}, IDCANCEL},
        AnswerCase{"EscapeInOkAloneIsOk", MB_OK, {Step(HEADLESS_STEP_KEY, VK_ESCAPE)}, IDOK},
        AnswerCase{"CloseButtonCancels", 0x43, {Step(HEADLESS_STEP_CAPTION_CLOSE)}, IDCANCEL},
        // Yes/No has no cancel: Escape does nothing, the person then says No.
        AnswerCase{"EscapeInYesNoDoesNothing",
                   MB_YESNO,
                   {Step(HEADLESS_STEP_KEY, VK_ESCAPE), Step(HEADLESS_STEP_ANSWER, IDNO)},
                   IDNO},
        // Nobody answers: the box ends with its default answer.
        AnswerCase{"NoMoreInputGivesTheDefault", MB_YESNO | MB_DEFBUTTON2, {}, IDNO}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(MessageBoxTest, AButtonTheBoxDoesNotHaveIsRefused) {
    CreateMainWindow();
    EXPECT_EQ(
        ShowBox(MB_YESNO, {Step(HEADLESS_STEP_ANSWER, IDOK), Step(HEADLESS_STEP_ANSWER, IDYES)}),
        IDYES);
    // Step 0, the OK that a Yes/No box lacks, is recorded as failed and leaves the box open, so
    // step 1 can still answer Yes.
    EXPECT_EQ(HeadlessFailedSteps(), std::vector<int>{0});
}

TEST_F(MessageBoxTest, ShownAndEndedEventsCarryCaptionTextAndAnswer) {
    CreateMainWindow();
    ShowBox(MB_OKCANCEL, {Step(HEADLESS_STEP_ANSWER, IDCANCEL)});
    const auto& events = HeadlessEvents();
    // The exact count also shows that creating the main window and playing the answer add no
    // events of their own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DISPLAY_EVENT_BOX_SHOWN);
    EXPECT_EQ(events[0].text, u"Norvane Barcode Application");
    EXPECT_EQ(events[0].detail, u"Binpack.txt exists. Do you want to append?");
    // value has two meanings: the style in the shown event, the chosen button in the ended event.
    EXPECT_EQ(events[0].value, static_cast<int>(MB_OKCANCEL));
    EXPECT_EQ(events[1].kind, DISPLAY_EVENT_BOX_ENDED);
    EXPECT_EQ(events[1].value, IDCANCEL);
}

TEST_F(MessageBoxTest, ALongTextWrapsInsideTheBoxAndTheFocusComesBack) {
    HWND main = CreateMainWindow();
    static RECT box, label;
    auto look = [](void*) {
        ScreenView view;
        ViewCapture(&view);
        GetWindowRect(view.box.window, &box);
        for (const ViewWindow& w : view.windows)
            if (w.parent == view.box.window && w.kind == VIEW_STATIC) label = w.rect;
    };
    std::vector<HeadlessStep> steps = {Call(look), Step(HEADLESS_STEP_ANSWER, IDOK)};
    HeadlessPlay(steps.data(), 2);
    std::u16string text(200, u'w');
    // Puts a blank at 5, 11, 17 and so on, giving five-letter words. Six words with their blanks
    // fill 36 characters exactly, so 200 characters need 200 / 36, rounded up to 6 lines.
    for (size_t i = 5; i < text.size(); i += 6) text[i] = u' ';
    MessageBoxW(main, text.c_str(), u"Caption", MB_OK);
    EXPECT_LE(box.right, 240);
    EXPECT_LE(label.right, box.right);
    EXPECT_LE(label.bottom, box.bottom);
    // 200 characters in lines of 36: at least 6 lines of 13 pixels.
    EXPECT_GE(label.bottom - label.top, 6 * 13);
    EXPECT_EQ(GetFocus(), main) << "the focus returns to the window that had it";
}

TEST_F(MessageBoxTest, TheViewWrapsAtBlanksAndCutsLongWords) {
    // "Invalid Bin" has 11 characters, one too many for 10, and "Bin Location" has 12, so each
    // word gets its own line. The blank at a break is dropped.
    EXPECT_EQ(ViewWrapText(u"Invalid Bin Location", 10),
              (std::vector<std::u16string>{u"Invalid", u"Bin", u"Location"}));
    EXPECT_EQ(ViewWrapText(u"ABCDEFGHIJKL", 5),
              (std::vector<std::u16string>{u"ABCDE", u"FGHIJ", u"KL"}));
    // Empty text gives one empty line, not an empty list.
    EXPECT_EQ(ViewWrapText(u"", 5), (std::vector<std::u16string>{u""}));
}

} // namespace
