// The terminal display's input: the keys and clicks of the terminal turned
// into the platform's input (display.h, part b), or into the display's own
// state where they work the menu, the message box's buttons or the scan prompt.
//
// Promises: a key reaches the core at most once and in the order typed; a key
// that does not apply to what the screen shows is dropped with a remark on the
// status row, never silently passed somewhere else.
#pragma once

#include "display/terminal_layout.h"

enum TermKeyKind {
    TK_NONE,
    TK_CHAR, // value: the character (a code point)
    TK_TAB,
    TK_BACKTAB,
    TK_ENTER,
    TK_ESCAPE,
    TK_BACKSPACE,
    TK_DELETE,
    TK_LEFT,
    TK_RIGHT,
    TK_UP,
    TK_DOWN,
    TK_HOME,
    TK_END,
    TK_FUNCTION, // value: n of Fn
};

struct TermKey {
    int kind;
    int value;
};

// Brings ui in step with view (a newly opened message box starts on its
// default button). Called before drawing and before handling input.
void TermSyncUi(TermUi* ui, const ScreenView* view);
// Handles one key. Returns 1 when input was queued in the core, 0 when only
// the display's own state changed (the caller redraws).
int TermHandleKey(TermUi* ui, const ScreenView* view, TermKey key);
// Handles a click at row, col on the frame last drawn. Result as TermHandleKey.
int TermHandleClick(TermUi* ui, const ScreenView* view, const TermFrame* frame, int row, int col);
