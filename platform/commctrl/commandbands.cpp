// Command bands and command bars: the main window's menu bar, toolbar
// buttons and caption adornments, held in the window core (CoreBands) so that
// a display draws them and turns a choice into WM_COMMAND to the main window.
//
// Layout: the bands window lies across the top of its parent's client area;
// each band takes one row of kBandRowHeight pixels, the first band starting
// row 0 and every band with RBBS_BREAK starting the next row. Each band holds
// one command bar, an internal hidden child of the bands window (so bar i is
// child i). The bands window owns its image list and destroys it with itself.
#include "commctrl.h"
#include "window/core.h"
#include "window/resources.h"
#include "windows.h"

namespace {

// One text row of the terminal display per band row.
constexpr int kBandRowHeight = kBaseUnitY;
// The size of a band record on the terminal; the program passes it.
constexpr UINT kBandRecordSize = 76;

LRESULT BandsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        HIMAGELIST images = reinterpret_cast<HIMAGELIST>(GetWindowLongW(window, GWL_USERDATA));
        if (images) ImageList_Destroy(images);
        SetWindowLongW(window, GWL_USERDATA, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// TB_ADDBUTTONSW: wParam buttons at lParam join the bands' button list.
LRESULT AddButtons(HWND bar, WPARAM count, LPARAM lParam) {
    CoreBands* bands = CoreGetBands(GetParent(bar));
    const TBBUTTON* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
    if (!bands || !buttons) return FALSE;
    for (WPARAM i = 0; i < count; i++) {
        const TBBUTTON& button = buttons[i];
        bands->buttons.push_back(
            {button.iBitmap, button.idCommand, (button.fsState & TBSTATE_ENABLED) != 0});
    }
    CoreInvalidateScreen();
    return TRUE;
}

LRESULT BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TB_ADDBUTTONSW) return AddButtons(window, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The bands window that holds bar, or null.
CoreBands* BandsOfBar(HWND bar) {
    return CoreGetBands(GetParent(bar));
}

ViewBand BandOf(const REBARBANDINFOW& info) {
    ViewBand band;
    band.id = (info.fMask & RBBIM_ID) ? static_cast<int>(info.wID) : 0;
    band.style = (info.fMask & RBBIM_STYLE) ? info.fStyle : 0;
    if ((info.fMask & RBBIM_TEXT) && info.lpText) band.text = info.lpText;
    band.image = (info.fMask & RBBIM_IMAGE) ? info.iImage : -1;
    band.width = (info.fMask & RBBIM_SIZE) ? static_cast<int>(info.cx) : 0;
    return band;
}

// Gives every band's bar its row and the bands window its height.
void LayOut(HWND bandsWindow, CoreBands* bands) {
    RECT parent;
    GetClientRect(GetParent(bandsWindow), &parent);
    int width = parent.right - parent.left;
    CoreWindow* window = CoreFind(bandsWindow);
    int row = 0;
    for (size_t i = 0; i < bands->bands.size() && i < window->children.size(); i++) {
        if (i > 0 && (bands->bands[i].style & RBBS_BREAK)) row++;
        SetWindowPos(window->children[i], nullptr, 0, row * kBandRowHeight, width, kBandRowHeight,
                     SWP_NOZORDER);
    }
    SetWindowPos(bandsWindow, nullptr, 0, 0, width, (row + 1) * kBandRowHeight, SWP_NOZORDER);
}

} // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

HWND CommandBands_Create(HINSTANCE instance, HWND parent, UINT id, DWORD styles,
                         HIMAGELIST images) {
    RECT rect;
    if (!GetClientRect(parent, &rect)) return nullptr;
    rect.bottom = rect.top + kBandRowHeight;
    HWND bands =
        CoreCreateChild(parent, VIEW_BANDS, static_cast<int>(id), styles, &rect, BandsProc);
    if (bands) SetWindowLongW(bands, GWL_USERDATA, reinterpret_cast<LONG_PTR>(images));
    return bands;
}

BOOL CommandBands_AddBands(HWND bandsWindow, HINSTANCE instance, UINT count, LPREBARBANDINFO info) {
    CoreBands* bands = CoreGetBands(bandsWindow);
    if (!bands || !info || count == 0) return FALSE;
    for (UINT i = 0; i < count; i++) {
        UINT size = info[i].cbSize;
        if (size != kBandRecordSize && size != sizeof(REBARBANDINFOW)) return FALSE;
    }
    for (UINT i = 0; i < count; i++) {
        ViewBand band = BandOf(info[i]);
        if (!CoreCreateChild(bandsWindow, VIEW_OTHER, band.id, 0, nullptr, BarProc)) return FALSE;
        bands->bands.push_back(band);
    }
    LayOut(bandsWindow, bands);
    CoreInvalidateScreen();
    return TRUE;
}

HWND CommandBands_GetCommandBar(HWND bandsWindow, UINT index) {
    CoreWindow* window = CoreFind(bandsWindow);
    if (!window || !window->bands || index >= window->children.size()) return nullptr;
    return window->children[index];
}

BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button) {
    CoreBands* bands = BandsOfBar(bar);
    const std::vector<ViewMenu>* menus =
        ResourceMenuBar(LoadMenuW(instance, MAKEINTRESOURCEW(menuId)));
    if (!bands || !menus) return FALSE;
    bands->menus = *menus;
    CoreInvalidateScreen();
    return TRUE;
}

// The images are not drawn; the bitmap only has to exist. Result: the index
// of the first image added (bitmaps add up in the order given), or -1.
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int images, int cx, int cy) {
    if (!BandsOfBar(bar) || !FindResourceW(instance, MAKEINTRESOURCEW(bitmapId), RT_BITMAP))
        return -1;
    LONG_PTR first = GetWindowLongW(bar, GWL_USERDATA);
    SetWindowLongW(bar, GWL_USERDATA, first + images);
    return static_cast<int>(first);
}

BOOL CommandBands_AddAdornments(HWND bandsWindow, HINSTANCE instance, DWORD flags,
                                LPREBARBANDINFO info) {
    CoreBands* bands = CoreGetBands(bandsWindow);
    if (!bands) return FALSE;
    bands->adornments = flags;
    CoreInvalidateScreen();
    return TRUE;
}

// Shows or hides the command bands (or a single bar).
BOOL CommandBar_Show(HWND window, BOOL show) {
    CoreWindow* target = CoreFind(window);
    if (!target) return FALSE;
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    if (target->bands) target->bands->shown = show ? 1 : 0;
    CoreInvalidateScreen();
    return TRUE;
}
