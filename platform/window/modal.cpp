// Modal runs shared by dialogs and message boxes: the owner is disabled
// while the window runs, the loop dispatches every message of the thread,
// and the dialog navigation follows each key down.
//
// Navigation happens after the key down has reached the focused control's
// procedure, so a subclassed field sees every key message first; then Tab
// and Shift+Tab move the focus between WS_TABSTOP controls (the key up that
// follows goes to the new focus), Enter sends WM_COMMAND with the focused
// button's id, the default push button's, or IDOK, and Escape sends
// WM_COMMAND IDCANCEL. No key closes a window by itself.
#include "window/core.h"

namespace {

int IsTabStop(HWND window) {
    CoreWindow* w = CoreFind(window);
    return w != nullptr && (w->style & WS_TABSTOP) != 0 && (w->style & WS_VISIBLE) != 0 &&
           (w->style & WS_DISABLED) == 0;
}

// The next (or previous) tab stop after the focused control, wrapping.
HWND NextTabStop(CoreWindow* modal, HWND from, int backwards) {
    const std::vector<HWND>& children = modal->children;
    int count = static_cast<int>(children.size());
    int start = -1;
    for (int i = 0; i < count; ++i)
        if (children[i] == from) start = i;
    if (start < 0) start = backwards ? count : -1;
    for (int step = 1; step <= count; ++step) {
        int i = ((start + (backwards ? -step : step)) % count + count) % count;
        if (IsTabStop(children[i])) return children[i];
    }
    return nullptr;
}

int IsButton(CoreWindow* w) {
    return w != nullptr && w->kind == VIEW_BUTTON;
}

// The command Enter gives: the focused button, the default button, IDOK.
int EnterCommand(CoreWindow* modal, HWND* control) {
    CoreWindow* focus = CoreFind(GetFocus());
    if (IsButton(focus) && focus->parent == modal->handle) {
        *control = focus->handle;
        return focus->id;
    }
    for (HWND child : modal->children) {
        CoreWindow* c = CoreFind(child);
        if (IsButton(c) && (c->style & 0x0F) == BS_DEFPUSHBUTTON) {
            *control = child;
            return c->id;
        }
    }
    *control = nullptr;
    return IDOK;
}

void SendCommand(HWND modal, int id, HWND control) {
    SendMessageW(modal, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(control));
}

void RestoreFocus(HWND before, HWND owner) {
    if (GetFocus() != nullptr && IsWindowEnabled(GetFocus())) return;
    if (IsWindow(before) && IsWindowEnabled(before))
        SetFocus(before);
    else if (IsWindow(owner) && IsWindowEnabled(owner))
        SetFocus(owner);
}

} // namespace

void CoreDialogNavigate(HWND modalWindow, const MSG* msg) {
    CoreWindow* modal = CoreFind(modalWindow);
    if (modal == nullptr || modal->modal == nullptr || modal->modal->ended) return;
    if (msg->message != WM_KEYDOWN || !CoreIsInside(msg->hwnd, modalWindow)) return;
    HWND control = nullptr;
    switch (msg->wParam) {
    case VK_TAB: {
        HWND next = NextTabStop(modal, GetFocus(), CoreShiftDown());
        if (next != nullptr) SetFocus(next);
        break;
    }
    case VK_RETURN: {
        int id = EnterCommand(modal, &control);
        SendCommand(modalWindow, id, control);
        break;
    }
    case VK_ESCAPE:
        SendCommand(modalWindow, IDCANCEL, nullptr);
        break;
    default:
        break;
    }
}

int CoreEndModal(HWND window, INT_PTR result) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || w->modal == nullptr) return 0;
    if (!w->modal->ended) w->modal->result = result;
    w->modal->ended = 1;
    w->style &= ~WS_VISIBLE;
    CoreInvalidateScreen();
    return 1;
}

void CoreModalBegin(HWND window, HWND owner) {
    CoreWindow* w = CoreFind(window);
    w->modal->owner = owner;
    w->modal->focusBefore = GetFocus();
    w->modal->ownerWasEnabled = IsWindowEnabled(owner);
    if (w->modal->ownerWasEnabled) EnableWindow(owner, FALSE);
}

INT_PTR CoreRunModal(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || w->modal == nullptr) return -1;
    CoreModal run = *w->modal; // the owner and focus, kept should the window go
    MSG msg;
    while ((w = CoreFind(window)) != nullptr && !w->modal->ended) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop ends too
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        CoreDialogNavigate(window, &msg);
    }
    // A window destroyed from outside ended without a result.
    INT_PTR result = w != nullptr && w->modal->ended ? w->modal->result : -1;
    if (run.ownerWasEnabled && IsWindow(run.owner)) EnableWindow(run.owner, TRUE);
    DestroyWindow(window);
    RestoreFocus(run.focusBefore, run.owner);
    return result;
}
