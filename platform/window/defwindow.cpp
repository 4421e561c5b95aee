// DefWindowProcW: the default handling every window procedure ends with.
//
// Promises: WM_CLOSE destroys the window; WM_SETTEXT / WM_GETTEXT keep the
// window's text (WM_GETTEXT copies at most wParam - 1 characters and the
// terminator and returns the number copied); WM_SETFONT / WM_GETFONT keep
// its font. Everything else gives 0.
#include "window/core.h"

#include <algorithm>
#include <cstring>

namespace {

LRESULT CopyText(const std::u16string& text, WPARAM capacity, LPARAM out) {
    WCHAR* buffer = reinterpret_cast<WCHAR*>(out);
    if (buffer == nullptr || capacity == 0) return 0;
    size_t count = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

} // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT:
        w->text = CoreText(reinterpret_cast<LPCWSTR>(lParam));
        CoreNotePaint(window);
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        CoreNotePaint(window);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    default:
        return 0;
    }
}
