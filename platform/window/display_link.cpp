// The core's side of the display interface: which display is active, and
// passing events and scanner feedback on to it.
//
// Promises: there is always an active display (the headless one until
// another is set); DisplaySetActive closes the display it replaces.
#include "display/headless.h"
#include "window/core.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

Display* active;
std::atomic<int> scansHeld{0};
std::atomic<int> scansRefused{0};
std::atomic<int> scannerLost{0};

// The refused scans the program has not taken yet, and where it hears of
// them. A display refuses from the program's thread, the host from the
// scanner's reader thread too.
struct RefusedScan {
    std::u16string text;
    int reason;
};
std::mutex refusedLock;
std::deque<RefusedScan> refusedScans;
HWND refusalWindow = nullptr;
UINT refusalMessage = 0;
// More than an operator can scan while the program is held up; beyond it
// the oldest are dropped (the refusal itself was signalled or is still due).
const size_t kRefusedScansKept = 64;

} // namespace

Display* DisplayActive(void) {
    if (active == nullptr) {
        active = HeadlessDisplay();
        active->open(active);
    }
    return active;
}

int DisplaySetActive(Display* display) {
    Display* before = DisplayActive();
    if (display == before) return 1;
    if (before->close != nullptr) before->close(before);
    active = nullptr;
    scansHeld = 0;
    scansRefused = 0;
    scannerLost = 0;
    // A display that cannot say its size or wait for input cannot serve.
    int usable = display != nullptr && display->open != nullptr && display->screenSize != nullptr &&
                 display->wait != nullptr;
    if (usable && display->open(display)) {
        active = display;
        CoreInvalidateScreen();
        return 1;
    }
    DisplayActive();
    CoreInvalidateScreen();
    return display == nullptr;
}

void DisplayNotify(const DisplayEvent* event) {
    Display* display = DisplayActive();
    if (display->event != nullptr) display->event(display, event);
}

void DisplayIndicator(int number, int state, const WCHAR* text) {
    DisplayEvent event = {DISPLAY_EVENT_INDICATOR, number, state, std::u16string(), CoreText(text)};
    DisplayNotify(&event);
}

void DisplayVibrator(int value) {
    DisplayEvent event = {DISPLAY_EVENT_VIBRATOR, 0, value, std::u16string(), std::u16string()};
    DisplayNotify(&event);
}

void DisplayGoodRead(void) {
    DisplayEvent event = {DISPLAY_EVENT_GOOD_READ, 0, 0, std::u16string(), std::u16string()};
    DisplayNotify(&event);
}

void DisplayHoldScans(int hold) {
    scansHeld = hold ? 1 : 0;
}

int DisplayRefuseHeldScan(void) {
    if (!scansHeld) return 0;
    ++scansRefused;
    DisplayScanRefused(std::u16string(), REFUSED_SCAN_TOO_SMALL);
    return 1;
}

int DisplayScanRefused(const std::u16string& text, int reason) {
    HWND window;
    UINT message;
    {
        std::lock_guard<std::mutex> hold(refusedLock);
        if (refusalWindow == nullptr) return 0;
        if (refusedScans.size() >= kRefusedScansKept) refusedScans.pop_front();
        refusedScans.push_back({text, reason});
        window = refusalWindow;
        message = refusalMessage;
    }
    PostMessageW(window, message, 0, 0);
    return 1;
}

int DisplayRefusalsHeard(void) {
    std::lock_guard<std::mutex> hold(refusedLock);
    return refusalWindow != nullptr;
}

BOOL RegisterRefusedScans(HWND window, UINT message) {
    std::lock_guard<std::mutex> hold(refusedLock);
    refusalWindow = window;
    refusalMessage = message;
    if (window == nullptr) refusedScans.clear();
    return TRUE;
}

int TakeRefusedScan(LPWSTR text, int size) {
    if (text != nullptr && size > 0) text[0] = 0;
    std::lock_guard<std::mutex> hold(refusedLock);
    if (refusedScans.empty()) return 0;
    RefusedScan scan = refusedScans.front();
    refusedScans.pop_front();
    if (text != nullptr && size > 0) {
        size_t length = scan.text.size() < static_cast<size_t>(size - 1) ? scan.text.size()
                                                                         : static_cast<size_t>(size - 1);
        for (size_t i = 0; i < length; i++) text[i] = static_cast<WCHAR>(scan.text[i]);
        text[length] = 0;
    }
    return scan.reason;
}

int DisplayTakeRefusedScans(void) {
    return scansRefused.exchange(0);
}

void DisplayScannerState(int available) {
    if (scannerLost.exchange(available ? 0 : 1) == (available ? 0 : 1)) return;
    PostMessageW(nullptr, WM_NULL, 0, 0);
}

int DisplayScannerLost(void) {
    return scannerLost.load();
}
