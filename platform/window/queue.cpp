// The message queue and the loop primitives: PostMessageW (safe from any
// thread), GetMessageW, TranslateMessage, DispatchMessageW, SendMessageW,
// PostQuitMessage.
//
// GetMessageW takes, in this order: posted messages, the quit request, the
// queued input of the display (keys, taps, commands), WM_PAINT for windows
// that were invalidated. With nothing to take it lets the display draw (if
// the screen changed) and then waits in the display together with the wake
// descriptor, an eventfd that PostMessageW writes; no busy polling.
//
// The program filters no messages: GetMessageW's window and range filters
// are not applied.
//
// TranslateMessage produces nothing: the input path already queues WM_CHAR
// between a key's WM_KEYDOWN and WM_KEYUP (display.h), so that a terminal,
// which reports presses only, and a script give the same messages.
#include "window/core.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Never destroyed: the driver's reader thread posts until the exit teardown
// unloads the driver, which runs after the static destructors of the files
// initialised after it (this one among them). std::mutex has no destructor.
std::mutex queueLock;
std::deque<MSG>& posted = *new std::deque<MSG>; // under queueLock
int wakeFd = -1;        // created once, before any thread can post
std::once_flag wakeOnce;

int quitPending;
int quitCode;

void CreateWakeFd() {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void DrainWakeFd() {
    uint64_t count = 0;
    while (read(CoreWakeFd(), &count, sizeof count) == sizeof count) {
    }
}

int TakePosted(MSG* msg) {
    std::lock_guard<std::mutex> hold(queueLock);
    if (posted.empty()) return 0;
    *msg = posted.front();
    posted.pop_front();
    return 1;
}

// One WM_PAINT for the first window (depth first) that needs painting.
int TakePaint(HWND window, MSG* msg) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    if (w->needsPaint && (w->style & WS_VISIBLE) != 0) {
        w->needsPaint = 0; // taken once: a procedure that does not paint cannot loop
        *msg = {window, WM_PAINT, 0, 0, 0, {0, 0}};
        return 1;
    }
    for (HWND child : w->children)
        if (TakePaint(child, msg)) return 1;
    return 0;
}

int TakePaintAny(MSG* msg) {
    std::vector<HWND> windows = CoreTopLevel();
    for (HWND window : windows)
        if (TakePaint(window, msg)) return 1;
    return 0;
}

void WaitInDisplay() {
    Display* display = DisplayActive();
    if (CoreTakeScreenChanged() && display->draw != nullptr) {
        CoreBeforeDraw();
        display->draw(display);
    }
    int result = display->wait(display, CoreWakeFd());
    DrainWakeFd();
    if (result <= DISPLAY_WAIT_NO_MORE) CoreNoMoreInput();
}

} // namespace

int CoreWakeFd(void) {
    std::call_once(wakeOnce, CreateWakeFd);
    return wakeFd;
}

void CoreNotePaint(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w != nullptr) w->needsPaint = 1;
    CoreInvalidateScreen();
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int fd = CoreWakeFd();
    {
        std::lock_guard<std::mutex> hold(queueLock);
        posted.push_back({window, message, wParam, lParam, 0, {0, 0}});
    }
    uint64_t one = 1;
    ssize_t written;
    do {
        written = write(fd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitPending = 1;
    quitCode = exitCode;
}

void CoreDiscardQuit(void) {
    quitPending = 0;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) return -1;
    for (int waited = 0;; waited = 1) {
        if (TakePosted(msg)) {
            if (msg->hwnd == nullptr || IsWindow(msg->hwnd)) return msg->message != WM_QUIT;
            waited = 0;
            continue; // its window is gone
        }
        if (quitPending) {
            quitPending = 0;
            *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, 0, {0, 0}};
            return FALSE;
        }
        if (CoreTakeInput(msg) || TakePaintAny(msg)) return TRUE;
        if (waited) {
            // The wait may have changed what the loop waits for (a modal
            // window ended while the display had no more input): the caller
            // looks again before this waits again.
            *msg = {nullptr, WM_NULL, 0, 0, 0, {0, 0}};
            return TRUE;
        }
        WaitInDisplay();
    }
}

BOOL TranslateMessage(const MSG* msg) {
    return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP);
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    return w->proc(window, message, wParam, lParam);
}
