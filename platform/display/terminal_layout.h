// The terminal display's drawing: the core's screen (ScreenView) and the
// display's own state (open menu, scan prompt, lamps) drawn into a TermGrid,
// together with the places a mouse click can hit.
//
// Promises: the layout reads the view and the display state only; the same
// input gives the same grid, so drawing is tested without a terminal. Nothing
// is drawn outside the grid; the handheld's screen (TermDeviceArea) is drawn
// centred, the cells around it blank; a terminal smaller than
// TERM_MIN_COLUMNS x TERM_MIN_ROWS (or than an open form) gets a notice
// instead of a clipped form, which fits the terminal however small it is.
#pragma once

#include "display/display.h"
#include "display/terminal_geometry.h"
#include "display/terminal_grid.h"
#include "display/terminal_journal.h"

#include <string>
#include <vector>

// The display's own state: what the core does not hold because it is the
// terminal's way of reaching the core's input (menu, prompt) or its showing of
// the scanner's feedback.
struct TermUi {
    int ascii;      // 1 when the terminal cannot show UTF-8: plain glyphs
    int menuOpen;   // the open drop-down, -1 when none
    int menuItem;   // the chosen item of the open drop-down
    HWND boxWindow; // the message box that boxFocus belongs to
    int boxFocus;   // the button id that Enter chooses in that box
    int promptOpen; // 1 while the scan prompt takes the keys
    std::u16string promptText;
    int indicator2; // the driver's indicator states (lamps)
    int indicator3;
    int vibrating;    // 1 while the vibrator flash shows
    std::string note; // a remark on the status row (UTF-8), empty for none
    // Standing remarks, shown before the keys: the scanner's device is lost
    // and being reopened; the host's sync state of the open mode's result
    // file (terminal_sync.h), empty for none.
    int scannerLost;
    std::string hostSync;
    // The last scan and what became of it (terminal_scan.h).
    std::u16string scanText; // what was sent; empty for a read of the scanner device
    int scanState;           // TERM_SCAN_*
    int scanShown;           // 1 while the status row reports it (until the next key)
    HWND scanBox;            // the box that was open when it was sent
    int scanBoxSeen;         // another box came up while it was handled
    // The focused field's text when Enter or Tab was typed in it: what a
    // signal with no scan sent reports (a typed entry), until the program
    // waits again with no box open.
    std::u16string typedText;
    std::u16string scanLabel; // TERM_SCAN_FIELD: the label of the field that took it
    int tooSmall;            // 1 while the screen shows the too-small notice
    int scanRefusedSmall;    // a scan was refused because the screen was too small
    int refusalHeard;        // the program heard of the display's refusal: its signal is due
    int signalBells;         // the terminal's signal still to give (terminal_scan.h)
    int signalFlash;
    // The journal overlay: open from F3 until Escape, Enter or F3, a scan, or
    // another box or form in front (what it covers must not be missed).
    int journalOpen;
    int journalLoad;    // its lines are to be read before it is drawn
    HWND journalBox;    // the box and the form in front when it opened
    HWND journalDialog;
    TermJournalShown journal;
};

enum TermScanState {
    TERM_SCAN_NONE,
    TERM_SCAN_PENDING, // sent, not yet handled
    TERM_SCAN_ACCEPTED,
    TERM_SCAN_REFUSED,
    TERM_SCAN_IGNORED, // handled without a signal or a notice: nothing changed
    TERM_SCAN_FIELD,   // handled so, but a field now holds it (a bin label: scanLabel)
};

enum TermHitKind {
    HIT_MENU_TITLE = 1, // value: drop-down index
    HIT_MENU_ITEM,      // value: command
    HIT_TOOL,           // value: command
    HIT_ADORN_CLOSE,    // the close adornment of the bands (the program's close)
    HIT_ADORN_OK,
    HIT_CAPTION_OK,    // a dialog caption's OK
    HIT_CAPTION_CLOSE, // a dialog caption's close
    HIT_CONTROL,       // value: control id
    HIT_BOX_BUTTON,    // value: button id
    HIT_SCAN_KEY,      // the status row's scan key
    HIT_MENU_KEY,      // the status row's menu key
};

struct TermHit {
    int row;
    int col;
    int cols;
    int kind;
    int value;
};

struct TermFrame {
    TermGrid grid;
    std::vector<TermHit> hits; // later entries lie on top
    int tooSmall;              // 1 when the screen shows the too-small notice
};

// Draws view and ui into frame for a terminal of columns x rows cells.
void TermLayoutScreen(TermFrame* frame, const ScreenView* view, const TermUi* ui, int columns,
                      int rows);
// The topmost place at row, col, or null.
const TermHit* TermHitAt(const TermFrame* frame, int row, int col);
// The two capital letters of the toolbar image (0 to 3), or "??".
const char* TermToolLetters(int image);
// Where the box's buttons are, for a box of view on this frame's screen.
TermBoxLayout TermLayoutViewBox(const ScreenView* view, int columns, int rows);
