// The scan form through the headless display, as a work mode uses it: a
// test "mode" with its own dialog procedure and init handler runs a form on
// the program's templates or the test's own (901), and the harness acts as a
// person and reads the screen. Nothing here looks inside a form's private
// state: what a form owns is checked by what it holds outside (a locked file)
// and by the sanitizers (no leak, no double free).
#include "app/appcontext.h"
#include "display/headless.h"
#include "window/core.h"
#include "forms/scanform.h"
#include "resource.h"
#include "table/memtable.h"
#include "testhooks.h"
#include "textfile/textfile.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTestForm = 901; // 80 x 40 dialog units: 120 x 78 pixels with its caption
constexpr int kTestEdit = 401;
constexpr int kTestReadOnly = 402;

// Test names from the cases' own descriptions: "caption close" -> caption_close.
struct CaseName {
    // GoogleTest takes only letters, digits and underscores in a test name, so a description may
    // contain letters, digits and spaces, and two cases of one suite must not share one. It works
    // for each case type that has a member named what.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    }
};

// ---------------------------------------------------------------------------
// The test mode: what a work mode keeps, and what the test wants to see.

struct TestMode {
    ScanForm* form;                          // the open form, as a mode keeps it
    std::vector<std::pair<int, int>> keyUps; // Enter and Tab releases: (control id, key)
    std::vector<HeadlessStep> steps;         // played once the form runs
    // May stay null, in which case TestInit accepts the form. A handler returns 1 to let the form
    // start and 0 to refuse it.
    int (*init)(ScanForm* form);             // the test's part of the init handler
    int reachedAfterClose;                   // a step after the close was played
    const char* noticeOnEnter;               // shown on an Enter's release, as a mode's refusal
};

// Global because the dialog procedure, the init handler and the steps are plain functions that get
// no test object. OpenScreen resets it, so a test that opens its own screen must fill it in
// afterwards.
TestMode mode;

INT_PTR TestDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The form is passed on only while it is the program's current form. For messages outside that
    // time the pointer is null, and DefaultFormMessage then answers 0 and does nothing.
    ScanForm* form = appContext.currentForm == mode.form ? mode.form : nullptr;
    if (form != nullptr && message == WM_KEYUP) {
        int id, key;
        GetKeyEvent(window, wParam, &id, &key);
        // Recorded before the notice opens, so that the Enter that raised the box is in the list
        // while the box still stands.
        if (key == VK_RETURN || key == VK_TAB) mode.keyUps.push_back({id, key});
        if (key == VK_RETURN && mode.noticeOnEnter != nullptr) ShowNotice(mode.noticeOnEnter);
    }
    // Key releases go on to the general handling too; recording them takes nothing away from the
    // form.
    return DefaultFormMessage(form, window, message, wParam, lParam);
}

int TestInit(ScanForm* form) {
    return mode.init != nullptr ? mode.init(form) : 1;
}

// Starts the form as a mode's start routine does and returns when it closed.
void RunTestForm(int dialogId) {
    // No delete follows here. The tests use mode.form from steps and handlers that are played
    // while the form runs, and not after RunForm has returned.
    ScanForm* form = new ScanForm;
    // mode.form must be set before RunForm, because TestDialogProc compares the current form with
    // it and would otherwise treat the form's messages as belonging to none.
    mode.form = InitForm(form, 15999, dialogId, TestDialogProc);
    SetInitHandler(form, TestInit);
    // Queued before the form runs, since RunForm comes back only after the close. The steps must
    // therefore include something that ends the form, or the call would not return.
    HeadlessPlay(mode.steps.data(), (int)mode.steps.size());
    RunForm(form);
}

HeadlessStep Step(int kind, int value = 0, const WCHAR* text = nullptr) {
    return HeadlessStep{kind, value, text, nullptr, nullptr};
}
// Takes a plain function pointer, so the lambdas given to it cannot capture. That is why the tests
// pass results out through static or global variables, and reset them first.
HeadlessStep Call(void (*call)(void*)) {
    return HeadlessStep{HEADLESS_STEP_CALL, 0, nullptr, call, nullptr};
}
// Placed after a step that should end the form. If reachedAfterClose is still 0 at the end, the
// form was gone before this step could be played.
HeadlessStep MarkReached() {
    return Call([](void*) { mode.reachedAfterClose = 1; });
}

// Reads the UTF-16 text as the display shows it, without the program's conversion. FieldText below
// reads through GetFieldText, in the code page, so comparing both tells a wrong display from a
// wrong reading.
std::u16string ScreenText(int id) {
    std::u16string text;
    HeadlessControlText(id, &text);
    return text;
}

std::string FieldText(int id) {
    char out[256];
    return GetFieldText(mode.form, id, out);
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A fresh headless screen of the given size with a main window filling it.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override { OpenScreen(240, 320); }
    // Also called by OpenScreen before a first window exists, so it has to work with no main
    // window and when it runs twice in a row.
    void TearDown() override {
        HeadlessSetIdleHook(nullptr, nullptr);
        if (appContext.mainWindow != nullptr) DestroyWindow(appContext.mainWindow);
        appContext.mainWindow = nullptr;
        appContext.savedEditProc = nullptr;
        // Input a form left unread (the rest of a key press after Escape)
        // must not reach the next test.
        MSG msg;
        // The quit message ends the loop below: GetMessageW returns 0 for it once the other posted
        // messages have been taken. Without it the loop would wait for input on an empty queue.
        PostQuitMessage(0);
        while (GetMessageW(&msg, nullptr, 0, 0)) {
        }
        // Clears the input that the message queue has not yet taken up, after the messages
        // themselves are gone.
        while (CoreTakeInput(&msg)) {
        }
    }

    void OpenScreen(int width, int height) {
        // SetUp has already opened a screen when a test asks for another size, so the earlier
        // window must be destroyed before the display is reset under it.
        TearDown();
        HeadlessReset();
        HeadlessSetScreenSize(width, height);
        mode = TestMode{};
        // Window classes last for the whole process and a name can be registered only once, while
        // this function runs for each test and sometimes twice.
        static ATOM registered = 0;
        if (registered == 0) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = MainProc;
            wc.lpszClassName = u"Form Test Main";
            registered = RegisterClassW(&wc);
        }
        appContext.mainWindow =
            CreateWindowExW(0, u"Form Test Main", u"Main", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(appContext.mainWindow, nullptr);
    }
};

// ---------------------------------------------------------------------------
// Placement: centred on the main window's client area, 20 pixels lower,
// each coordinate raised to 0 when negative.

struct PlacementCase {
    const char* what;
    int screenWidth, screenHeight;
    int dialogId;
    int x, y;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.what;
}

class FormPlacement : public FormTest, public ::testing::WithParamInterface<PlacementCase> {};

RECT placed;

TEST_P(FormPlacement, MovesTheDialogOnceItStarts) {
    const PlacementCase& c = GetParam();
    // Replaces the 240 by 320 screen of SetUp. It comes before mode.steps is set because it clears
    // mode.
    OpenScreen(c.screenWidth, c.screenHeight);
    // The expected coordinates are zero or more, so -1 cannot be taken for a result if the
    // measuring step was not played.
    placed = RECT{-1, -1, -1, -1};
    // Measured in a step, while the dialog exists; after RunTestForm there is no window left to
    // ask.
    mode.steps = {Call([](void*) { GetWindowRect(HeadlessDialog(), &placed); }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(c.dialogId);
    EXPECT_EQ(placed.left, c.x);
    EXPECT_EQ(placed.top, c.y);
}

// Test form: 120 x 78 pixels. Bin Update (113): 240 x 164 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormPlacement,
    ::testing::Values(
        // (240 - 120) / 2 = 60; (320 - 78) / 2 + 20 = 141
        PlacementCase{"centred", 240, 320, kTestForm, 60, 141},
        // (200 - 240) / 2 < 0; (320 - 164) / 2 + 20 = 98
        PlacementCase{"wider than the client area", 200, 320, IDD_BIN_UPDATE, 0, 98},
        // (149 - 164) / 2 = -7 (toward zero) + 20 = 13
        PlacementCase{"taller than the client area", 240, 149, IDD_BIN_UPDATE, 0, 13},
        // (100 - 164) / 2 + 20 = -12, raised to 0
        PlacementCase{"far taller than the client area", 240, 100, IDD_BIN_UPDATE, 0, 0}),
    CaseName());

TEST_F(FormTest, BackgroundIsTheFormBrush) {
    static COLORREF colour;
    static int hasColour;
    // Statics keep their values when a test is repeated in the same process, so they are cleared
    // first. hasColour also stays 0 if the dialog is not found among the windows.
    colour = 0, hasColour = 0;
    mode.steps = {Call([](void*) {
                      ScreenView view;
                      ViewCapture(&view);
                      for (const ViewWindow& w : view.windows)
                          if (w.window == HeadlessDialog()) {
                              hasColour = w.hasBackground;
                              colour = w.background;
                          }
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(hasColour, 1);
    // A COLORREF holds blue, green and red from the high byte down, so this is red 0xE0, green
    // 0xE6 and blue 0xED.
    EXPECT_EQ(colour, 0xEDE6E0u);
}

// ---------------------------------------------------------------------------
// Closing, and the release of what the form owns.

// The test's data file, locked while a form holds it.
struct HeldFile {
    // The same folder in two notations: the host's path for creating and removing files, and below
    // it the platform's path, which TextFile takes.
    std::string hostDir;
    std::u16string folder;
};
HeldFile held;

// Gives 1 when the file could be opened and -1 when another TextFile holds it, even within this
// process. The tests use that to see from outside whether the form has its file open.
int OpenHeldFile(TextFile* file) {
    int error = 0;
    return OpenExisting(file, &error, true);
}

int InitOwningTablesAndFiles(ScanForm* form) {
    // Both lists end with an entry whose name is null; a new field or key must go before it.
    static const FieldDef fields[] = {{10, "Code", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    static const KeyDef keys[] = {{{"Code"}}, {{nullptr}}};
    // Slots 0 and 4, like files 0 and 2 below, leave gaps between them, so a release that stopped
    // at the first unused slot would leak the later one.
    for (int slot : {0, 4}) {
        form->tables[slot] = TableCreate(new MemTable, fields, keys, 20480, 4096, 1, nullptr);
        // The record is padded to the 10 characters of the Code field: three letters and seven
        // blanks.
        TableAdd(form->tables[slot], "ABC       ", 0, nullptr);
    }
    form->files[0] = new TextFile(held.folder.c_str(), u"held.txt", 20480);
    // Created but not opened, so closing the form must also cope with a file object that holds no
    // open file.
    form->files[2] = new TextFile(held.folder.c_str(), u"other.txt", 20480);
    EXPECT_EQ(OpenHeldFile(form->files[0]), 1);
    // Set only so that the test can see the closing form put it back to null; otherwise scans
    // would still go to a handler whose form is gone.
    appContext.scanReceiver = [](ScanForm*, const char*, int) { return 1; };
    return 1;
}

struct CloseCase {
    const char* what;
    HeadlessStep close;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.what;
}

class FormClosing : public FormTest, public ::testing::WithParamInterface<CloseCase> {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the X characters.
        char pattern[] = "/tmp/ostra-forms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        held.hostDir = pattern;
        std::ofstream(held.hostDir + "/held.txt") << "ABC\r\n";
        WCHAR folder[512];
        ASSERT_GE(OstraHostToPlatformPath(pattern, folder, 512), 0);
        held.folder = folder;
    }
    void TearDown() override {
        FormTest::TearDown();
        std::string command = "rm -rf '" + held.hostDir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

TEST_P(FormClosing, ClosesAtOnceAndReleasesTablesAndFiles) {
    mode.init = InitOwningTablesAndFiles;
    mode.steps = {Call([](void*) {
                      TextFile other(held.folder.c_str(), u"held.txt", 20480);
                      EXPECT_EQ(OpenHeldFile(&other), -1); // the form holds it
                  }),
                  GetParam().close,
                  // Played only while the form is still open.
                  Step(HEADLESS_STEP_TAP, kTestEdit), MarkReached()};
    RunTestForm(kTestForm);
    // The tap and the mark behind the close step are still unplayed, so the form ended at that
    // step and did not linger for further input.
    EXPECT_EQ(mode.reachedAfterClose, 0);
    EXPECT_EQ(HeadlessDialog(), nullptr);
    EXPECT_EQ(appContext.currentForm, nullptr);
    EXPECT_EQ(appContext.scanReceiver, nullptr);
    TextFile again(held.folder.c_str(), u"held.txt", 20480);
    EXPECT_EQ(OpenHeldFile(&again), 1); // the form's file was closed
}

// The cancel command as it reaches a form from a button or a key: a message.
void PostCancel(void*) {
    // Posted and not sent, so the command comes through the form's message loop after this step
    // has returned, as a button's would.
    PostMessageW(HeadlessDialog(), WM_COMMAND, IDCANCEL, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, FormClosing,
                         ::testing::Values(CloseCase{"caption close button",
                                                     Step(HEADLESS_STEP_CAPTION_CLOSE)},
                                           CloseCase{"Escape", Step(HEADLESS_STEP_KEY, VK_ESCAPE)},
                                           CloseCase{"cancel command", Call(PostCancel)}),
                         CaseName());

// The form is offered OK in three ways: the caption button, the posted command and the Enter key.
// The letter key after them shows that input is still taken, and only then is the form's state
// read.
TEST_F(FormTest, OkCommandAndEnterLeaveTheFormOpen) {
    static int stillOpen;
    stillOpen = 0;
    mode.steps = {Step(HEADLESS_STEP_TAP, kTestEdit),
                  Step(HEADLESS_STEP_CAPTION_OK),
                  Call([](void*) { PostMessageW(HeadlessDialog(), WM_COMMAND, IDOK, 0); }),
                  Step(HEADLESS_STEP_KEY, VK_RETURN),
                  Step(HEADLESS_STEP_KEY, 'A'),
                  Call([](void*) {
                      stillOpen =
                          HeadlessDialogId() == kTestForm && appContext.currentForm == mode.form;
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(HeadlessStepsLeft(), 0);
    EXPECT_TRUE(HeadlessFailedSteps().empty());
}

TEST_F(FormTest, RefusingInitHandlerEndsTheFormAfterItsNotice) {
    static ViewMessageBox box;
    box = ViewMessageBox{};
    // ShowNotice returns 0, so handing back its result shows the reason and refuses the form in
    // one statement. The steps answer the box while this handler is still running.
    mode.init = [](ScanForm*) { return ShowNotice("bin.txt is missing"); };
    mode.steps = {Call([](void*) { HeadlessBox(&box); }), Step(HEADLESS_STEP_ANSWER, IDOK),
                  MarkReached()};
    RunTestForm(IDD_BIN_UPDATE);
    EXPECT_EQ(box.text, u"bin.txt is missing");
    EXPECT_EQ(mode.reachedAfterClose, 0);
    EXPECT_EQ(appContext.currentForm, nullptr);
    std::vector<int> kinds;
    for (const DisplayEvent& e : HeadlessEvents()) kinds.push_back(e.kind);
    // The dialog is already on the screen when its init handler refuses, so the box opens over it
    // and ends first, and the dialog's end comes last.
    EXPECT_EQ(kinds, (std::vector<int>{DISPLAY_EVENT_DIALOG_SHOWN, DISPLAY_EVENT_BOX_SHOWN,
                                       DISPLAY_EVENT_BOX_ENDED, DISPLAY_EVENT_DIALOG_ENDED}));
}

TEST(FormWithoutForm, GenericHandlingDoesNothing) {
    // IDCANCEL is passed with each message so that WM_COMMAND arrives as the cancel command, the
    // one that closes a real form. Without a form it must give 0 as well.
    for (UINT message : {WM_INITDIALOG, WM_CLOSE, WM_COMMAND, WM_CTLCOLORDLG, WM_KEYDOWN})
        EXPECT_EQ(DefaultFormMessage(nullptr, nullptr, message, IDCANCEL, 0), 0) << message;
}

// ---------------------------------------------------------------------------
// Fonts.

struct FontCall {
    // The slot is the form's place for a font, and several controls may name the same one.
    int id, slot;
    double points;
    int bold;
};

struct FontCase {
    const char* what;
    std::vector<FontCall> calls;
    std::vector<std::pair<int, int>> heights; // (control id, pixels)
};

void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.what;
}

// The init handler and the steps cannot capture the test's parameter, so they reach it through
// this pointer, set before the form runs.
const FontCase* fontCase;

class FormFonts : public FormTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FormFonts, FieldsGetTheirSlotsFont) {
    static std::vector<std::pair<int, int>> seen;
    seen.clear();
    fontCase = &GetParam();
    mode.init = [](ScanForm* form) {
        // 1 is expected for a missing control too: the call for 999 is no failure and must not
        // refuse the form.
        for (const FontCall& f : fontCase->calls)
            EXPECT_EQ(SetFieldFont(form, f.id, f.slot, u"Arial", f.points, f.bold), 1);
        return 1;
    };
    mode.steps = {Call([](void*) {
                      for (const std::pair<int, int>& want : fontCase->heights) {
                          int id = want.first;
                          ViewWindow view;
                          ASSERT_EQ(HeadlessControlView(id, &view), 1) << id;
                          EXPECT_EQ(view.fontFace, u"Arial");
                          seen.push_back({id, view.fontHeight});
                      }
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(IDD_BIN_UPDATE);
    EXPECT_EQ(seen, GetParam().heights);
}

// 10 points give 96 x 10 / 72 = 13.3, so 13 pixels, and 14 points give 18.7, so 18. In the shared
// slot the second call asks for 16 points, which would be 21 pixels, but gets the 18 of the font
// already there. In the last case a font made for the missing 999 would fill slot 2 with 40
// pixels; the 13 of control 315 shows that the slot was left empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormFonts,
    ::testing::Values(
        // 96 x points / 72, truncated.
        FontCase{"heights at 96 dpi",
                 {{318, 0, 10, 1}, {316, 1, 12, 0}, {315, 2, 14, 1}, {320, 3, 16, 0}},
                 {{318, 13}, {316, 16}, {315, 18}, {320, 21}}},
        FontCase{"one slot shared", {{318, 1, 14, 1}, {316, 1, 16, 1}}, {{318, 18}, {316, 18}}},
        FontCase{
            "a missing control makes no font", {{999, 2, 30, 1}, {315, 2, 10, 1}}, {{315, 13}}}),
    CaseName());

TEST_F(FormTest, BoldFlagGivesBoldWeight) {
    static int bold[2];
    mode.init = [](ScanForm* form) {
        // The two fields use different slots on purpose. In one slot the second would get the
        // first one's bold font, whatever its own flag says.
        SetFieldFont(form, 318, 0, u"Arial", 14, 1);
        SetFieldFont(form, 316, 1, u"Arial", 14, 0);
        return 1;
    };
    mode.steps = {Call([](void*) {
                      ViewWindow view;
                      HeadlessControlView(318, &view);
                      bold[0] = view.fontBold;
                      HeadlessControlView(316, &view);
                      bold[1] = view.fontBold;
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(IDD_BIN_UPDATE);
    EXPECT_EQ(bold[0], 1);
    EXPECT_EQ(bold[1], 0);
}

// ---------------------------------------------------------------------------
// Field texts and the code page at the window boundary.

std::string Digits(int count) {
    // Repeats 0 to 9, so Digits(12) is "012345678901". A text cut in the wrong place or shifted
    // differs from the expected one, and each character is one byte in the code page and one unit
    // in UTF-16.
    std::string text;
    for (int i = 0; i < count; i++) text += (char)('0' + i % 10);
    return text;
}

TEST_F(FormTest, LongTextsAreCutToTheBuffers) {
    mode.steps = {Call([](void*) {
                      // Set: 300 characters are cut to 255, nothing overflows.
                      EXPECT_EQ(SetFieldText(mode.form, kTestEdit, Digits(300).c_str()), 1);
                      std::string cut = Digits(255);
                      EXPECT_EQ(ScreenText(kTestEdit), std::u16string(cut.begin(), cut.end()));
                      // Read: a control holding 300 characters gives its first 254.
                      std::string digits = Digits(300);
                      std::u16string wide(digits.begin(), digits.end());
                      // Goes straight to the window, because SetFieldText would cut the text to
                      // 255 and the read would not meet a longer one.
                      SetWindowTextW(GetDlgItem(HeadlessDialog(), kTestReadOnly), wide.c_str());
                      EXPECT_EQ(FieldText(kTestReadOnly), Digits(254));
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    // The checks above sit inside a step, so this also proves that they were carried out and not
    // passed over.
    EXPECT_EQ(HeadlessStepsLeft(), 0);
}

TEST_F(FormTest, MissingControlChangesNothing) {
    mode.steps = {Call([](void*) {
                      EXPECT_EQ(SetFieldText(mode.form, 999, "x"), 0);
                      // A missing control reads as one blank, unlike an empty field, which gives
                      // an empty text.
                      EXPECT_EQ(FieldText(999), " ");
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(HeadlessStepsLeft(), 0);
}

TEST_F(FormTest, AccentedTextCrossesTheCodePageUnchanged) {
    static std::string readBack, typedBack;
    mode.steps = {Call([](void*) {
                      // Windows-1252: u-umlaut, E-acute, sharp s, euro sign.
                      SetFieldText(mode.form, kTestEdit, "M\xFCller \xC9tage \xDF 5\x80");
                      // The euro sign is 0x80 in the code page but U+20AC on the screen, so a
                      // conversion that merely widened the bytes would fail here, although it
                      // would get the three letters right.
                      EXPECT_EQ(ScreenText(kTestEdit), u"Müller Étage ß 5€");
                      // Read before the field is emptied on the next line; the emptying leaves the
                      // typed characters alone in the field for the second reading.
                      readBack = FieldText(kTestEdit);
                      SetFieldText(mode.form, kTestEdit, "");
                  }),
                  Step(HEADLESS_STEP_TAP, kTestEdit),
                  Step(HEADLESS_STEP_TYPE, 0, u"é\u0100"), // the second is not in the code page
                  Call([](void*) { typedBack = FieldText(kTestEdit); }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(readBack, "M\xFCller \xC9tage \xDF 5\x80");
    // A typed character that the code page lacks becomes a question mark when the field is read,
    // and is not dropped, so the length of the text is kept.
    EXPECT_EQ(typedBack, "\xE9?");
}

// ---------------------------------------------------------------------------
// Typing, and subclassed fields.

struct TypingCase {
    const char* what;
    int subclass; // 1: both fields routed through the dialog procedure
};

void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.what;
}

class FormTyping : public FormTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(FormTyping, TextReachesTheEditableFieldOnly) {
    static std::string editable, readOnly;
    // The start value differs from both results, so the empty text expected of the read-only field
    // can come only from the step that reads it.
    editable = readOnly = "unread";
    if (GetParam().subclass)
        mode.init = [](ScanForm* form) {
            // The list of controls ends with -1. The handler returns the result of SubclassFields,
            // so a 0 from it would refuse the form.
            static const int ids[] = {kTestEdit, kTestReadOnly, -1};
            return SubclassFields(form, ids);
        };
    mode.steps = {Step(HEADLESS_STEP_TAP, kTestEdit),
                  Step(HEADLESS_STEP_TYPE, 0, u"B12"),
                  Step(HEADLESS_STEP_TAP, kTestReadOnly),
                  Step(HEADLESS_STEP_TYPE, 0, u"X"),
                  Call([](void*) {
                      editable = FieldText(kTestEdit);
                      readOnly = FieldText(kTestReadOnly);
                  }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(editable, "B12");
    EXPECT_EQ(readOnly, "");
    EXPECT_TRUE(HeadlessFailedSteps().empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, FormTyping,
                         ::testing::Values(TypingCase{"plain", 0}, TypingCase{"subclassed", 1}),
                         CaseName());

TEST_F(FormTest, SubclassedFieldsPassEnterAndTabReleasesToTheDialogProcedure) {
    static int focusAfterTab;
    mode.init = [](ScanForm* form) {
        static const int ids[] = {IDC_LOCATION, IDC_PACK_NO, 777, -1}; // 777: not in the form
        return SubclassFields(form, ids);
    };
    mode.steps = {Step(HEADLESS_STEP_TAP, IDC_LOCATION),
                  Step(HEADLESS_STEP_KEY, VK_RETURN),
                  Step(HEADLESS_STEP_KEY, VK_TAB), // focus moves to Pack No on the key down
                  Call([](void*) { focusAfterTab = HeadlessFocusId(); }),
                  Step(HEADLESS_STEP_TAP, IDC_TOTAL_PACKS), // not subclassed
                  Step(HEADLESS_STEP_KEY, VK_RETURN),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(IDD_BIN_UPDATE);
    EXPECT_EQ(focusAfterTab, IDC_PACK_NO);
    // The Tab is recorded for Pack No although it was pressed in Location: the key down moves the
    // focus, and the release goes to the field that has it by then. The Enter in the field that is
    // not subclassed is missing, since its release stays with the control.
    EXPECT_EQ(mode.keyUps,
              (std::vector<std::pair<int, int>>{{IDC_LOCATION, VK_RETURN}, {IDC_PACK_NO, VK_TAB}}));
    EXPECT_TRUE(HeadlessFailedSteps().empty());
}

TEST_F(FormTest, FieldSubclassedTwiceStillReachesItsOwnProcedure) {
    mode.init = [](ScanForm* form) {
        static const int ids[] = {kTestEdit, -1};
        // If the second call kept the already replaced procedure as the field's own, messages
        // would be handed round in a circle. The typed A7 shows that the edit control still gets
        // its characters, and the single entry in keyUps that the release is not reported twice.
        SubclassFields(form, ids);
        return SubclassFields(form, ids);
    };
    static std::string typed;
    mode.steps = {Step(HEADLESS_STEP_TAP, kTestEdit), Step(HEADLESS_STEP_TYPE, 0, u"A7"),
                  Step(HEADLESS_STEP_KEY, VK_RETURN),
                  Call([](void*) { typed = FieldText(kTestEdit); }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(typed, "A7");
    EXPECT_EQ(mode.keyUps, (std::vector<std::pair<int, int>>{{kTestEdit, VK_RETURN}}));
}

// A box the form shows (a refusal's notice) holds the form: the form is
// disabled under it, a tap on a field behind it does not apply, typing and
// Enter go to the box, and the form's field and key handling see nothing of
// them. Answered, the form takes keys again.
TEST_F(FormTest, ANoticeHoldsTheFormBehindIt) {
    static int formEnabledUnderBox, fieldTakesTapUnderBox;
    static std::string underBox, afterBox;
    // Both flags are expected to be 0, so -1 tells a step that was not played from a correct
    // result.
    formEnabledUnderBox = fieldTakesTapUnderBox = -1;
    mode.noticeOnEnter = "Please select valid bin location before scanning pack.";
    mode.init = [](ScanForm* form) {
        static const int ids[] = {kTestEdit, -1};
        return SubclassFields(form, ids);
    };
    mode.steps = {Step(HEADLESS_STEP_TAP, kTestEdit),
                  Step(HEADLESS_STEP_TYPE, 0, u"A1"),
                  Step(HEADLESS_STEP_KEY, VK_RETURN), // the notice opens
                  Call([](void*) {
                      ScreenView view;
                      ViewCapture(&view);
                      for (const ViewWindow& w : view.windows)
                          if (w.window == mode.form->window) formEnabledUnderBox = w.enabled;
                      fieldTakesTapUnderBox = HeadlessTap(kTestEdit);
                  }),
                  Step(HEADLESS_STEP_TYPE, 0, u"A-01-01"),
                  Call([](void*) { underBox = FieldText(kTestEdit); }),
                  Step(HEADLESS_STEP_KEY, VK_RETURN), // answers the box (OK)
                  Step(HEADLESS_STEP_TYPE, 0, u"7"),
                  Call([](void*) { afterBox = FieldText(kTestEdit); }),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_EQ(formEnabledUnderBox, 0);
    EXPECT_EQ(fieldTakesTapUnderBox, 0);
    EXPECT_EQ(underBox, "A1");
    // The 7 follows the A1 directly, so the text typed under the box was lost and not kept back
    // for the form. The form has also regained the focus without a new tap.
    EXPECT_EQ(afterBox, "A17");
    // One Enter reached the form: the one that showed the notice.
    EXPECT_EQ(mode.keyUps, (std::vector<std::pair<int, int>>{{kTestEdit, VK_RETURN}}));
    int boxes = 0;
    for (const DisplayEvent& e : HeadlessEvents())
        if (e.kind == DISPLAY_EVENT_BOX_ENDED) {
            ++boxes;
            // The box has a Cancel button too, so this shows that Enter chose OK.
            EXPECT_EQ(e.value, IDOK);
        }
    EXPECT_EQ(boxes, 1);
}

// ---------------------------------------------------------------------------
// The message-box helpers.

ViewMessageBox shownBox;
int answer;

void PlayBoxAnswer(int buttonId) {
    shownBox = ViewMessageBox{};
    answer = buttonId;
    // Static because HeadlessPlay returns before the steps are played: they wait for the box that
    // the caller opens next, when this function has already returned. They are queued ahead
    // because the box blocks until it is answered.
    static HeadlessStep steps[2];
    steps[0] = Call([](void*) { HeadlessBox(&shownBox); });
    steps[1] = Step(HEADLESS_STEP_ANSWER, buttonId);
    HeadlessPlay(steps, 2);
}

class NoticeAnswers : public FormTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoticeAnswers, ShowNoticeIsAlwaysZero) {
    PlayBoxAnswer(GetParam());
    // The result is the same for OK and Cancel, which lets a caller write return ShowNotice(...)
    // as a refusal without looking at the button.
    EXPECT_EQ(ShowNotice("Pack not booked"), 0);
    EXPECT_EQ(shownBox.caption, u"Norvane Barcode Application");
    EXPECT_EQ(shownBox.text, u"Pack not booked");
    EXPECT_EQ(shownBox.style, (UINT)MB_OKCANCEL);
    EXPECT_EQ(shownBox.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(HeadlessStepsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, NoticeAnswers, ::testing::Values(IDOK, IDCANCEL));

TEST_F(FormTest, NoticeOfTooLongATextIsCut) {
    PlayBoxAnswer(IDOK);
    EXPECT_EQ(ShowNotice(Digits(300).c_str()), 0);
    EXPECT_EQ(shownBox.text.size(), 255u);
}

struct AskCase {
    int defaultAnswer;
    UINT style;
    int defaultButton;
    int answer;
};

void PrintTo(const AskCase& c, std::ostream* os) {
    *os << "default " << c.defaultAnswer;
}

class AskUserStyles : public FormTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskUserStyles, DefaultButtonFollowsTheDefaultAnswer) {
    const AskCase& c = GetParam();
    PlayBoxAnswer(c.answer);
    // The button pressed comes back unchanged. In each case it differs from the default button or
    // the default answer, so returning the default by mistake would be noticed in at least three
    // of the four.
    EXPECT_EQ(AskUser("Add the pack to the report?", c.defaultAnswer), c.answer);
    EXPECT_EQ(shownBox.caption, u"Norvane Barcode Application");
    EXPECT_EQ(shownBox.text, u"Add the pack to the report?");
    EXPECT_EQ(shownBox.style, c.style);
    EXPECT_EQ(shownBox.defaultButton, c.defaultButton);
    EXPECT_EQ(shownBox.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
}

// 579 is 67 + 512 and 323 is 67 + 256; in Win32 these added bits make the third or the second
// button the default, and without them it is the first, Yes. A default answer of 0 names no button
// and is treated like No.
INSTANTIATE_TEST_SUITE_P(Defaults, AskUserStyles,
                         ::testing::Values(AskCase{IDCANCEL, 579, IDCANCEL, IDNO},
                                           AskCase{IDYES, 67, IDYES, IDCANCEL},
                                           AskCase{IDNO, 323, IDNO, IDYES},
                                           AskCase{0, 323, IDNO, IDNO}));

} // namespace

// ---------------------------------------------------------------------------
// The form's events, as a listener (the journal) installed through
// SetFormEvents hears them: in order, with the typed entry's field text and
// key, and nothing once the listener is removed.

std::vector<std::string> heard;

// The functions stand in the order of the callbacks in FormEvents. A question mark after
// "starting" or "ready" would show that the listener was given another form than the one the test
// runs.
const FormEvents kRecorder = {
    [](ScanForm* form) { heard.push_back(form == mode.form ? "starting" : "starting ?"); },
    [](ScanForm* form) { heard.push_back(form == mode.form ? "ready" : "ready ?"); },
    [] { heard.push_back("ended"); },
    [](const char* text, const char* key) {
        heard.push_back(std::string("typed ") + text + " | " + key);
    },
    [] { heard.push_back("typed end"); },
    [](bool question, const char* text, int answer) {
        heard.push_back(std::string(question ? "question " : "notice ") + text + " " +
                        std::to_string(answer));
    },
};

TEST_F(FormTest, EventsReachTheInstalledListenerInOrder) {
    heard.clear();
    SetFormEvents(&kRecorder);
    mode.init = [](ScanForm* form) {
        static const int ids[] = {kTestEdit, -1};
        ShowNotice("files read");
        return SubclassFields(form, ids);
    };
    mode.steps = {Step(HEADLESS_STEP_ANSWER, IDOK),
                  Step(HEADLESS_STEP_TAP, kTestEdit),
                  Step(HEADLESS_STEP_TYPE, 0, u"A7"),
                  Step(HEADLESS_STEP_KEY, VK_RETURN),
                  Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    // Removed before the checks, so the recorder does not stay installed for the second run or for
    // later tests.
    SetFormEvents(nullptr);
    // The notice comes between "starting" and "ready" because the init handler shows it. Its 1 is
    // IDOK, and 401 is the id of the field in which Enter was pressed, with the field's text at
    // that moment.
    EXPECT_EQ(heard, (std::vector<std::string>{"starting", "notice files read 1", "ready",
                                                "typed A7 | 401 enter", "typed end", "ended"}));
    heard.clear();
    // The init handler is still set and shows its notice again, so the box has to be answered
    // before the form can be closed.
    mode.steps = {Step(HEADLESS_STEP_ANSWER, IDOK), Step(HEADLESS_STEP_CAPTION_CLOSE)};
    RunTestForm(kTestForm);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(HeadlessFailedSteps().empty());
}
