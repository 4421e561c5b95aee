// The display interface: what a display (headless, terminal) gives the
// window core, the input it feeds into the core, and the read-only view of
// the core's state that it draws.
//
// Promises:
//  - exactly one display is active; the core never draws, it asks the
//    active display to draw when its state changed and to wait for input
//    when its queue is empty;
//  - all window state lives in the core; a display only reads it through
//    ViewCapture and changes it only through the Input* functions, so two
//    displays cannot disagree about behaviour;
//  - every Input* function queues its input in order behind what is already
//    queued; keys go to the window that has the focus when the loop takes
//    them, so the key up of a Tab arrives at the field focused by the move;
//  - one thread: everything here is called from the program's thread.
//
// Geometry is in screen pixels at 96 DPI; one dialog base unit is 6 x 13
// pixels, which the terminal draws as one character cell. The main window
// fills the screen and its client area is the whole screen; a captioned
// dialog or message box has a caption row of 13 pixels above its client
// area and no side frame.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// (a) What a display provides. A display is a record of plain function
// pointers (one set per display, like the event loop backends of a small
// server); `state` is the display's own.

// What the core tells a display besides "draw": a transcript line for the
// script, a status row for the terminal. DIALOG_SHOWN is sent once the
// dialog and its controls exist, before WM_INITDIALOG, so a box that the
// initialisation shows comes after it; DIALOG_ENDED follows every
// DIALOG_SHOWN, also for a dialog that ended during its initialisation.
// BOX_SHOWN is sent when the box is up, BOX_ENDED once it is answered.
enum DisplayEventKind {
    DISPLAY_EVENT_DIALOG_SHOWN = 1, // number: template id (0 unknown); text: caption
    DISPLAY_EVENT_DIALOG_ENDED,     // number: template id; value: the dialog's result
    DISPLAY_EVENT_BOX_SHOWN,        // text: caption; detail: box text; value: MB_ style
    DISPLAY_EVENT_BOX_ENDED,        // text: caption; value: the answer (IDOK, IDYES, ...)
    DISPLAY_EVENT_INDICATOR,        // number: indicator n; value: state; detail: its text
    DISPLAY_EVENT_VIBRATOR,         // value: the vibrator value
    DISPLAY_EVENT_GOOD_READ,        // the driver's good-read signal
};

struct DisplayEvent {
    int kind;
    int number;
    int value;
    std::u16string text;
    std::u16string detail;
};

// Results of Display.wait.
#define DISPLAY_WAIT_INPUT 1    // input was fed, or the wake-up fd became readable
#define DISPLAY_WAIT_NO_MORE 0  // the display will never give input again
#define DISPLAY_WAIT_ERROR (-1) // the display failed; treated as no more input

struct Display {
    const char* name;
    // Opens the display (1) or fails (0). Called by DisplaySetActive.
    int (*open)(Display* display);
    void (*close)(Display* display);
    // The screen size in pixels.
    void (*screenSize)(Display* display, int* width, int* height);
    // The core's state changed since the last draw; draw it now (ViewCapture).
    void (*draw)(Display* display);
    // The core's queue is empty: return when input was fed (Input*) or when
    // wakeFd (the core's wake-up descriptor, written by PostMessageW from any
    // thread) became readable; never by busy polling. A DISPLAY_WAIT_* value.
    int (*wait)(Display* display, int wakeFd);
    // A notable event (may be null).
    void (*event)(Display* display, const DisplayEvent* event);
    void* state;
};

// Makes display the active one (closing the one before); null returns to the
// built-in headless display. Returns 1, or 0 when display->open failed (then
// the headless display is active).
int DisplaySetActive(Display* display);
// The active display; never null (the headless display when none was set).
Display* DisplayActive(void);
// Passes an event to the active display.
void DisplayNotify(const DisplayEvent* event);

// Scanner feedback, for the driver stand-in (through the platform) to report
// what the terminal's indicators, vibrator and beeper would show.
void DisplayIndicator(int number, int state, const WCHAR* text);
void DisplayVibrator(int value);
void DisplayGoodRead(void);

// While the display cannot show what a scan would do (a terminal too small
// for the screen), it holds the scanner: the platform refuses each read
// before it reaches the program, and the display learns of it at its next
// wait, to give the refuse signal. Safe from any thread; a newly set display
// starts with the scanner free.
void DisplayHoldScans(int hold);
// 1 when reads are held: the read is refused and counted. 0 otherwise.
int DisplayRefuseHeldScan(void);
// The reads refused since the last call.
int DisplayTakeRefusedScans(void);
// A scan the display refused before the program saw it (reason
// REFUSED_SCAN_..., text empty for a read of the scanner's device; a held
// read is told here by DisplayRefuseHeldScan): kept for the program's
// TakeRefusedScan and posted to the window it registered. Safe from any
// thread. 1 when a program hears of refusals, and so gives their refuse
// signal itself; 0 when none does (the display gives its own).
int DisplayScanRefused(const std::u16string& text, int reason);
// 1 while a program hears of refused scans (RegisterRefusedScans).
int DisplayRefusalsHeard(void);

// The scanner's device lost (available 0) or back (1), as the driver tells
// it from its reader's thread: safe from any thread; wakes the core's loop,
// so that the display shows it at its next wait. A newly set display starts
// with the scanner not lost.
void DisplayScannerState(int available);
// 1 while the scanner's device is lost.
int DisplayScannerLost(void);

// ---------------------------------------------------------------------------
// (b) The input a display feeds into the core. Each returns 1 when the input
// was queued, 0 when it does not apply to what the screen shows now (no such
// control, no box open, main window disabled under a modal form): the input
// is then dropped, and the caller can say so.

// A key press: WM_KEYDOWN, WM_CHAR (for keys that have a character: Tab 9,
// Enter 13, Escape 27, Backspace 8, Space, letters (capital with Shift) and
// digits) and WM_KEYUP, in that order. shift: 1 while Shift is held
// (Shift+Tab moves the focus backwards). 0 when no window takes keys.
int InputKey(int virtualKey, int shift);
// A typed character: WM_KEYDOWN (the character's key: a letter's capital,
// a digit, Space; 0 for any other character), WM_CHAR, WM_KEYUP.
int InputChar(WCHAR character);
// Each character of a NUL-terminated text, as InputChar.
int InputText(const WCHAR* text);
// A menu or toolbar choice: WM_COMMAND to the main window.
int InputCommand(int command);
// A tap on a control of the active window: it takes the focus.
int InputFocus(int controlId);
// The caption's OK button of the active window (WM_COMMAND IDOK); 0 for a
// window without one (WS_EX_CAPTIONOKBTN).
int InputCaptionOk(void);
// The caption's close button of the active window (WM_CLOSE).
int InputCaptionClose(void);
// A button of the open message box, by its id (IDOK, IDCANCEL, IDYES, IDNO).
int InputBoxButton(int buttonId);
// The scanner trigger (the terminal's scan key, the script's scan): handed at
// once to the driver through the hook below; data is the barcode for
// drivers that take it from the display, or null. 0 when no hook is set.
typedef int (*ScanTriggerHook)(const char* data, int length);
void InputSetScanTriggerHook(ScanTriggerHook hook);
int InputScanTrigger(const char* data, int length);

// ---------------------------------------------------------------------------
// (c) The read-only view of the core's state, captured as a copy.

enum ViewKind {
    VIEW_MAIN = 1,    // the program's main window
    VIEW_BANDS,       // the command bands (menu bar, toolbar, adornments)
    VIEW_DIALOG,      // a dialog from a template
    VIEW_MESSAGE_BOX, // a message box: a static child (id 0xFFFF) holds its
                      // text, button children (ids IDOK, ...) its buttons
    VIEW_STATIC,
    VIEW_EDIT,
    VIEW_COMBO,
    VIEW_BUTTON,
    VIEW_OTHER, // a window of a class the program registered (not main)
};

struct ViewWindow {
    HWND window;
    HWND parent;
    int kind;    // ViewKind
    int depth;   // 0 for top-level windows, 1 for their children, ...
    RECT rect;   // window rectangle in screen pixels
    RECT client; // client rectangle in screen pixels
    std::u16string text;
    DWORD style;
    DWORD exStyle;
    int id;         // control id (GWL_ID)
    int fontHeight; // the font's cell height in pixels; 0 for the system font
    int fontBold;   // 1 when the font's weight is 700 or more
    std::u16string fontFace;
    int focused;         // 1 for the window with the focus
    int caret;           // edit and combo: caret position in text
    int columns;         // edit and combo: characters shown (from scroll on)
    int scroll;          // edit and combo: first character shown
    int enabled;         // 0 when disabled (an owner under a modal window)
    int visible;         // WS_VISIBLE
    int hasBackground;   // 1 when background holds a colour
    COLORREF background; // dialog: the brush it returned for WM_CTLCOLORDLG
};

struct ViewMenuItem {
    std::u16string text;
    int command;
};

struct ViewMenu {
    std::u16string title; // the drop-down's name on the menu bar
    std::vector<ViewMenuItem> items;
};

struct ViewToolButton {
    int image; // image index in the bar's bitmap
    int command;
    int enabled;
};

struct ViewBand {
    int id;
    UINT style;
    std::u16string text;
    int image; // -1 for none
    int width; // 0 when not given
};

struct ViewBands {
    HWND window; // none when the program has no command bands
    RECT rect;
    int visible;
    std::vector<ViewBand> bands;
    std::vector<ViewMenu> menus;
    std::vector<ViewToolButton> buttons;
    DWORD adornments; // flags given to CommandBands_AddAdornments
};

struct ViewMessageBox {
    HWND window; // none when no box is open
    std::u16string caption;
    std::u16string text;
    UINT style;               // the MB_ style as given (icon flags kept)
    std::vector<int> buttons; // ids in order: IDOK, IDCANCEL / IDYES, IDNO, IDCANCEL
    int defaultButton;        // the id of the default button
};

struct ScreenView {
    int width;
    int height;
    std::vector<ViewWindow> windows; // z-order, back to front; children after parent
    HWND focus;
    HWND active;          // the top enabled top-level window (takes the keys)
    HWND activeDialog;    // the innermost running dialog, or none
    int dialogTemplateId; // its template's resource id (0 when not known)
    ViewMessageBox box;   // the innermost open message box
    ViewBands bands;
};

// Fills view with the core's state now. Returns 1.
int ViewCapture(ScreenView* view);
// Names of the button ids of message boxes, for drawing: "OK", "Cancel", ...
const WCHAR* ViewButtonLabel(int buttonId);
// A static's text cut into lines of at most columns characters, at blanks
// where it can (a longer word is cut); the message box is laid out with it,
// so displays that wrap with it keep the box's text inside its rectangle.
std::vector<std::u16string> ViewWrapText(const std::u16string& text, int columns);
