// The display's input into the core (the Input* functions of display.h) and
// its queue, which GetMessageW empties after the posted messages.
//
// Promises: inputs are taken in the order they were fed; a key message goes
// to the window that has the focus when it is taken, not when it was fed,
// so that the WM_KEYUP of a Tab reaches the field the Tab moved to. An input
// aimed at a window (a tap, a caption button, a box button) is checked when
// fed and dropped when taken if its window has gone in between.
#include "window/core.h"

#include <deque>

namespace {

enum InputKind {
    INPUT_KEY_MESSAGE, // message, wParam (key or character), shift; to the focus
    INPUT_FOCUS,       // target takes the focus
    INPUT_MESSAGE,     // message and wParam to target
};

struct InputEvent {
    int kind;
    HWND target;
    UINT message;
    WPARAM wParam;
    int shift;
};

std::deque<InputEvent> inputs;
int shiftDown;
ScanTriggerHook scanHook;

void QueueKeyMessage(UINT message, WPARAM key, int shift) {
    inputs.push_back({INPUT_KEY_MESSAGE, nullptr, message, key, shift});
}

// The character a key press types, 0 for keys without one.
WCHAR KeyCharacter(int key, int shift) {
    if (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_SPACE)
        return static_cast<WCHAR>(key);
    if (key >= 'A' && key <= 'Z') return static_cast<WCHAR>(shift ? key : key + 32);
    if (key >= '0' && key <= '9') return static_cast<WCHAR>(key);
    return 0;
}

// The key of a typed character: letters and digits have their own, the rest
// none (0), which no handler of the program looks at.
int CharacterKey(WCHAR c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ') return c;
    return 0;
}

CoreWindow* ActiveControl(int controlId) {
    CoreWindow* active = CoreFind(CoreActiveWindow());
    if (active == nullptr) return nullptr;
    CoreWindow* c = CoreFind(GetDlgItem(active->handle, controlId));
    if (c == nullptr || (c->style & WS_DISABLED) != 0 || (c->style & WS_VISIBLE) == 0)
        return nullptr;
    return c;
}

int TakeKey(const InputEvent& e, MSG* msg) {
    HWND target = GetFocus();
    if (target == nullptr) target = CoreActiveWindow();
    if (target == nullptr) return 0;
    shiftDown = e.shift;
    *msg = {target, e.message, e.wParam, 1, 0, {0, 0}};
    return 1;
}

// Closes a modal window as a person would who has nothing more to do: the
// close button first, then the box's default answer or the dialog's cancel.
void CloseModal(HWND window) {
    SendMessageW(window, WM_CLOSE, 0, 0);
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || w->modal->ended) return;
    if (w->kind == VIEW_MESSAGE_BOX)
        CoreEndModal(window, w->modal->boxDefault);
    else
        EndDialog(window, IDCANCEL);
}

} // namespace

int CoreShiftDown(void) {
    return shiftDown;
}

void CoreDiscardInput(void) {
    inputs.clear();
    shiftDown = 0;
}

int CoreTakeInput(MSG* msg) {
    while (!inputs.empty()) {
        InputEvent e = inputs.front();
        inputs.pop_front();
        if (e.kind == INPUT_KEY_MESSAGE) {
            if (TakeKey(e, msg)) return 1;
        } else if (e.kind == INPUT_FOCUS) {
            if (IsWindow(e.target) && IsWindowEnabled(e.target)) SetFocus(e.target);
        } else if (IsWindow(e.target)) {
            *msg = {e.target, e.message, e.wParam, 0, 0, {0, 0}};
            return 1;
        }
    }
    return 0;
}

void CoreNoMoreInput(void) {
    HWND active = CoreActiveWindow();
    CoreWindow* w = CoreFind(active);
    if (w != nullptr && w->modal != nullptr && !w->modal->ended) {
        CloseModal(active);
        return;
    }
    HWND main = CoreMainWindow();
    if (main != nullptr) {
        SendMessageW(main, WM_CLOSE, 0, 0);
        if (IsWindow(main)) DestroyWindow(main);
        return;
    }
    PostQuitMessage(0);
}

int InputKey(int virtualKey, int shift) {
    if (CoreActiveWindow() == nullptr || virtualKey <= 0 || virtualKey > 0xFE) return 0;
    QueueKeyMessage(WM_KEYDOWN, static_cast<WPARAM>(virtualKey), shift != 0);
    WCHAR c = KeyCharacter(virtualKey, shift);
    if (c != 0) QueueKeyMessage(WM_CHAR, c, shift != 0);
    QueueKeyMessage(WM_KEYUP, static_cast<WPARAM>(virtualKey), shift != 0);
    return 1;
}

int InputChar(WCHAR character) {
    if (CoreActiveWindow() == nullptr || character == 0) return 0;
    int key = CharacterKey(character);
    int shift = character >= u'A' && character <= u'Z';
    QueueKeyMessage(WM_KEYDOWN, static_cast<WPARAM>(key), shift);
    QueueKeyMessage(WM_CHAR, character, shift);
    QueueKeyMessage(WM_KEYUP, static_cast<WPARAM>(key), shift);
    return 1;
}

int InputText(const WCHAR* text) {
    if (text == nullptr || CoreActiveWindow() == nullptr) return 0;
    for (; *text != 0; ++text) InputChar(*text);
    return 1;
}

int InputCommand(int command) {
    HWND main = CoreMainWindow();
    if (main == nullptr || !IsWindowEnabled(main)) return 0;
    inputs.push_back({INPUT_MESSAGE, main, WM_COMMAND, static_cast<WPARAM>(LOWORD(command)), 0});
    return 1;
}

int InputFocus(int controlId) {
    CoreWindow* c = ActiveControl(controlId);
    if (c == nullptr) return 0;
    inputs.push_back({INPUT_FOCUS, c->handle, 0, 0, 0});
    return 1;
}

int InputCaptionOk(void) {
    CoreWindow* active = CoreFind(CoreActiveWindow());
    if (active == nullptr || !CoreHasCaption(active) || (active->exStyle & WS_EX_CAPTIONOKBTN) == 0)
        return 0;
    inputs.push_back({INPUT_MESSAGE, active->handle, WM_COMMAND, IDOK, 0});
    return 1;
}

int InputCaptionClose(void) {
    CoreWindow* active = CoreFind(CoreActiveWindow());
    if (active == nullptr) return 0;
    inputs.push_back({INPUT_MESSAGE, active->handle, WM_CLOSE, 0, 0});
    return 1;
}

int InputBoxButton(int buttonId) {
    HWND box = CoreInnermostModal(VIEW_MESSAGE_BOX);
    if (box == nullptr || box != CoreActiveWindow() || GetDlgItem(box, buttonId) == nullptr)
        return 0;
    inputs.push_back({INPUT_MESSAGE, box, WM_COMMAND, static_cast<WPARAM>(buttonId), 0});
    return 1;
}

void InputSetScanTriggerHook(ScanTriggerHook hook) {
    scanHook = hook;
}

int InputScanTrigger(const char* data, int length) {
    return scanHook != nullptr ? scanHook(data, length) : 0;
}
