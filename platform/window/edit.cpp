// The single-line edit control, and the edit part of the combo box (which
// is the combo box's text; it has no list here).
//
// Promises:
//  - typing arrives as WM_CHAR: printable characters are inserted at the
//    caret, Backspace (character 8) deletes before it; Tab, Enter, Escape
//    and other control characters are left to the dialog;
//  - WM_KEYDOWN Left, Right, Home and End move the caret, Delete deletes at
//    it;
//  - a read-only edit (ES_READONLY), and a drop-down-list combo box, take no
//    typing but still move the caret; the program's own WM_SETTEXT works;
//  - without ES_AUTOHSCROLL (CBS_AUTOHSCROLL for a combo box) the text
//    typed stops when the field is full; with it the text scrolls so that
//    the caret stays in view; EM_LIMITTEXT bounds the text in both cases;
//  - WM_SETTEXT puts the caret at the end of the new text (there is no
//    selection: an operator adds to what is there).
// The field shows `columns` characters: its width in base units, less one
// on each side for a border and two more for a combo box's arrow.
#include "window/core.h"

#include <algorithm>

namespace {

constexpr DWORD kComboAutoScroll = 0x0040; // CBS_AUTOHSCROLL
constexpr DWORD kComboTypeMask = 0x0003;

int IsCombo(const CoreWindow* w) {
    return w->kind == VIEW_COMBO;
}

int IsReadOnly(const CoreWindow* w) {
    if (IsCombo(w)) return (w->style & kComboTypeMask) == CBS_DROPDOWNLIST;
    return (w->style & ES_READONLY) != 0;
}

int AutoScrolls(const CoreWindow* w) {
    return (w->style & (IsCombo(w) ? kComboAutoScroll : ES_AUTOHSCROLL)) != 0;
}

int Length(const CoreWindow* w) {
    return static_cast<int>(w->text.size());
}

void KeepCaretInView(CoreWindow* w) {
    int columns = CoreTextColumns(w);
    w->caret = std::clamp(w->caret, 0, Length(w));
    if (w->caret < w->scroll) w->scroll = w->caret;
    if (w->caret > w->scroll + columns - 1) w->scroll = std::max(0, w->caret - columns + 1);
    if (!AutoScrolls(w)) w->scroll = 0;
    CoreNotePaint(w->handle);
}

void InsertCharacter(CoreWindow* w, WCHAR c) {
    if (Length(w) >= w->limit) return;
    if (!AutoScrolls(w) && Length(w) >= CoreTextColumns(w)) return;
    w->text.insert(w->text.begin() + w->caret, c);
    ++w->caret;
}

LRESULT OnChar(CoreWindow* w, WPARAM c) {
    if (IsReadOnly(w)) return 0;
    if (c == VK_BACK) {
        if (w->caret > 0) w->text.erase(--w->caret, 1);
    } else if (c >= 0x20 && c != 0x7F && c <= 0xFFFF) {
        InsertCharacter(w, static_cast<WCHAR>(c));
    }
    KeepCaretInView(w);
    return 0;
}

LRESULT OnKeyDown(CoreWindow* w, WPARAM key) {
    switch (key) {
    case VK_LEFT:
        --w->caret;
        break;
    case VK_RIGHT:
        ++w->caret;
        break;
    case VK_HOME:
        w->caret = 0;
        break;
    case VK_END:
        w->caret = Length(w);
        break;
    case VK_DELETE:
        if (!IsReadOnly(w) && w->caret < Length(w)) w->text.erase(w->caret, 1);
        break;
    default:
        return 0;
    }
    KeepCaretInView(w);
    return 0;
}

LRESULT OnSetText(CoreWindow* w, LPARAM text) {
    w->text = CoreText(reinterpret_cast<LPCWSTR>(text));
    w->caret = Length(w);
    w->scroll = 0;
    KeepCaretInView(w);
    return TRUE;
}

LRESULT OnGetSel(CoreWindow* w, WPARAM start, LPARAM end) {
    if (start != 0) *reinterpret_cast<DWORD*>(start) = static_cast<DWORD>(w->caret);
    if (end != 0) *reinterpret_cast<DWORD*>(end) = static_cast<DWORD>(w->caret);
    return MAKELONG(w->caret, w->caret);
}

LRESULT OnSetSel(CoreWindow* w, LPARAM end) {
    w->caret = end < 0 ? Length(w) : static_cast<int>(std::min<LPARAM>(end, Length(w)));
    KeepCaretInView(w);
    return 0;
}

LRESULT OnSetReadOnly(CoreWindow* w, WPARAM readOnly) {
    if (IsCombo(w)) return FALSE;
    w->style = readOnly ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
    CoreNotePaint(w->handle);
    return TRUE;
}

} // namespace

int CoreTextColumns(const CoreWindow* w) {
    int columns = w->width / kBaseUnitX;
    if ((w->style & WS_BORDER) != 0 || IsCombo(w)) columns -= 2;
    if (IsCombo(w)) columns -= 2;
    return std::max(1, columns);
}

LRESULT CoreEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_CHAR:
        return OnChar(w, wParam);
    case WM_KEYDOWN:
        return OnKeyDown(w, wParam);
    case WM_SETTEXT:
        return OnSetText(w, lParam);
    case EM_GETSEL:
        return OnGetSel(w, wParam, lParam);
    case EM_SETSEL:
        return OnSetSel(w, lParam);
    case EM_SETREADONLY:
        return OnSetReadOnly(w, wParam);
    case EM_LIMITTEXT:
        w->limit = wParam == 0 ? 30000 : static_cast<int>(wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        CoreNotePaint(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
