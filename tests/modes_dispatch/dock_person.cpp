// A person at the dock, and the device they work on. See dock_person.h.
#include "dock_person.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "display/headless.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace {

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Keeps one byte per UTF-16 unit: units up to 255 keep their value as a byte, and anything above
// becomes '?', so the result has as many characters as the input.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
    return out;
}

// The scanner's notifications reach the link through the main window, as in
// the shell's window procedure.
LRESULT DockMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= SCANNER_MESSAGE_READ && message <= SCANNER_MESSAGE_LAST) {
        HandleScannerMessage(&appContext, message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The signals of a run, told apart by the state of indicator 2 when the
// good-read came: 1 after an accepted scan, 0 after a refused one.
std::vector<std::string> Outcomes(const std::vector<DisplayEvent>& events, int indicator2) {
    std::vector<std::string> outcomes;
    for (const DisplayEvent& event : events) {
        if (event.kind == DISPLAY_EVENT_BOX_SHOWN)
            outcomes.push_back("box " + Narrow(event.detail));
        if (event.kind == DISPLAY_EVENT_INDICATOR && event.number == 2) indicator2 = event.value;
        if (event.kind == DISPLAY_EVENT_GOOD_READ)
            outcomes.push_back(indicator2 ? "accept" : "refuse");
    }
    return outcomes;
}

} // namespace

// The main window is made before the link is loaded, because DockMainProc is what passes the
// scanner's messages on. A failed ASSERT leaves only this function; the caller carries on.
void DockDeviceOpen() {
    HeadlessReset();
    appContext.instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DockMainProc;
    windowClass.hInstance = appContext.instance;
    windowClass.lpszClassName = u"DockMain";
    RegisterClassW(&windowClass);
    appContext.mainWindow = CreateWindowExW(0, u"DockMain", u"Dock", WS_VISIBLE, 0, 0, 240, 320,
                                            nullptr, nullptr, appContext.instance, nullptr);
    ASSERT_NE(appContext.mainWindow, nullptr);
    ASSERT_EQ(LoadScannerLink(&appContext), 1);
    ASSERT_EQ(appContext.driverKind, 1) << "the driver stand-in is not beside the test";
}

// Undoes DockDeviceOpen in reverse: the link goes while its window still exists.
void DockDeviceClose() {
    UnloadScannerLink(&appContext);
    DestroyWindow(appContext.mainWindow);
    appContext.mainWindow = nullptr;
}

std::string DockFieldText(int controlId) {
    std::u16string text;
    HeadlessControlText(controlId, &text);
    return Narrow(text);
}

// Like the other step methods, this only queues the input; nothing happens until Run. Values are
// captured by copy because the step outlives the call.
DockPerson& DockPerson::Tap(int controlId) {
    steps_.push_back([controlId] { return HeadlessTap(controlId); });
    return *this;
}

DockPerson& DockPerson::Type(const std::string& text) {
    std::u16string wide = Wide(text);
    steps_.push_back([wide] { return HeadlessType(wide.c_str()); });
    return *this;
}

DockPerson& DockPerson::Press(int virtualKey) {
    steps_.push_back([virtualKey] { return HeadlessPress(virtualKey); });
    return *this;
}

DockPerson& DockPerson::Scan(const std::string& text) {
    steps_.push_back(
        [text] { return InputScanTrigger(text.data(), static_cast<int>(text.size())); });
    return *this;
}

// Queues two steps, so it takes up two numbers in Misplayed. The check is played on the idle call
// after the scan.
DockPerson& DockPerson::ScanBehindTheBox(const std::string& text) {
    Scan(text);
    return Look([] {
        ViewMessageBox box;
        EXPECT_TRUE(HeadlessBox(&box)) << "the box stays open";
    });
}

DockPerson& DockPerson::Answer(int buttonId) {
    steps_.push_back([buttonId] { return HeadlessAnswer(buttonId); });
    return *this;
}

DockPerson& DockPerson::Look(std::function<void()> look) {
    // Returns 1 whatever look finds, so a look never counts as misplayed; its failures come from
    // the expectations inside it.
    steps_.push_back([look] {
        look();
        return 1;
    });
    return *this;
}

DockPerson& DockPerson::CaptionClose() {
    steps_.push_back([] { return HeadlessCaptionClose(); });
    return *this;
}

// After the last step the person closes what is open. The display is never
// told that there is no more input: it would then close the main window too.
int DockPerson::Idle(void* user) {
    DockPerson* person = static_cast<DockPerson*>(user);
    if (person->next_ >= person->steps_.size()) {
        ViewMessageBox box;
        // The box is dealt with before the dialog, and each idle call closes one thing.
        if (HeadlessBox(&box)) return HeadlessAnswer(IDCANCEL) ? HEADLESS_ACTED : HEADLESS_DONE;
        if (HeadlessDialog()) return HeadlessCaptionClose() ? HEADLESS_ACTED : HEADLESS_DONE;
        ADD_FAILURE() << "the program waits for input with nothing open";
        return HEADLESS_DONE;
    }
    // next_ moves on before the step runs, so if the step's input leads to another idle call
    // inside it, that call plays the following step and not this one again.
    size_t index = person->next_++;
    if (!person->steps_[index]()) person->misplayed_.push_back(static_cast<int>(index) + 1);
    return HEADLESS_ACTED;
}

std::vector<std::string> DockPerson::Run(int (*start)()) {
    HeadlessReset();
    // Read before start, since the run itself can change the state.
    int indicator2 = appContext.indicator2State;
    // The steps are kept, so a second Run plays them again from the first.
    next_ = 0;
    misplayed_.clear();
    HeadlessSetIdleHook(Idle, this);
    start();
    // The hook holds a pointer to this object, so it is removed before the person can go out of
    // scope.
    HeadlessSetIdleHook(nullptr, nullptr);
    EXPECT_EQ(next_, steps_.size()) << "the form closed before every step was played";
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(misplayed_.empty()) << "a step did not apply, first: " << misplayed_.front();
    return Outcomes(HeadlessEvents(), indicator2);
}
