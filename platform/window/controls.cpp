// The static and button controls.
//
// Promises: a static shows its text (or, with SS_ICON, the icon whose
// resource id its template title gave) and takes no input; a button sends
// WM_COMMAND (its id, BN_CLICKED) to its parent when clicked (BM_CLICK, a
// tap, or Space typed while it has the focus).
#include "window/core.h"

namespace {

LRESULT Click(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || (w->style & WS_DISABLED) != 0) return 0;
    SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
    return 0;
}

} // namespace

LRESULT CoreStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CoreButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR:
        return wParam == VK_SPACE ? Click(window) : 0;
    case WM_LBUTTONUP:
    case BM_CLICK:
        return Click(window);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        CoreNotePaint(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
