// The program's dialogs on the desktop (see desktop_dialog.h): the program's
// dialog procedure runs inside one of ours, which answers the labels'
// colour and fits the fonts after WM_INITDIALOG.
#include "desktop_dialog.h"

#include <cwchar>

#undef DialogBoxIndirectParamW // the real one: ours is what routes here
#include <vector>

namespace {

const wchar_t kProcProperty[] = L"OstraDialogProc";

// The procedure of the dialog being made: its first messages come before a
// property can hold it.
DLGPROC starting;
// The fonts made for the open dialogs, freed as each ends.
std::vector<std::vector<HFONT>> madeFonts;

DLGPROC ProcOf(HWND dialog) {
    DLGPROC proc = reinterpret_cast<DLGPROC>(GetPropW(dialog, kProcProperty));
    if (proc) return proc;
    if (!starting) return nullptr;
    SetPropW(dialog, kProcProperty, reinterpret_cast<HANDLE>(starting));
    proc = starting;
    starting = nullptr;
    return proc;
}

bool IsLabel(HWND control) {
    wchar_t name[16] = {0};
    GetClassNameW(control, name, 16);
    return _wcsicmp(name, L"Static") == 0;
}

// The dialog font's character cell in pixels.
SIZE BaseUnits(HWND dialog) {
    RECT cell = {0, 0, 4, 8};
    MapDialogRect(dialog, &cell);
    return {cell.right, cell.bottom};
}

std::wstring ClassOf(HWND window) {
    wchar_t name[32] = {0};
    GetClassNameW(window, name, 32);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {0};
    GetWindowTextW(window, text, 256);
    return text;
}

// What a control must show whole, and where: a label's text (without the
// blanks that end it) in its client area, wrapped at blanks as the label
// wraps it; a field's widest value (a 9 for each dialog character it is
// wide, less one) on one line of its text area.
struct Showing {
    HWND measured; // the window whose font draws it (a combo box's edit)
    std::wstring text;
    RECT room;
    bool wraps;
};

bool ShowingOf(HWND dialog, HWND control, Showing* out) {
    std::wstring kind = ClassOf(control);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) != SS_LEFT) return false;
        std::wstring text = TextOf(control);
        size_t end = text.find_last_not_of(L' ');
        if (end == std::wstring::npos) return false;
        *out = {control, text.substr(0, end + 1), {}, true};
        GetClientRect(control, &out->room);
        return true;
    }
    HWND edit = _wcsicmp(kind.c_str(), L"Edit") == 0 ? control
                : _wcsicmp(kind.c_str(), L"ComboBox") == 0
                    ? FindWindowExW(control, nullptr, L"Edit", nullptr)
                    : nullptr;
    if (!edit) return false;
    RECT box;
    GetWindowRect(control, &box);
    int cell = BaseUnits(dialog).cx;
    int digits = cell > 0 ? (box.right - box.left) / cell - 1 : 0;
    *out = {edit, std::wstring(digits > 0 ? static_cast<size_t>(digits) : 0, L'9'), {}, false};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&out->room));
    return true;
}

// The extent the text takes in font: one line's, or the wrapped lines' in
// the room's width.
SIZE Extent(HDC dc, HFONT font, const Showing& showing) {
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size = {0, 0};
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    if (showing.wraps) {
        RECT area = {0, 0, showing.room.right - showing.room.left, 0};
        DrawTextW(dc, showing.text.c_str(), static_cast<int>(showing.text.size()), &area,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        size = {area.right - area.left, area.bottom - area.top};
    } else {
        GetTextExtentPoint32W(dc, showing.text.c_str(), static_cast<int>(showing.text.size()),
                              &size);
        if (size.cy < metrics.tmHeight) size.cy = metrics.tmHeight;
    }
    if (old) SelectObject(dc, old);
    return size;
}

bool Fits(SIZE needs, const RECT& room) {
    return needs.cx <= room.right - room.left && needs.cy <= room.bottom - room.top;
}

HFONT FontOf(HWND window) {
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

// A smaller font of the same face in which the control shows whole, or
// null when it does already (or no size does).
HFONT FittedFont(HDC dc, const Showing& showing) {
    HFONT font = FontOf(showing.measured);
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (Fits(Extent(dc, font, showing), showing.room)) return nullptr;
    LOGFONTW wanted = {};
    if (!GetObjectW(font, sizeof wanted, &wanted)) return nullptr;
    TEXTMETRICW metrics = {};
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    // From the character height down, one pixel at a time.
    for (int size = metrics.tmHeight - metrics.tmInternalLeading - 1; size >= 6; size--) {
        wanted.lfHeight = -size;
        wanted.lfWidth = 0;
        HFONT smaller = CreateFontIndirectW(&wanted);
        if (!smaller) return nullptr;
        if (Fits(Extent(dc, smaller, showing), showing.room)) return smaller;
        DeleteObject(smaller);
    }
    return nullptr;
}

void FitFonts(HWND dialog) {
    HDC dc = GetDC(dialog);
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        Showing showing;
        if (!ShowingOf(dialog, control, &showing)) continue;
        HFONT fitted = FittedFont(dc, showing);
        if (!fitted) continue;
        madeFonts.back().push_back(fitted);
        SendMessageW(showing.measured, WM_SETFONT, reinterpret_cast<WPARAM>(fitted), TRUE);
    }
    ReleaseDC(dialog, dc);
}

INT_PTR CALLBACK DesktopProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = ProcOf(dialog);
    if (!proc) return FALSE;
    INT_PTR result = proc(dialog, message, wParam, lParam);
    // The program's procedure may have ended the dialog (a refusing start).
    if (message == WM_INITDIALOG && IsWindow(dialog)) FitFonts(dialog);
    if (message == WM_CTLCOLORSTATIC && !result && IsLabel(reinterpret_cast<HWND>(lParam))) {
        INT_PTR brush = proc(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog));
        if (brush) {
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return brush;
        }
    }
    if (message == WM_NCDESTROY) RemovePropW(dialog, kProcProperty);
    return result;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string Id(HWND control) {
    return std::to_string(static_cast<short>(GetDlgCtrlID(control)));
}

// The control's rectangle lies within the dialog's client area.
void CheckPlace(std::vector<std::string>* cuts, HWND dialog, HWND control) {
    RECT box, client;
    GetWindowRect(control, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    GetClientRect(dialog, &client);
    if (box.left >= 0 && box.top >= 0 && box.right <= client.right && box.bottom <= client.bottom)
        return;
    cuts->push_back("control " + Id(control) + " \"" + Narrow(TextOf(control)) +
                    "\" reaches past the dialog's edge (" + std::to_string(box.right) + " x " +
                    std::to_string(box.bottom) + " in " + std::to_string(client.right) + " x " +
                    std::to_string(client.bottom) + ")");
}

} // namespace

std::vector<std::string> DesktopDialogCuts(HWND dialog) {
    std::vector<std::string> cuts;
    HDC dc = GetDC(dialog);
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        if (!IsWindowVisible(control)) continue;
        CheckPlace(&cuts, dialog, control);
        Showing showing;
        if (!ShowingOf(dialog, control, &showing)) continue;
        SIZE needs = Extent(dc, FontOf(showing.measured), showing);
        if (Fits(needs, showing.room)) continue;
        cuts.push_back("control " + Id(control) + " \"" + Narrow(showing.text) + "\" needs " +
                       std::to_string(needs.cx) + " x " + std::to_string(needs.cy) +
                       " pixels, has " + std::to_string(showing.room.right - showing.room.left) +
                       " x " + std::to_string(showing.room.bottom - showing.room.top));
    }
    ReleaseDC(dialog, dc);
    return cuts;
}

INT_PTR DesktopDialogBox(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                         DLGPROC dialogProc, LPARAM initParam) {
    starting = dialogProc;
    madeFonts.emplace_back();
    INT_PTR result =
        DialogBoxIndirectParamW(instance, dialogTemplate, owner, DesktopProc, initParam);
    starting = nullptr;
    for (HFONT font : madeFonts.back()) DeleteObject(font);
    madeFonts.pop_back();
    return result;
}
