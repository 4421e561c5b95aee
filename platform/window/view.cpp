// The read-only view of the core's state for the displays (ViewCapture),
// with the two drawing helpers every display shares.
//
// Promises: the view is a copy, taken without sending any message, so
// drawing cannot change what it draws.
#include "window/core.h"

#include <algorithm>
#include <cstdlib>

namespace {

// When there is no font, or CoreFontInfo does not know it, the font fields keep their initial
// values.
void CaptureFont(const CoreWindow* w, ViewWindow* v) {
    LOGFONTW font;
    if (w->font == nullptr || !CoreFontInfo(w->font, &font)) return;
    // Windows uses a negative lfHeight for character height and a positive one for cell height.
    // The sign is dropped here, so -12 and 12 both give 12.
    v->fontHeight = std::abs(static_cast<int>(font.lfHeight));
    v->fontBold = font.lfWeight >= FW_BOLD;
    v->fontFace = font.lfFaceName;
}

// A dialog carries its own colour; other kinds take it from their background brush. If neither
// gives one, the fields stay at their initial values.
void CaptureBackground(const CoreWindow* w, ViewWindow* v) {
    COLORREF colour = 0;
    if (w->kind == VIEW_DIALOG) {
        v->hasBackground = w->hasBackColour;
        v->background = w->backColour;
    } else if (w->background != nullptr && CoreBrushColour(w->background, &colour)) {
        v->hasBackground = 1;
        v->background = colour;
    }
}

// Adds the window before its children, so a display that draws the list in order paints children
// over their parent. A window being destroyed is left out with everything below it.
void CaptureWindow(HWND handle, int depth, ScreenView* view) {
    CoreWindow* w = CoreFind(handle);
    if (w == nullptr || w->destroying) return;
    ViewWindow v = {};
    v.window = handle;
    v.parent = w->parent;
    v.kind = w->kind;
    v.depth = depth;
    v.rect = CoreScreenRect(w);
    POINT origin = CoreClientOrigin(w);
    // Only the left and top edges move in for the caption; right and bottom are those of the whole
    // window.
    v.client = {origin.x, origin.y, v.rect.right, v.rect.bottom};
    v.text = w->text;
    v.style = w->style;
    v.exStyle = w->exStyle;
    v.id = w->id;
    CaptureFont(w, &v);
    v.focused = handle == view->focus;
    if (w->kind == VIEW_EDIT || w->kind == VIEW_COMBO) {
        v.caret = w->caret;
        v.scroll = w->scroll;
        v.columns = CoreTextColumns(w);
    }
    // These are the window's own bits: a child of a hidden or disabled parent can still be
    // captured as visible and enabled.
    v.enabled = (w->style & WS_DISABLED) == 0;
    v.visible = (w->style & WS_VISIBLE) != 0;
    CaptureBackground(w, &v);
    view->windows.push_back(v);
    for (HWND child : w->children) CaptureWindow(child, depth + 1, view);
}

void CaptureBox(ScreenView* view) {
    // CoreInnermostModal returns only windows with modal state, so box->modal needs no null check
    // below.
    CoreWindow* box = CoreFind(CoreInnermostModal(VIEW_MESSAGE_BOX));
    if (box == nullptr) return;
    view->box.window = box->handle;
    view->box.caption = box->text;
    view->box.text = box->modal->boxText;
    view->box.style = box->modal->boxStyle;
    view->box.buttons = box->modal->boxButtons;
    view->box.defaultButton = box->modal->boxDefault;
}

void CaptureBands(ScreenView* view) {
    CoreWindow* bands = CoreFind(CoreFindBands());
    if (bands == nullptr || bands->bands == nullptr) return;
    view->bands.window = bands->handle;
    view->bands.rect = CoreScreenRect(bands);
    // Either sign is enough: the window's style bit or the bands' own shown flag.
    view->bands.visible = (bands->style & WS_VISIBLE) != 0 || bands->bands->shown;
    view->bands.bands = bands->bands->bands;
    view->bands.menus = bands->bands->menus;
    view->bands.buttons = bands->bands->buttons;
    view->bands.adornments = bands->bands->adornments;
}

} // namespace

int ViewCapture(ScreenView* view) {
    *view = ScreenView();
    Display* display = DisplayActive();
    display->screenSize(display, &view->width, &view->height);
    // Must come before the CaptureWindow loop, which compares each handle with view->focus.
    view->focus = GetFocus();
    view->active = CoreActiveWindow();
    view->activeDialog = CoreInnermostModal(VIEW_DIALOG);
    CoreWindow* dialog = CoreFind(view->activeDialog);
    view->dialogTemplateId = dialog != nullptr ? dialog->modal->templateId : 0;
    for (HWND window : CoreTopLevel()) CaptureWindow(window, 0, view);
    CaptureBox(view);
    CaptureBands(view);
    return 1;
}

const WCHAR* ViewButtonLabel(int buttonId) {
    switch (buttonId) {
    case IDOK:
        return u"OK";
    case IDCANCEL:
        return u"Cancel";
    case IDABORT:
        return u"Abort";
    case IDRETRY:
        return u"Retry";
    case IDIGNORE:
        return u"Ignore";
    case IDYES:
        return u"Yes";
    case IDNO:
        return u"No";
    default:
        return u"";
    }
}

// Breaks greedily at blanks. "ab cde f" in 5 columns: the first row could end at 5, the last blank
// up to there is at 2, so "ab" is pushed; the rest starts at 3, fits, and gives "cde f".
std::vector<std::u16string> ViewWrapText(const std::u16string& text, int columns) {
    std::vector<std::u16string> lines;
    // With 0 columns a row would take no characters and the loop would not advance.
    if (columns < 1) columns = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + static_cast<size_t>(columns));
        size_t newline = text.find(u'\n', start);
        if (newline != std::u16string::npos && newline < end) {
            lines.push_back(text.substr(start, newline - start));
            start = newline + 1;
            continue;
        }
        if (end < text.size()) {
            // The search includes the character just past the row, so "abc def" in 3 columns keeps
            // "abc" whole. A word with no blank after start is cut at the column limit.
            size_t blank = text.rfind(u' ', end);
            if (blank != std::u16string::npos && blank > start) end = blank;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == u' ') ++start;
    }
    // Empty text still gives one empty line, so the result has at least one element.
    if (lines.empty()) lines.push_back(std::u16string());
    return lines;
}
