// The terminal display's input: the keys and clicks of the terminal turned
// into the platform's input (display.h, part b), or into the display's own
// state where they work the menu, the message box's buttons or the scan prompt.
//
// Promises: a key reaches the core at most once and in the order typed; a key
// that does not apply to what the screen shows is dropped with a remark on the
// status row, never silently passed somewhere else.
#pragma once

#include "display/terminal_keys.h"
#include "display/terminal_layout.h"

// Brings ui in step with view (a newly opened message box starts on its
// default button). Called before drawing and before handling input.
void TermSyncUi(TermUi* ui, const ScreenView* view);
// Handles one key. Returns 1 when input was queued in the core, 0 when only
// the display's own state changed (the caller redraws).
int TermHandleKey(TermUi* ui, const ScreenView* view, TermKey key);
// Hands a scanner's read (a keyboard-wedge burst) to the driver, as the
// scan prompt's Enter does. Result as TermHandleKey.
int TermHandleScan(TermUi* ui, const ScreenView* view, const std::u16string& text);
// Handles a click at row, col on the frame last drawn. Result as TermHandleKey.
int TermHandleClick(TermUi* ui, const ScreenView* view, const TermFrame* frame, int row, int col);
