// Modal dialogs from templates: DialogBoxIndirectParamW, EndDialog, the
// dialog window's procedure around the program's dialog procedure, and the
// background colour it gives with WM_CTLCOLORDLG.
//
// Geometry: dialog units become pixels with base units 6 x 13 (x * 6 / 4,
// y * 13 / 8, each of x, y, cx and cy on its own). The template's cx x cy
// is the client area; a captioned dialog adds its caption row of 13 pixels
// above it (no side frame), so GetWindowRect gives cx*6/4 by cy*13/8 + 13.
// The template's x, y are relative to the owner's client area. A closed
// combo box is as tall as its template height or one edit line (22 pixels),
// whichever is smaller; the rest of its height is the drop-down list.
//
// Promises: the owner is disabled while the dialog runs; WM_INITDIALOG's
// non-zero result gives the focus to the first tab stop; the default
// handling of WM_CLOSE sends WM_COMMAND IDCANCEL (nothing else closes).
#include "window/core.h"
#include "window/dlgtemplate.h"

#include <algorithm>
#include <map>

namespace {

struct TemplateNote {
    int id;
    DWORD size;
};
std::map<const void*, TemplateNote> templateNotes;

constexpr size_t kUnknownTemplateSize = 65536; // templates built in memory
constexpr int kComboClosedHeight = 22;

int UnitsX(int units) {
    return units * kBaseUnitX / 4;
}
int UnitsY(int units) {
    return units * kBaseUnitY / 8;
}

void Notify(int kind, int number, int value, const std::u16string& text) {
    DisplayEvent event = {kind, number, value, text, std::u16string()};
    DisplayNotify(&event);
}

CoreWindow* CreateDialogWindow(const DialogShape& shape, HWND owner, DLGPROC proc) {
    CoreWindow* w = CoreNewWindow(owner, shape.style & ~(WS_CHILD | WS_VISIBLE));
    w->kind = VIEW_DIALOG;
    w->proc = CoreDialogWindowProc;
    w->exStyle = shape.exStyle;
    w->text = shape.title;
    w->modal = new CoreModal();
    w->modal->dialogProc = proc;
    w->width = UnitsX(shape.cx);
    w->height = UnitsY(shape.cy) + (CoreHasCaption(w) ? kCaptionHeight : 0);
    CoreWindow* ownerWindow = CoreFind(owner);
    POINT origin = ownerWindow != nullptr ? CoreClientOrigin(ownerWindow) : POINT{0, 0};
    w->x = origin.x + UnitsX(shape.x);
    w->y = origin.y + UnitsY(shape.y);
    if ((shape.style & DS_CENTER) != 0) {
        int screenWidth = 0, screenHeight = 0;
        DisplayActive()->screenSize(DisplayActive(), &screenWidth, &screenHeight);
        w->x = std::max(0, (screenWidth - w->width) / 2);
        w->y = std::max(0, (screenHeight - w->height) / 2);
    }
    if (shape.pointSize > 0) w->font = CoreCreateDialogFont(shape.pointSize, shape.face);
    return w;
}

int CreateItem(HWND dialog, HFONT font, const DialogItem& item, HINSTANCE instance) {
    int height = UnitsY(item.cy);
    if (CoreSameName(u"COMBOBOX", item.className.c_str()))
        height = std::min(height, kComboClosedHeight);
    HWND control = CreateWindowExW(
        item.exStyle, item.className.c_str(), item.title.c_str(),
        (item.style | WS_CHILD) & ~WS_POPUP, UnitsX(item.x), UnitsY(item.y), UnitsX(item.cx),
        height, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
    if (control == nullptr) return 0;
    CoreFind(control)->iconId = item.titleOrdinal;
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return 1;
}

HWND FirstTabStop(CoreWindow* dialog) {
    for (HWND child : dialog->children) {
        CoreWindow* c = CoreFind(child);
        if (c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_DISABLED) == 0)
            return child;
    }
    return nullptr;
}

void InitDialog(HWND dialog, LPARAM initParam) {
    CoreWindow* w = CoreFind(dialog);
    HWND first = FirstTabStop(w);
    LRESULT takeFocus =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    w = CoreFind(dialog);
    if (w == nullptr || w->modal->ended) return;
    if (takeFocus != 0) SetFocus(first != nullptr ? first : dialog);
    CoreAskDialogColour(w);
}

// The default handling behind a dialog procedure that returned 0.
LRESULT DefaultDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    switch (message) {
    case WM_CLOSE:
        if (w->modal != nullptr && !w->modal->ended) SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_CTLCOLORDLG:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void DeleteDialogFont(HWND dialog) {
    CoreWindow* w = CoreFind(dialog);
    if (w == nullptr || w->font == nullptr) return;
    HFONT font = w->font;
    for (HWND child : w->children) {
        CoreWindow* c = CoreFind(child);
        if (c != nullptr && c->font == font) c->font = nullptr;
    }
    w->font = nullptr;
    DeleteObject(font);
}

} // namespace

void CoreNoteDialogTemplate(const void* data, int id, DWORD size) {
    if (data != nullptr) templateNotes[data] = {id, size};
}

int CoreDialogTemplateId(const void* data, DWORD* size) {
    auto it = templateNotes.find(data);
    if (size != nullptr) *size = it != templateNotes.end() ? it->second.size : 0;
    return it != templateNotes.end() ? it->second.id : 0;
}

LRESULT CoreDialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    DLGPROC proc = w != nullptr && w->modal != nullptr ? w->modal->dialogProc : nullptr;
    INT_PTR result = proc != nullptr ? proc(window, message, wParam, lParam) : 0;
    if (message == WM_INITDIALOG || message == WM_CTLCOLORDLG || result != 0) return result;
    if (!IsWindow(window)) return 0;
    return DefaultDialogMessage(window, message, wParam, lParam);
}

void CoreAskDialogColour(CoreWindow* dialog) {
    HWND window = dialog->handle;
    HDC dc = GetDC(window);
    LRESULT brush = SendMessageW(window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(window));
    ReleaseDC(window, dc);
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return;
    COLORREF colour = 0;
    w->hasBackColour = CoreBrushColour(reinterpret_cast<HBRUSH>(brush), &colour);
    w->backColour = colour;
}

void CoreBeforeDraw(void) {
    std::vector<HWND> windows = CoreTopLevel();
    for (HWND window : windows) {
        CoreWindow* w = CoreFind(window);
        if (w != nullptr && w->kind == VIEW_DIALOG && w->modal != nullptr && !w->modal->ended)
            CoreAskDialogColour(w);
    }
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    DWORD size = 0;
    int templateId = CoreDialogTemplateId(dialogTemplate, &size);
    DialogShape shape;
    if (dialogProc == nullptr ||
        !DialogParseTemplate(dialogTemplate, size != 0 ? size : kUnknownTemplateSize, &shape))
        return -1;
    if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
    CoreWindow* w = CreateDialogWindow(shape, owner, dialogProc);
    HWND dialog = w->handle;
    w->modal->templateId = templateId;
    for (const DialogItem& item : shape.items) {
        if (!CreateItem(dialog, w->font, item, instance)) {
            DeleteDialogFont(dialog);
            DestroyWindow(dialog);
            return -1;
        }
    }
    CoreModalBegin(dialog, owner);
    CoreFind(dialog)->style |= WS_VISIBLE;
    Notify(DISPLAY_EVENT_DIALOG_SHOWN, templateId, 0, shape.title);
    HFONT font = w->font; // the dialog owns it; deleted once the controls are gone
    InitDialog(dialog, initParam);
    INT_PTR result = CoreRunModal(dialog);
    if (font != nullptr) DeleteObject(font);
    Notify(DISPLAY_EVENT_DIALOG_ENDED, templateId, static_cast<int>(result), shape.title);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    CoreWindow* w = CoreFind(dialog);
    if (w == nullptr || w->kind != VIEW_DIALOG) return FALSE;
    return CoreEndModal(dialog, result);
}
