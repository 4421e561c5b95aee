// What became of the last scan, for the status row: accepted or refused (the
// driver's signal says which), or ignored (handled with neither a signal nor
// a notice), and the terminal's own signal for it.
//
// Promises: a scan the display sends is pending until the program has handled
// it (the program waits for input with no box open, or with only the box that
// was open when the scan was sent); a signal decides it at once; a signal with
// no scan pending (a read of the scanner device) is reported too; a scan sent,
// signalled or refused closes the journal overlay, so that what it does is
// seen. Pure state
// changes on TermUi: nothing here talks to the terminal.
#pragma once

#include "display/terminal_layout.h"

// The terminal's signal for an outcome: the accept is one bell; the refusal
// two bells and a flash of the whole screen, so that it is not missed.
struct TermSignal {
    int bells;
    int flash;
};

// A scan of text was handed to the driver.
void TermScanSent(TermUi* ui, const std::u16string& text, const ScreenView* view);
// The driver signalled a scan with its indicators as they are now (refused:
// indicator 3 alone). Returns the terminal's signal for it, which is also
// left in ui->signalBells and ui->signalFlash for the terminal to give.
TermSignal TermScanSignalled(TermUi* ui);
// The program waits for input; view is what it shows. Returns 1 when a
// pending scan was decided now (the status row changed).
int TermScanIdle(TermUi* ui, const ScreenView* view);
// A scanner's read that came in pieces (the wedge's READ_INCOMPLETE, text
// all of them) is refused here, never sent: the refusal's signal and the
// notice "Incomplete scan. Scan again." on the status row.
TermSignal TermScanRefusedIncomplete(TermUi* ui, const std::u16string& text);
// A scan of text refused because the screen was too small to show what it
// would do (text empty for a read of the scanner device, which the display
// does not see); its signal as TermScanSignalled.
TermSignal TermScanRefusedUnseen(TermUi* ui, const std::u16string& text);
// The program heard of the refusal just made (DisplayScanRefused) and gives
// its refuse signal through the driver: the display gives none of its own,
// and that signal keeps the refused text on the status row.
void TermScanRefusalHeard(TermUi* ui);
