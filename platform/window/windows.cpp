// Window classes and windows: the handle table, creation and destruction,
// window longs, geometry, texts, focus and enabling.
//
// Promises: handles are never reused (core.h invariant 1); DestroyWindow
// sends WM_DESTROY to the window and then to each child, and a window being
// destroyed takes the focus with it; the main window created with
// CW_USEDEFAULT fills the screen and its client area is the whole screen.
#include "window/core.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// FindClass hands out pointers into this vector, and registering another class may move its
// elements, so such a pointer must not be kept across a call that can run program code.
std::vector<CoreClass> classes;
// Owns the windows. Each CoreWindow stays at its address while the map grows, but dies in
// FreeWindow, so code that sends messages should hold the handle and look it up again.
std::map<uintptr_t, std::unique_ptr<CoreWindow>> windowTable;
// In creation order, the newest at the back; CoreActiveWindow and CoreInnermostModal search from
// the back.
std::vector<HWND> topLevel;
// Starts at 1 so that no window gets the null handle.
uintptr_t nextHandle = 1;
HWND focusWindow;
// The first non-child window of a registered class; FreeWindow clears it, after which the next
// such window can take its place.
HWND mainWindow;
// Starts at 1 so that the first CoreTakeScreenChanged reports a change.
int screenChanged = 1;

// The built-in classes, found by name (template atoms are mapped to these).
struct BuiltinClass {
    const char16_t* name;
    int kind;
    WNDPROC proc;
};
// A combo box shares the edit procedure; its kind tells the two apart.
const BuiltinClass kBuiltins[] = {
    {u"STATIC", VIEW_STATIC, CoreStaticProc},
    {u"EDIT", VIEW_EDIT, CoreEditProc},
    {u"COMBOBOX", VIEW_COMBO, CoreEditProc},
    {u"BUTTON", VIEW_BUTTON, CoreButtonProc},
};

// Atoms match nothing here, so the value RegisterClassW returns cannot stand in for the class
// name.
const CoreClass* FindClass(LPCWSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    for (const CoreClass& c : classes)
        if (CoreSameName(c.name, name)) return &c;
    return nullptr;
}

const BuiltinClass* FindBuiltin(LPCWSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    for (const BuiltinClass& b : kBuiltins)
        if (CoreSameName(b.name, name)) return &b;
    return nullptr;
}

void ScreenSize(int* width, int* height) {
    Display* display = DisplayActive();
    display->screenSize(display, width, height);
}

// CW_USEDEFAULT in any of the four fills the screen.
void PlaceWindow(CoreWindow* w, int x, int y, int width, int height) {
    int screenWidth = 0, screenHeight = 0;
    ScreenSize(&screenWidth, &screenHeight);
    // Each field is decided by itself: a default x becomes 0 but leaves a given width as it is.
    w->x = x == CW_USEDEFAULT ? 0 : x;
    w->y = y == CW_USEDEFAULT ? 0 : y;
    w->width = width == CW_USEDEFAULT ? screenWidth : width;
    w->height = height == CW_USEDEFAULT ? screenHeight : height;
}

CoreWindow* NewWindow(HWND parent, DWORD style) {
    auto w = std::make_unique<CoreWindow>();
    CoreWindow* raw = w.get();
    raw->handle = reinterpret_cast<HWND>(nextHandle++);
    raw->parent = parent;
    raw->style = style;
    raw->iconId = 0;
    raw->limit = 30000;
    raw->needsPaint = 1; // painted once it is visible
    windowTable[reinterpret_cast<uintptr_t>(raw->handle)] = std::move(w);
    CoreWindow* parentWindow = CoreFind(parent);
    // WS_CHILD decides the list, not the parent: a popup with an owner keeps it in parent but is
    // listed as top-level. Unlink repeats this test, so the two must change together.
    if ((style & WS_CHILD) != 0 && parentWindow != nullptr)
        parentWindow->children.push_back(raw->handle);
    else
        topLevel.push_back(raw->handle);
    screenChanged = 1;
    return raw;
}

void Unlink(CoreWindow* w) {
    CoreWindow* parent = CoreFind(w->parent);
    std::vector<HWND>* list =
        (w->style & WS_CHILD) != 0 && parent != nullptr ? &parent->children : &topLevel;
    list->erase(std::remove(list->begin(), list->end(), w->handle), list->end());
}

// Walks up the parents, counting a window as inside itself. It stops at the first window without
// WS_CHILD, so a dialog is not inside the window that owns it.
int IsInside(HWND window, HWND ancestor) {
    for (CoreWindow* w = CoreFind(window); w != nullptr; w = CoreFind(w->parent)) {
        if (w->handle == ancestor) return 1;
        if ((w->style & WS_CHILD) == 0) return 0;
    }
    return 0;
}

void SendDestroy(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return;
    // Set before the message, so that a handler calling DestroyWindow on the same window gets
    // FALSE instead of starting again.
    w->destroying = 1;
    SendMessageW(window, WM_DESTROY, 0, 0);
    std::vector<HWND> children = w->children; // a handler may destroy some
    for (HWND child : children) SendDestroy(child);
}

// Sends no messages; SendDestroy has already told the windows. Only children go with the window,
// not top-level windows that name it as owner.
void FreeWindow(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return;
    // A copy, because each child's FreeWindow removes that child from w->children through Unlink.
    std::vector<HWND> children = w->children;
    for (HWND child : children) FreeWindow(child);
    Unlink(w);
    if (window == mainWindow) mainWindow = nullptr;
    delete w->bands;
    delete w->modal;
    // Must come last: erasing the entry deletes w itself.
    windowTable.erase(reinterpret_cast<uintptr_t>(window));
}

} // namespace

CoreWindow* CoreNewWindow(HWND parent, DWORD style) {
    return NewWindow(parent, style);
}
int CoreIsInside(HWND window, HWND ancestor) {
    return IsInside(window, ancestor);
}

// A null or outdated handle gives null, never another window, since handle numbers only count up.
CoreWindow* CoreFind(HWND window) {
    auto it = windowTable.find(reinterpret_cast<uintptr_t>(window));
    return it == windowTable.end() ? nullptr : it->second.get();
}

const std::vector<HWND>& CoreTopLevel(void) {
    return topLevel;
}
HWND CoreMainWindow(void) {
    return mainWindow;
}
void CoreInvalidateScreen(void) {
    screenChanged = 1;
}

// Reads and clears the flag, so several changes between two calls are reported as one.
int CoreTakeScreenChanged(void) {
    int changed = screenChanged;
    screenChanged = 0;
    return changed;
}

int CoreHasCaption(const CoreWindow* w) {
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain border is no caption.
    return (w->style & WS_CAPTION) == WS_CAPTION;
}

// A child's position counts from its parent's client origin, so this and CoreClientOrigin call
// each other up to the top-level window. A child at (5, 5) in a captioned top-level window at (10,
// 20) lands at (15, 25 + kCaptionHeight).
RECT CoreScreenRect(const CoreWindow* w) {
    POINT origin = {0, 0};
    const CoreWindow* parent = (w->style & WS_CHILD) != 0 ? CoreFind(w->parent) : nullptr;
    if (parent != nullptr) origin = CoreClientOrigin(parent);
    RECT r = {origin.x + w->x, origin.y + w->y, origin.x + w->x + w->width,
              origin.y + w->y + w->height};
    return r;
}

POINT CoreClientOrigin(const CoreWindow* w) {
    RECT r = CoreScreenRect(w);
    POINT p = {r.left, r.top + (CoreHasCaption(w) ? kCaptionHeight : 0)};
    return p;
}

// Picks the newest top-level window that is visible, enabled and not being destroyed, so a
// disabled owner is passed over in favour of its dialog.
HWND CoreActiveWindow(void) {
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        CoreWindow* w = CoreFind(*it);
        if (w != nullptr && !w->destroying && (w->style & WS_VISIBLE) != 0 &&
            (w->style & WS_DISABLED) == 0)
            return w->handle;
    }
    return nullptr;
}

HWND CoreInnermostModal(int kind) {
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        CoreWindow* w = CoreFind(*it);
        // A modal window that has ended may still be in the list until it is destroyed; it no
        // longer counts.
        if (w != nullptr && w->kind == kind && w->modal != nullptr && !w->modal->ended)
            return w->handle;
    }
    return nullptr;
}

// Makes a child without a class and without sending WM_CREATE. The rectangle holds edges, not a
// size: {10, 20, 110, 50} gives a child of 100 x 30 at (10, 20).
HWND CoreCreateChild(HWND parent, int kind, int id, DWORD style, const RECT* rect, WNDPROC proc) {
    if (CoreFind(parent) == nullptr) return nullptr;
    CoreWindow* w = NewWindow(parent, style | WS_CHILD);
    w->kind = kind;
    w->proc = proc != nullptr ? proc : DefWindowProcW;
    w->id = id;
    if (rect != nullptr) {
        w->x = rect->left;
        w->y = rect->top;
        w->width = rect->right - rect->left;
        w->height = rect->bottom - rect->top;
    }
    // The window owns this state; FreeWindow deletes it.
    if (kind == VIEW_BANDS) w->bands = new CoreBands();
    return w->handle;
}

CoreBands* CoreGetBands(HWND window) {
    CoreWindow* w = CoreFind(window);
    return w != nullptr ? w->bands : nullptr;
}

HWND CoreFindBands(void) {
    CoreWindow* main = CoreFind(mainWindow);
    if (main == nullptr) return nullptr;
    for (HWND child : main->children) {
        CoreWindow* c = CoreFind(child);
        if (c != nullptr && c->kind == VIEW_BANDS) return child;
    }
    return nullptr;
}

// Ignores case for a to z only. b must not be null.
int CoreSameName(const std::u16string& a, const WCHAR* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Stops at the end of b, so nothing past its terminator is read.
        if (y == 0) return 0;
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return 0;
    }
    // Catches a longer b: "EDIT" against "EDITOR" passes the loop but finds 'O' here.
    return b[i] == 0;
}

std::u16string CoreText(const WCHAR* text) {
    return text != nullptr && !IS_INTRESOURCE(text) ? std::u16string(text) : std::u16string();
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == 0)
        return 0;
    // A name already taken, by a registered or a built-in class and in whatever case, is refused
    // with 0.
    if (FindClass(wc->lpszClassName) != nullptr || FindBuiltin(wc->lpszClassName) != nullptr)
        return 0;
    classes.push_back(
        {wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->hbrBackground, wc->hIcon, VIEW_OTHER});
    // The size is taken after the push, so the first class gets 0xC001.
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    const CoreClass* cls = FindClass(className);
    const BuiltinClass* builtin = cls == nullptr ? FindBuiltin(className) : nullptr;
    if (cls == nullptr && builtin == nullptr) return nullptr;
    // The checks that can refuse the call come before NewWindow, so up to here a failure has
    // nothing to undo.
    if ((style & WS_CHILD) != 0 && CoreFind(parent) == nullptr) return nullptr;
    CoreWindow* w = NewWindow(parent, style);
    w->exStyle = exStyle;
    w->proc = cls != nullptr ? cls->proc : builtin->proc;
    w->kind = cls != nullptr ? cls->kind : builtin->kind;
    w->background = cls != nullptr ? cls->background : nullptr;
    // For a child the menu argument carries the control id, as in Win32.
    w->id = (style & WS_CHILD) != 0 ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    w->text = CoreText(windowName);
    w->caret = static_cast<int>(w->text.size());
    PlaceWindow(w, x, y, width, height);
    // Kept because a message handler may destroy the window; after WM_CREATE only the handle is
    // used, not w.
    HWND handle = w->handle;
    // Done before WM_CREATE, so that a handler that creates the bands already finds the main
    // window through CoreFindBands.
    if (cls != nullptr && (style & WS_CHILD) == 0 && mainWindow == nullptr) {
        w->kind = VIEW_MAIN;
        mainWindow = handle;
    }
    // Carries the arguments as passed, so a handler sees CW_USEDEFAULT and not the size
    // PlaceWindow chose.
    CREATESTRUCTW create = {
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A handler vetoes the window by returning -1; it is then destroyed in the usual way,
    // WM_DESTROY included.
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0 && (style & WS_CHILD) == 0 && focusWindow == nullptr &&
        IsWindow(handle))
        SetFocus(handle);
    // Asked again, since the WM_CREATE or focus handlers may have destroyed the window.
    return IsWindow(handle) ? handle : nullptr;
}

BOOL ShowWindow(HWND window, int command) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    w->needsPaint = 1;
    screenChanged = 1;
    if (command != SW_HIDE && (w->style & WS_CHILD) == 0 && focusWindow == nullptr)
        SetFocus(window);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return FALSE;
    if (w->needsPaint) {
        // Cleared before sending, so a repaint requested by the WM_PAINT handler is not lost.
        w->needsPaint = 0;
        SendMessageW(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return CoreFind(window) != nullptr;
}

BOOL DestroyWindow(HWND window) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || w->destroying) return FALSE;
    // Dropped without WM_KILLFOCUS, and while the parent chain that IsInside walks is still
    // complete.
    if (focusWindow != nullptr && IsInside(focusWindow, window)) focusWindow = nullptr;
    // From here CoreInnermostModal passes over this window, even while the WM_DESTROY handlers
    // run.
    if (w->modal != nullptr) w->modal->ended = 1;
    // Messages first, freeing second: a parent's handler can still reach its children when it gets
    // WM_DESTROY.
    SendDestroy(window);
    FreeWindow(window);
    screenChanged = 1;
    return TRUE;
}

HWND GetParent(HWND window) {
    CoreWindow* w = CoreFind(window);
    return w != nullptr ? w->parent : nullptr;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = CoreScreenRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    int caption = CoreHasCaption(w) ? kCaptionHeight : 0;
    *rect = {0, 0, w->width, std::max(0, w->height - caption)};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return FALSE;
    if ((flags & SWP_NOMOVE) == 0) {
        w->x = x;
        w->y = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        w->width = std::max(0, cx);
        w->height = std::max(0, cy);
    }
    w->needsPaint = 1;
    screenChanged = 1;
    return TRUE;
}

// 0 can also mean an unknown window or index, not just a stored value of 0.
LONG_PTR GetWindowLongW(HWND window, int index) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return 0;
    // Read before the switch overwrites it, since the caller gets the previous value back.
    LONG_PTR old = GetWindowLongW(window, index);
    switch (index) {
    case GWL_WNDPROC:
        if (value == 0) return 0; // a window always keeps a procedure
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        w->id = static_cast<int>(value);
        break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        w->userData = value;
        break;
    default:
        return 0;
    }
    screenChanged = 1;
    return old;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    return SetWindowLongW(window, index, value);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    return GetWindowLongW(window, index);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(window, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) return FALSE;
    // The window's procedure stores the text, so a replaced procedure sees the change too.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
    if (text == nullptr || maxCount <= 0) return 0;
    // Set first, so that the caller has an empty string even when the window does not exist.
    text[0] = 0;
    if (!IsWindow(window)) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
    return IsWindow(window) ? static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

HWND SetFocus(HWND window) {
    HWND old = focusWindow;
    if (window != nullptr && !IsWindow(window)) return nullptr;
    if (window == old) return old;
    // Changed before either message goes out, so both handlers see the new focus in GetFocus.
    focusWindow = window;
    screenChanged = 1;
    if (old != nullptr && IsWindow(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The WM_KILLFOCUS handler may have destroyed the window or moved the focus elsewhere; then
    // WM_SETFOCUS would be wrong.
    if (window != nullptr && IsWindow(window) && focusWindow == window)
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus(void) {
    return IsWindow(focusWindow) ? focusWindow : nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    CoreWindow* w = CoreFind(window);
    if (w == nullptr) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // A disabled window cannot keep the focus, nor can a child inside it; SetFocus sends
    // WM_KILLFOCUS to the one that loses it.
    if (!enable && focusWindow != nullptr && IsInside(focusWindow, window)) SetFocus(nullptr);
    // True only when the state really changes: disabled and now enabled (1 == 1), or enabled and
    // now disabled (0 == 0).
    if (wasDisabled == (enable != 0)) SendMessageW(window, WM_ENABLE, enable ? 1 : 0, 0);
    screenChanged = 1;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    CoreWindow* w = CoreFind(window);
    // Looks at the window's own bit only; a disabled parent does not count.
    return w != nullptr && (w->style & WS_DISABLED) == 0;
}

int GetDlgCtrlID(HWND window) {
    CoreWindow* w = CoreFind(window);
    return w != nullptr && (w->style & WS_CHILD) != 0 ? w->id : 0;
}

// Searches direct children only, in creation order, so the oldest wins when two share an id.
HWND GetDlgItem(HWND dialog, int id) {
    CoreWindow* w = CoreFind(dialog);
    if (w == nullptr) return nullptr;
    for (HWND child : w->children) {
        CoreWindow* c = CoreFind(child);
        if (c != nullptr && c->id == id) return child;
    }
    return nullptr;
}
