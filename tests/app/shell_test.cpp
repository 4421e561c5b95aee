// The shell in process: start-up with the program's resources, the command
// bands the display draws, the main window's message handling and the About
// box, driven through the headless display.
#include "app/scanner_link.h"
#include "app/shell.h"
#include "forms/scanform.h"
#include "display/headless.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The main window lives from the first shell test to the end of the run.
class ShellEnvironment : public ::testing::Environment {
  public:
    // Runs once after the last test of the run. The window may still be null here, for example
    // when a filter left out every shell test.
    void TearDown() override {
        if (appContext.mainWindow) DestroyWindow(appContext.mainWindow);
    }
};
::testing::Environment* const shellEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

class ShellTest : public ::testing::Test {
  protected:
    // Once per process: every fixture derived from this one shares the window.
    static void SetUpTestSuite() {
        // The pointer is the once-only flag: AboutResultTest inherits this function, so googletest
        // calls it again for that suite, which then keeps the window already made.
        if (appContext.mainWindow) return;
        HeadlessReset();
        ASSERT_EQ(InitInstance(GetModuleHandleW(nullptr), SW_SHOW), 1);
    }
    // A fatal failure here keeps the test body from running, so the bodies use mainWindow without
    // checking it.
    void SetUp() override { ASSERT_NE(appContext.mainWindow, nullptr); }
    static int DialogsShown() {
        int count = 0;
        for (const DisplayEvent& event : HeadlessEvents())
            count += event.kind == DISPLAY_EVENT_DIALOG_SHOWN;
        return count;
    }
};

TEST_F(ShellTest, StartUpBuildsTheBandsWithMenuToolbarAndAdornments) {
    ScreenView view;
    ViewCapture(&view);
    EXPECT_EQ(view.bands.window, appContext.commandBands);
    EXPECT_TRUE(view.bands.visible);
    ASSERT_EQ(view.bands.bands.size(), 2u);
    EXPECT_EQ(view.bands.bands[0].id, 107);
    EXPECT_EQ(view.bands.bands[0].style, 0x104u);
    EXPECT_EQ(view.bands.bands[0].width, 200);
    EXPECT_EQ(view.bands.bands[0].image, -1);
    EXPECT_EQ(view.bands.bands[1].id, 108);
    EXPECT_EQ(view.bands.bands[1].style, 0x81u);
    EXPECT_EQ(view.bands.bands[1].text, u"Options");
    EXPECT_EQ(view.bands.bands[1].image, 0);
    std::vector<std::u16string> titles;
    std::vector<int> commands;
    // The items of all menus go into one list in menu order, so the check below pins the order of
    // the five commands, not the menu each one belongs to.
    for (const ViewMenu& menu : view.bands.menus) {
        titles.push_back(menu.title);
        for (const ViewMenuItem& item : menu.items) commands.push_back(item.command);
    }
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Updation", u"Validation", u"Help"}));
    EXPECT_EQ(commands, (std::vector<int>{15101, 15203, 15201, 15202, 15300}));
    std::vector<int> buttons;
    for (const ViewToolButton& button : view.bands.buttons) {
        // The push comes last, so buttons.size() is the index of the current button: the first
        // must have image 0, the fourth image 3.
        EXPECT_EQ(button.image, static_cast<int>(buttons.size()));
        EXPECT_TRUE(button.enabled);
        buttons.push_back(button.command);
    }
    EXPECT_EQ(buttons, (std::vector<int>{15203, 15201, 15101, 15202}));
    EXPECT_EQ(view.bands.adornments, 0x0Bu);
    EXPECT_EQ(appContext.linkLoaded, 1); // the stand-in lies beside the test
}

TEST_F(ShellTest, UnknownCommandsGoToTheDefaultProcedure) {
    HeadlessReset();
    // Most values lie next to real commands: 15100 and 15102 around 15101, 15204 after 15203,
    // 15299 before 15300. 15301 is left out because it closes the program, and the other tests
    // share this window.
    for (int command : {1, 2, 15100, 15102, 15204, 15299, 15302, 40000}) {
        SCOPED_TRACE(command);
        LRESULT expected = DefWindowProcW(appContext.mainWindow, WM_COMMAND, command, 0);
        EXPECT_EQ(MainWindowProc(appContext.mainWindow, WM_COMMAND, command, 0), expected);
        EXPECT_TRUE(IsWindow(appContext.mainWindow));
    }
    EXPECT_EQ(DialogsShown(), 0);
}

int barDataCalls;

// Takes the driver's place and reports an empty read, so the caller gets no bytes; buffer and type
// stay untouched.
DWORD CountingGetBarData(BYTE* buffer, DWORD* length, int* type) {
    barDataCalls++;
    *length = 0;
    return 1;
}

TEST_F(ShellTest, OnlyTheReadNotificationFetchesAScan) {
    // appContext is shared by the whole run, so the bound function is put back at the end. The
    // checks between are EXPECTs, which do not leave the test before that.
    ApiGetBarDataFn bound = appContext.API_GetBarData;
    appContext.API_GetBarData = CountingGetBarData;
    barDataCalls = 0;
    EXPECT_EQ(MainWindowProc(appContext.mainWindow, SCANNER_MESSAGE_SECOND, 0, 0), 0);
    EXPECT_EQ(MainWindowProc(appContext.mainWindow, SCANNER_MESSAGE_LAST, 0, 0), 0);
    EXPECT_EQ(barDataCalls, 0);
    EXPECT_EQ(MainWindowProc(appContext.mainWindow, SCANNER_MESSAGE_READ, 0, 0), 0);
    // One fetch is two calls, length first and then bytes; the second is made even though the
    // first reported length 0.
    EXPECT_EQ(barDataCalls, 2);
    appContext.API_GetBarData = bound;
}

// One way to close the About box: the step played while it is open, and the value the dialog must
// then end with.
struct AboutCase {
    const char* name;
    HeadlessStep step;
    int result;
};

// Test names, not bytes, in the listing.
void PrintTo(const AboutCase& c, std::ostream* out) {
    *out << c.name;
}

// ShellTest is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AboutResultTest : public ShellTest, public ::testing::WithParamInterface<AboutCase> {};

TEST_P(AboutResultTest, EndsWithTheResultOfHowItWasClosed) {
    HeadlessReset();
    // The step has to be queued first, because the command below returns only after the dialog has
    // ended.
    HeadlessPlay(&GetParam().step, 1);
    EXPECT_EQ(MainWindowProc(appContext.mainWindow, WM_COMMAND, IDM_ABOUT, 0), 0);
    std::vector<int> ended;
    for (const DisplayEvent& event : HeadlessEvents()) {
        if (event.kind == DISPLAY_EVENT_DIALOG_SHOWN) {
            EXPECT_EQ(event.number, IDD_ABOUT);
            EXPECT_EQ(event.text, u"About Norvane Barcode Utilities");
        }
        if (event.kind == DISPLAY_EVENT_DIALOG_ENDED) ended.push_back(event.value);
    }
    // Comparing the whole list also proves that the dialog ended exactly once.
    EXPECT_EQ(ended, std::vector<int>{GetParam().result});
    EXPECT_TRUE(HeadlessFailedSteps().empty());
    EXPECT_EQ(appContext.currentForm, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, AboutResultTest,
    ::testing::Values(
        AboutCase{"CaptionOk", {HEADLESS_STEP_CAPTION_OK, 0, nullptr, nullptr, nullptr}, 1},
        AboutCase{"Escape", {HEADLESS_STEP_KEY, VK_ESCAPE, nullptr, nullptr, nullptr}, 2},
        AboutCase{"CloseButton", {HEADLESS_STEP_CAPTION_CLOSE, 0, nullptr, nullptr, nullptr}, 16}),
    [](const ::testing::TestParamInfo<AboutCase>& info) { return info.param.name; });

int delivered;

// Only counts. The form is already deleted when the test scans, so the pointer must not be
// followed here.
int CountScan(ScanForm* form, const char* text, int type) {
    return ++delivered;
}

// Fills the procedure argument of InitForm; the test opens no dialog with it.
INT_PTR NoDialog(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

TEST_F(ShellTest, ScanAfterTheFormWasReleasedIsDropped) {
    ScanForm* form = new ScanForm;
    InitForm(form, IDM_BINS_AFTER_STORAGE, IDD_BIN_UPDATE, NoDialog);
    // The form is still the receiver when it is released and deleted. If the release left it
    // registered, the scan below would be delivered through a dangling pointer.
    SetScanReceiver(&appContext, form, CountScan);
    ReleaseForm(form);
    delete form;
    delivered = 0;
    // The trigger only queues the notification; the scan is not fetched until the message is
    // dispatched below.
    ASSERT_EQ(InputScanTrigger("PK-1", 4), 1);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0)); // the driver's notification
    DispatchMessageW(&msg);
    EXPECT_STREQ(appContext.scanText, "PK-1"); // fetched from the driver...
    EXPECT_EQ(delivered, 0);                   // ...and given to no one
}

struct PlacementCase {
    int parentWidth, parentHeight, boxWidth, boxHeight;
    int x, y;
};

// Builds its own parent and box, so it needs neither ShellTest nor the main window.
class AboutPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(AboutPlacementTest, CentresInTheParentAndClampsAtZero) {
    const PlacementCase& c = GetParam();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"PlacementParent";
    // The result is not checked: when several cases run in one process, the later ones find the
    // class already registered.
    RegisterClassW(&windowClass);
    HWND parent = CreateWindowExW(0, u"PlacementParent", u"", WS_VISIBLE, 0, 0, c.parentWidth,
                                  c.parentHeight, nullptr, nullptr, nullptr, nullptr);
    // The box starts at 5,5, and no case expects a 5 in either coordinate, so a box that was never
    // moved fails.
    HWND box = CreateWindowExW(0, u"PlacementParent", u"", WS_POPUP | WS_VISIBLE, 5, 5, c.boxWidth,
                               c.boxHeight, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(AboutDialogProc(box, WM_INITDIALOG, 0, 0), 1);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(box, &rect));
    EXPECT_EQ(rect.left, c.x);
    EXPECT_EQ(rect.top, c.y);
    EXPECT_EQ(rect.right - rect.left, c.boxWidth); // position only
    // The box goes first, since destroying its owner would destroy it as well.
    DestroyWindow(box);
    DestroyWindow(parent);
}

// Each coordinate is half the difference in size, never below 0. 240 by 320 around 160 by 100
// gives 80/2 = 40 and 220/2 = 110; 241 by 321 gives the same, as the odd half is cut off. A parent
// 100 wide would give -30 and one 50 high -25, and both become 0.
INSTANTIATE_TEST_SUITE_P(Sizes, AboutPlacementTest,
                         ::testing::Values(PlacementCase{240, 320, 160, 100, 40, 110},
                                           PlacementCase{241, 321, 160, 100, 40, 110},
                                           PlacementCase{100, 320, 160, 100, 0, 110},
                                           PlacementCase{240, 50, 160, 100, 40, 0},
                                           PlacementCase{100, 50, 160, 100, 0, 0}));

// The procedure is called directly with a null window, so the first two messages must be declined
// without needing a dialog.
TEST(AboutDialogProcTest, OtherMessagesAreNotHandled) {
    EXPECT_EQ(AboutDialogProc(nullptr, WM_COMMAND, 1000, 0), 0);
    EXPECT_EQ(AboutDialogProc(nullptr, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(AboutDialogProc(nullptr, WM_INITDIALOG, 0, 0), 1); // no rectangle: not moved
}

} // namespace
