// The window core's internal records: windows, the handle table, modal runs
// and the command bands' state. Shared by the files of platform/window/,
// by platform/commctrl/ (which creates its bands and bars as internal child
// windows here) and by platform/display/ (through display.h only).
//
// Invariants:
//  1. A window handle is a number from the table, never reused while the
//     process runs; a handle that was destroyed is simply not found.
//  2. A window's rect is relative to its parent's client area (a top-level
//     window's to the screen); screen rectangles are computed on demand.
//  3. A window with a caption (WS_CAPTION) has a caption row of
//     kCaptionHeight pixels above its client area and no side frame.
//  4. Children are kept in creation order, which is the tab order and the
//     z-order (later on top); top-level windows likewise.
//  5. All of it belongs to the program's thread; only the posted-message
//     queue (queue.cpp) is shared with other threads, under its mutex.
#pragma once

#include "display/display.h"
#include "windows.h"

#include <string>
#include <vector>

inline constexpr int kCaptionHeight = 13;
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

struct CoreClass {
    std::u16string name; // compared without regard to case
    WNDPROC proc;
    UINT style;
    HBRUSH background;
    HICON icon;
    int kind; // ViewKind of its windows
};

// Command bands state, filled by platform/commctrl through CoreGetBands and
// drawn by the displays (ViewCapture copies it).
struct CoreBands {
    std::vector<ViewBand> bands;
    std::vector<ViewMenu> menus;
    std::vector<ViewToolButton> buttons;
    DWORD adornments;
    int shown; // CommandBar_Show
};

// A running modal window (dialog or message box).
struct CoreModal {
    DLGPROC dialogProc; // null for a message box
    INT_PTR result;
    int ended;      // EndDialog was called
    int templateId; // resource id of the dialog's template, 0 when not known
    HWND owner;
    int ownerWasEnabled;
    HFONT font; // the template's font, owned by the dialog
    HWND focusBefore;
    // Message box only.
    UINT boxStyle;
    std::u16string boxText;
    std::vector<int> boxButtons;
    int boxDefault;
};

struct CoreWindow {
    HWND handle;
    int kind; // ViewKind
    WNDPROC proc;
    HWND parent; // WS_CHILD windows: the parent; popups: the owner
    DWORD style;
    DWORD exStyle;
    int id;
    int x, y, width, height; // relative to the parent's client area (invariant 2)
    std::u16string text;
    HFONT font;
    LONG_PTR userData;
    HBRUSH background;   // the class background (windows of registered classes)
    COLORREF backColour; // dialogs: the colour of the WM_CTLCOLORDLG brush
    int hasBackColour;   // dialogs: 0 when the procedure gave no brush
    int needsPaint;
    std::vector<HWND> children;
    // Edit and combo box.
    int caret;
    int scroll;
    int limit;
    // Static showing an icon (SS_ICON): the resource id.
    int iconId;
    CoreModal* modal; // dialogs and message boxes while they run
    CoreBands* bands; // VIEW_BANDS windows
    int destroying;
};

// The handle table. CoreNewWindow enters a new window (a child of parent when
// style has WS_CHILD, else top-level owned by parent) with everything zero
// but the edit limit (30000) and the paint mark.
CoreWindow* CoreFind(HWND window);
CoreWindow* CoreNewWindow(HWND parent, DWORD style);
// 1 when window is ancestor or one of its (child) descendants.
int CoreIsInside(HWND window, HWND ancestor);
// The top-level windows in z-order, back to front.
const std::vector<HWND>& CoreTopLevel(void);
// The main window: the top-level window of a class the program registered
// that was created while there was none. None before it is created and
// after it is destroyed.
HWND CoreMainWindow(void);

// Creates a child window of an internal kind (VIEW_BANDS, VIEW_OTHER, ...)
// with proc as its procedure (null: DefWindowProcW). rect is relative to the
// parent's client area. For VIEW_BANDS the window gets an empty CoreBands.
// Returns the window, or none when parent is not a window.
HWND CoreCreateChild(HWND parent, int kind, int id, DWORD style, const RECT* rect, WNDPROC proc);
// The bands state of a VIEW_BANDS window, or null.
CoreBands* CoreGetBands(HWND window);
// The bands window of the main window (its first VIEW_BANDS child), or none.
HWND CoreFindBands(void);

// The screen rectangle of a window and the screen position of its client
// area's origin.
RECT CoreScreenRect(const CoreWindow* window);
POINT CoreClientOrigin(const CoreWindow* window);
int CoreHasCaption(const CoreWindow* window);
// The window that takes key input now: the top enabled visible top-level
// window (the innermost modal window while one runs).
HWND CoreActiveWindow(void);
// The innermost running modal window of the given kind (VIEW_DIALOG or
// VIEW_MESSAGE_BOX), or none.
HWND CoreInnermostModal(int kind);
// Marks the screen as changed: the display draws before the next wait.
void CoreInvalidateScreen(void);
// 1 once the screen changed since the last draw; clears the mark.
int CoreTakeScreenChanged(void);

// Resource ids of dialog templates, so that a display can name the form it
// shows. The resource loader notes each RT_DIALOG resource it hands out; a
// test may note its own templates. size bounds the parse (0: not known).
void CoreNoteDialogTemplate(const void* data, int id, DWORD size);
int CoreDialogTemplateId(const void* data, DWORD* size);

// Modal runs (modal.cpp), used by DialogBoxIndirectParamW and MessageBoxW.
// CoreModalBegin disables the owner (when it was enabled) and remembers the
// focus; CoreRunModal runs the message loop until the window ends, then
// enables the owner again, destroys the window, gives the focus back and
// returns the result (-1 when the window was destroyed from outside).
void CoreModalBegin(HWND window, HWND owner);
INT_PTR CoreRunModal(HWND window);
// The dialog step of the modal loop: after msg reached its window, moves the
// focus or sends the default commands for Tab, Enter and Escape key downs.
void CoreDialogNavigate(HWND modal, const MSG* msg);
// Sends WM_CTLCOLORDLG to a running dialog and keeps the brush's colour.
void CoreAskDialogColour(CoreWindow* dialog);
// Before each draw: asks every running dialog for its colour.
void CoreBeforeDraw(void);
// Ends a modal window (dialog or box) with result; 0 when it is not one.
int CoreEndModal(HWND window, INT_PTR result);

// Queue internals (queue.cpp): the wake-up descriptor, and marking a window
// for WM_PAINT.
int CoreWakeFd(void);
void CoreNotePaint(HWND window);

// Controls (controls.cpp): window procedures of the built-in classes.
LRESULT CoreStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CoreEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CoreButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CoreDialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CoreBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Characters an edit or combo box shows (edit.cpp).
int CoreTextColumns(const CoreWindow* window);

// GDI (gdi.cpp): what a display needs to know of a font or a brush.
int CoreFontInfo(HFONT font, LOGFONTW* out);
int CoreBrushColour(HBRUSH brush, COLORREF* out);
// Creates the dialog template's font (points at 96 DPI, face).
HFONT CoreCreateDialogFont(int points, const std::u16string& face);

// Input (input.cpp): the shift state of the key being handled.
int CoreShiftDown(void);
// Takes the next queued input event as a message; 0 when there is none.
int CoreTakeInput(MSG* msg);
// The display reported no more input: close the innermost window.
void CoreNoMoreInput(void);
// A new run of the harness: input still queued from the run before is
// dropped (input.cpp), and so is a quit request nobody took (queue.cpp).
// Posted messages stay: they are the program's.
void CoreDiscardInput(void);
void CoreDiscardQuit(void);

// Case-insensitive comparison of UTF-16 class names (ASCII letters).
int CoreSameName(const std::u16string& a, const WCHAR* b);
std::u16string CoreText(const WCHAR* text);
