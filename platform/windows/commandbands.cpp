// The terminal's command bands on desktop Windows: the bands window is a
// rebar, each band holds a toolbar (its command bar), and the menu bar that
// the terminal puts into a band becomes the window's own menu bar, so that
// Alt and the arrow keys reach it as on any desktop program.
//
// Promises: toolbar buttons send WM_COMMAND to the window that owns the
// bands, as the terminal's do, and show the menu item's text of their
// command as a tooltip; the adornments give the owner what a desktop window
// has (caption buttons, system menu, a sizing frame), and the bands follow
// its width; a failure leaves no half-made band behind.
// clang-format off: the real commctrl.h needs windows.h first.
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace {

// Height of a band's toolbar: a 16 x 15 image with the button's frame.
constexpr int kBarHeight = 24;
constexpr UINT_PTR kOwnerSubclass = 0x0B5;

// The bands' owner as a desktop window: the bands take its new width, and
// a toolbar button's tooltip is the text of the menu item with its command.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           UINT_PTR id, DWORD_PTR bands) {
    if (message == WM_SIZE) {
        SendMessageW(reinterpret_cast<HWND>(bands), WM_SIZE, wParam, lParam);
    } else if (message == WM_NOTIFY &&
               reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
        NMTTDISPINFOW* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        HMENU menu = GetMenu(window);
        if (menu && GetMenuStringW(menu, static_cast<UINT>(tip->hdr.idFrom), tip->szText,
                                   sizeof tip->szText / sizeof tip->szText[0], MF_BYCOMMAND) > 0)
            tip->lpszText = tip->szText;
        return 0;
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, OwnerProc, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

HWND BandsOfBar(HWND bar) {
    return GetParent(bar);
}

int BandIndexOfBar(HWND bar) {
    return static_cast<int>(
        SendMessageW(BandsOfBar(bar), RB_IDTOINDEX, static_cast<WPARAM>(GetDlgCtrlID(bar)), 0));
}

HWND MakeBar(HWND bands, HINSTANCE instance, UINT id) {
    HWND bar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER |
            CCS_NOPARENTALIGN,
        0,
        0, 0, kBarHeight, bands, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance,
        nullptr);
    if (!bar) return nullptr;
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Commands go where the terminal sends them: to the bands' owner.
    SendMessageW(bar, TB_SETPARENT, reinterpret_cast<WPARAM>(GetParent(bands)), 0);
    return bar;
}

} // namespace

HWND CommandBands_Create(HINSTANCE instance, HWND parent, UINT id, DWORD styles,
                         HIMAGELIST images) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(parent, &client);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CCS_NODIVIDER |
                  (styles & (RBS_VARHEIGHT | RBS_BANDBORDERS));
    HWND bands =
        CreateWindowExW(0, REBARCLASSNAMEW, nullptr, style, 0, 0, client.right, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
    if (!bands) return nullptr;
    REBARINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = RBIM_IMAGELIST;
    info.himl = images;
    SendMessageW(bands, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    SetWindowSubclass(parent, OwnerProc, kOwnerSubclass, reinterpret_cast<DWORD_PTR>(bands));
    return bands;
}

BOOL CommandBands_AddBands(HWND bands, HINSTANCE instance, UINT count, LPREBARBANDINFOW info) {
    if (!bands || !info || count == 0) return FALSE;
    for (UINT i = 0; i < count; i++) {
        if (info[i].cbSize != sizeof(REBARBANDINFOW)) return FALSE;
    }
    for (UINT i = 0; i < count; i++) {
        REBARBANDINFOW band = info[i];
        HWND bar = MakeBar(bands, instance, band.wID);
        if (!bar) return FALSE;
        band.fMask |= RBBIM_CHILD | RBBIM_CHILDSIZE;
        band.hwndChild = bar;
        band.cxMinChild = 0;
        band.cyMinChild = kBarHeight;
        if (!SendMessageW(bands, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(&band))) {
            DestroyWindow(bar);
            return FALSE;
        }
    }
    return TRUE;
}

HWND CommandBands_GetCommandBar(HWND bands, UINT index) {
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_CHILD;
    if (!SendMessageW(bands, RB_GETBANDINFOW, index, reinterpret_cast<LPARAM>(&band)))
        return nullptr;
    return band.hwndChild;
}

// The terminal's close adornment is the desktop window's own caption: close,
// minimise and maximise buttons, the system menu and a sizing frame. Closing
// it sends WM_CLOSE, which destroys the window as the close command does.
// The terminal's OK and help buttons have no desktop counterpart (a form's
// OK is its Enter key).
BOOL CommandBands_AddAdornments(HWND bands, HINSTANCE instance, DWORD flags,
                                LPREBARBANDINFOW info) {
    if (!bands) return FALSE;
    HWND owner = GetParent(bands);
    LONG_PTR style = GetWindowLongPtrW(owner, GWL_STYLE);
    SetWindowLongPtrW(owner, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
    SetWindowPos(owner, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

// The menu becomes the owner window's menu bar; the band that would have
// held it is hidden, being empty.
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button) {
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(menuId));
    if (!menu) return FALSE;
    HWND owner = GetParent(BandsOfBar(bar));
    if (!SetMenu(owner, menu)) {
        DestroyMenu(menu);
        return FALSE;
    }
    SendMessageW(BandsOfBar(bar), RB_SHOWBAND, static_cast<WPARAM>(BandIndexOfBar(bar)), FALSE);
    return TRUE;
}

// cx and cy 0 give the terminal's default image size, 16 x 15.
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int images, int cx, int cy) {
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(cx ? cx : 16, cy ? cy : 15));
    TBADDBITMAP bitmap = {instance, static_cast<UINT_PTR>(bitmapId)};
    return static_cast<int>(SendMessageW(bar, TB_ADDBITMAP, static_cast<WPARAM>(images),
                                         reinterpret_cast<LPARAM>(&bitmap)));
}

BOOL CommandBar_Show(HWND bar, BOOL show) {
    if (!bar) return FALSE;
    ShowWindow(bar, show ? SW_SHOWNORMAL : SW_HIDE);
    return TRUE;
}
