// MessageBoxW: a modal core window with a caption, the text and a row of
// buttons; the answer is the id of the button chosen.
//
// Layout (pixels; rows of 13, columns of 6, so the terminal draws it in
// cells): the box is the screen's width less one column on each side, a
// caption row, the text wrapped at blanks from the first row of the client
// area (ViewWrapText), one empty row, the button row, one empty row. Buttons
// are 10 columns wide with one column between them, centred.
//
// Buttons by type: MB_OK: OK; MB_OKCANCEL: OK, Cancel; MB_YESNOCANCEL: Yes,
// No, Cancel; MB_YESNO: Yes, No; MB_ABORTRETRYIGNORE and MB_RETRYCANCEL as
// named. The default button is the first, second or third by
// MB_DEFBUTTON1/2/3 (the first when the box has fewer) and has the focus.
// Escape and the caption's close button answer Cancel; in a box with OK
// alone they answer OK; in Yes/No they do nothing. The icon flag is kept
// in the style the display sees. The owner is disabled while the box runs.
#include "window/core.h"

#include <algorithm>

namespace {

constexpr int kButtonWidth = 10 * kBaseUnitX;
constexpr int kButtonGap = kBaseUnitX;
constexpr int kTextId = 0xFFFF;

std::vector<int> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case 2:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case 5:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int HasButton(const CoreModal* modal, int id) {
    return std::find(modal->boxButtons.begin(), modal->boxButtons.end(), id) !=
           modal->boxButtons.end();
}

// The answer that Escape and the close button give, or 0 for none.
int CancelAnswer(const CoreModal* modal) {
    if (HasButton(modal, IDCANCEL)) return IDCANCEL;
    if (modal->boxButtons.size() == 1 && modal->boxButtons[0] == IDOK) return IDOK;
    return 0;
}

CoreWindow* CreateBox(HWND owner, const std::u16string& caption, int lines) {
    int screenWidth = 0, screenHeight = 0;
    DisplayActive()->screenSize(DisplayActive(), &screenWidth, &screenHeight);
    CoreWindow* box = CoreNewWindow(owner, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    box->kind = VIEW_MESSAGE_BOX;
    box->proc = CoreBoxWindowProc;
    box->text = caption;
    box->modal = new CoreModal();
    box->width = std::max(kBaseUnitX * 12, screenWidth - 2 * kBaseUnitX);
    box->height = kCaptionHeight + (lines + 3) * kBaseUnitY;
    box->x = std::max(0, (screenWidth - box->width) / 2);
    box->y = std::max(0, (screenHeight - box->height) / 2);
    return box;
}

void AddText(HWND box, const std::u16string& text, int width, int lines) {
    RECT rect = {kBaseUnitX, 0, width - kBaseUnitX, lines * kBaseUnitY};
    HWND label =
        CoreCreateChild(box, VIEW_STATIC, kTextId, WS_VISIBLE | SS_NOPREFIX, &rect, CoreStaticProc);
    CoreFind(label)->text = text;
}

void AddButtons(HWND box, const std::vector<int>& ids, int defaultIndex, int width, int row) {
    int count = static_cast<int>(ids.size());
    int total = count * kButtonWidth + (count - 1) * kButtonGap;
    int x = std::max(0, (width - total) / 2);
    for (int i = 0; i < count; ++i) {
        RECT rect = {x, row, x + kButtonWidth, row + kBaseUnitY};
        DWORD style = WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : 0);
        HWND button = CoreCreateChild(box, VIEW_BUTTON, ids[i], style, &rect, CoreButtonProc);
        CoreFind(button)->text = ViewButtonLabel(ids[i]);
        x += kButtonWidth + kButtonGap;
    }
}

void Notify(int kind, const std::u16string& caption, const std::u16string& text, int value) {
    DisplayEvent event = {kind, 0, value, caption, text};
    DisplayNotify(&event);
}

} // namespace

LRESULT CoreBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || w->modal == nullptr) return 0;
    int answer = 0;
    if (message == WM_COMMAND)
        answer = HasButton(w->modal, LOWORD(wParam)) ? LOWORD(wParam)
                 : LOWORD(wParam) == IDCANCEL        ? CancelAnswer(w->modal)
                                                     : 0;
    else if (message == WM_CLOSE)
        answer = CancelAnswer(w->modal);
    else
        return DefWindowProcW(window, message, wParam, lParam);
    if (answer != 0) CoreEndModal(window, answer);
    return 0;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
    std::u16string body = CoreText(text);
    std::u16string title = CoreText(caption);
    std::vector<int> ids = ButtonsOf(type);
    int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
    if (defaultIndex >= static_cast<int>(ids.size())) defaultIndex = 0;
    int screenWidth = 0, screenHeight = 0;
    DisplayActive()->screenSize(DisplayActive(), &screenWidth, &screenHeight);
    int columns = std::max(1, (screenWidth - 2 * kBaseUnitX) / kBaseUnitX - 2);
    int maxLines = std::max(1, (screenHeight - kCaptionHeight) / kBaseUnitY - 3);
    int lines = std::clamp(static_cast<int>(ViewWrapText(body, columns).size()), 1, maxLines);
    CoreWindow* box = CreateBox(owner, title, lines);
    HWND handle = box->handle;
    box->modal->boxStyle = type;
    box->modal->boxText = body;
    box->modal->boxButtons = ids;
    box->modal->boxDefault = ids[defaultIndex];
    AddText(handle, body, box->width, lines);
    AddButtons(handle, ids, defaultIndex, box->width, (lines + 1) * kBaseUnitY);
    CoreModalBegin(handle, owner);
    SetFocus(GetDlgItem(handle, ids[defaultIndex]));
    Notify(DISPLAY_EVENT_BOX_SHOWN, title, body, static_cast<int>(type));
    INT_PTR answer = CoreRunModal(handle);
    Notify(DISPLAY_EVENT_BOX_ENDED, title, body, static_cast<int>(answer));
    return static_cast<int>(answer);
}
