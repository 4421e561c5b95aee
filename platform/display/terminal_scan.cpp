// What became of the last scan (see terminal_scan.h).
#include "display/terminal_scan.h"

// Without the blanks at its ends.
static std::u16string Trimmed(const std::u16string& text) {
    size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return u"";
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Whether a field of the form in front holds text (a scan the program took
// as that field's value, a bin label as the Location); label: the field's
// label, the static just before it.
static bool FieldHolding(const ScreenView* view, const std::u16string& text,
                         std::u16string* label) {
    std::u16string wanted = Trimmed(text);
    if (wanted.empty()) return false;
    const ViewWindow* lastStatic = nullptr;
    for (const ViewWindow& w : view->windows) {
        if (w.parent != view->activeDialog || !w.visible) continue;
        if (w.kind == VIEW_STATIC) lastStatic = &w;
        if (w.kind != VIEW_EDIT || Trimmed(w.text) != wanted) continue;
        *label = lastStatic ? Trimmed(lastStatic->text) : u"Field";
        return true;
    }
    return false;
}

// The signal is also left in ui for the terminal to give.
static TermSignal Due(TermUi* ui, TermSignal signal) {
    ui->signalBells = signal.bells;
    ui->signalFlash = signal.flash;
    return signal;
}

void TermScanSent(TermUi* ui, const std::u16string& text, const ScreenView* view) {
    ui->scanText = text;
    ui->journalOpen = 0; // what the scan does must be seen
    ui->scanState = TERM_SCAN_PENDING;
    ui->scanShown = 0;
    ui->scanBox = view->box.window;
    ui->scanBoxSeen = 0;
}

TermSignal TermScanSignalled(TermUi* ui) {
    int refused = ui->indicator3 && !ui->indicator2;
    // A typed entry's signal reports the field's text; a read of the scanner
    // device reaches the program without the display. The signal of a
    // refusal the display made is about the text it refused.
    if (ui->refusalHeard) ui->refusalHeard = 0;
    else if (ui->scanState != TERM_SCAN_PENDING) ui->scanText = ui->typedText;
    ui->typedText.clear();
    ui->journalOpen = 0;
    ui->scanState = refused ? TERM_SCAN_REFUSED : TERM_SCAN_ACCEPTED;
    ui->scanShown = 1;
    return Due(ui, refused ? TermSignal{2, 1} : TermSignal{1, 0});
}

int TermScanIdle(TermUi* ui, const ScreenView* view) {
    if (!view->box.window) ui->typedText.clear(); // the typed entry has been handled
    if (ui->scanState != TERM_SCAN_PENDING) return 0;
    if (view->box.window && view->box.window != ui->scanBox) {
        ui->scanBoxSeen = 1; // a notice about the scan: wait for its answer
        return 0;
    }
    // A notice with no signal after it said why the scan was not taken.
    ui->scanState = ui->scanBoxSeen ? TERM_SCAN_REFUSED : TERM_SCAN_IGNORED;
    if (ui->scanState == TERM_SCAN_IGNORED && FieldHolding(view, ui->scanText, &ui->scanLabel))
        ui->scanState = TERM_SCAN_FIELD;
    ui->scanShown = 1;
    return 1;
}

TermSignal TermScanRefusedIncomplete(TermUi* ui, const std::u16string& text) {
    ui->scanText = text;
    ui->journalOpen = 0;
    ui->promptOpen = 0;
    ui->promptText.clear();
    ui->scanState = TERM_SCAN_REFUSED;
    ui->scanShown = 1;
    ui->note = "Incomplete scan. Scan again.";
    return Due(ui, TermSignal{2, 1});
}

TermSignal TermScanRefusedUnseen(TermUi* ui, const std::u16string& text) {
    ui->scanText = text;
    ui->journalOpen = 0;
    ui->scanRefusedSmall = 1;
    ui->scanState = TERM_SCAN_REFUSED;
    ui->scanShown = 1;
    return Due(ui, TermSignal{2, 1});
}

void TermScanRefusalHeard(TermUi* ui) {
    ui->signalBells = 0;
    ui->signalFlash = 0;
    ui->refusalHeard = 1;
}
