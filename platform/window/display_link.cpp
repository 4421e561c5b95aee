// The core's side of the display interface: which display is active, and
// passing events and scanner feedback on to it.
//
// Promises: there is always an active display (the headless one until
// another is set); DisplaySetActive closes the display it replaces.
#include "display/headless.h"
#include "window/core.h"

#include <atomic>

namespace {

Display* active;
std::atomic<int> scansHeld{0};
std::atomic<int> scansRefused{0};
std::atomic<int> scannerLost{0};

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
    return 1;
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
