// What the status row says became of the last scan, and the terminal's
// signal for it, for the orders in which the program handles a scan: signal
// at once, a notice then a signal, a notice alone, nothing at all.
#include "display/terminal_scan.h"

#include "display/terminal_input.h"

#include "winuser.h"

#include <gtest/gtest.h>

namespace {

HWND Box(int n) {
    return (HWND)(uintptr_t)n;
}

enum StepKind {
    SEND,    // the display sends a scan
    ACCEPT,  // the driver signals with both indicators on
    REFUSE,  // the driver signals with indicator 3 alone
    BOX,     // the program waits with a box open (value: which box)
    IDLE,    // the program waits with no box open
};

struct Step {
    int kind;
    int value;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    int state;
    int bells;
    int flash;
};

TEST(TermScanOutcome, EachOrderOfHandlingGivesItsOutcomeAndSignal) {
    const Case cases[] = {
        {"accepted at once", {{SEND, 0}, {ACCEPT, 0}, {IDLE, 0}}, TERM_SCAN_ACCEPTED, 1, 0},
        {"refused at once", {{SEND, 0}, {REFUSE, 0}, {IDLE, 0}}, TERM_SCAN_REFUSED, 2, 1},
        {"refused after its notice",
         {{SEND, 0}, {BOX, 30}, {BOX, 30}, {REFUSE, 0}, {IDLE, 0}},
         TERM_SCAN_REFUSED, 2, 1},
        {"a notice without a signal", {{SEND, 0}, {BOX, 30}, {IDLE, 0}}, TERM_SCAN_REFUSED, 0, 0},
        {"nothing changed", {{SEND, 0}, {IDLE, 0}}, TERM_SCAN_IGNORED, 0, 0},
        // A box that was open before the scan says nothing about it.
        {"under an older box", {{BOX, 31}, {SEND, 31}, {BOX, 31}}, TERM_SCAN_IGNORED, 0, 0},
        {"under an older box, then a notice",
         {{BOX, 31}, {SEND, 31}, {BOX, 32}, {BOX, 31}},
         TERM_SCAN_REFUSED, 0, 0},
        // A read of the scanner device: only its signal reaches the display.
        {"a device read accepted", {{ACCEPT, 0}, {IDLE, 0}}, TERM_SCAN_ACCEPTED, 1, 0},
        {"a device read after an ignored scan",
         {{SEND, 0}, {IDLE, 0}, {REFUSE, 0}, {IDLE, 0}},
         TERM_SCAN_REFUSED, 2, 1},
        {"the next scan decides anew",
         {{SEND, 0}, {REFUSE, 0}, {IDLE, 0}, {SEND, 0}, {IDLE, 0}},
         TERM_SCAN_IGNORED, 0, 0},
    };
    for (const Case& c : cases) {
        TermUi ui{};
        ui.menuOpen = -1;
        ScreenView view{};
        TermSignal last{0, 0};
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case SEND:
                view.box.window = step.value ? Box(step.value) : nullptr;
                TermScanSent(&ui, u"NV26D510185", &view);
                EXPECT_EQ(ui.scanState, TERM_SCAN_PENDING) << c.what;
                EXPECT_EQ(ui.scanShown, 0) << c.what;
                last = TermSignal{0, 0};
                break;
            case ACCEPT:
            case REFUSE:
                ui.indicator2 = step.kind == ACCEPT;
                ui.indicator3 = 1;
                last = TermScanSignalled(&ui);
                EXPECT_EQ(ui.signalBells, last.bells) << c.what;
                EXPECT_EQ(ui.signalFlash, last.flash) << c.what;
                break;
            case BOX:
                view.box.window = Box(step.value);
                TermScanIdle(&ui, &view);
                break;
            case IDLE:
                view.box.window = nullptr;
                TermScanIdle(&ui, &view);
                break;
            }
        }
        EXPECT_EQ(ui.scanState, c.state) << c.what;
        EXPECT_EQ(ui.scanShown, 1) << c.what;
        EXPECT_EQ(last.bells, c.bells) << c.what;
        EXPECT_EQ(last.flash, c.flash) << c.what;
    }
}

TEST(TermScanOutcome, ADeviceReadHasNoTextOfItsOwn) {
    TermUi ui{};
    ScreenView view{};
    TermScanSent(&ui, u"NV26D510185", &view);
    ui.indicator2 = ui.indicator3 = 1;
    TermScanSignalled(&ui);
    EXPECT_EQ(ui.scanText, u"NV26D510185"); // the display's own scan keeps its text
    TermScanSignalled(&ui);                 // the next signal with nothing sent
    EXPECT_TRUE(ui.scanText.empty());
}

// What the status row names a scan by: a typed entry's signal by the text of
// the field it was typed in (no scan was sent), a signal under the box of an
// earlier scan by that busy scan's own text, and a scan handled without a
// signal but now held by a field (a bin label) by that field's label.
TEST(TermScanOutcome, EachOutcomeIsNamedByWhatWasHandled) {
    TermUi ui{};
    ui.menuOpen = -1;
    ScreenView view{};
    view.activeDialog = Box(100);
    ViewWindow label{}, location{};
    label.kind = VIEW_STATIC;
    label.parent = view.activeDialog;
    label.visible = 1;
    label.text = u"Location";
    location.kind = VIEW_EDIT;
    location.parent = view.activeDialog;
    location.visible = 1;
    location.window = Box(318);
    location.text = u"Z-99";
    view.windows = {label, location};
    view.focus = location.window;
    // Enter typed in Location, refused: named by the field's text.
    TermHandleKey(&ui, &view, {TK_ENTER, 0});
    ui.indicator3 = 1;
    TermScanSignalled(&ui);
    EXPECT_EQ(ui.scanText, u"Z-99");
    // The program waited with no box: a later device read is not the entry.
    TermScanIdle(&ui, &view);
    TermScanSignalled(&ui);
    EXPECT_TRUE(ui.scanText.empty());
    // A scan behind an open box keeps its own text when it is refused.
    view.box.window = Box(31);
    TermScanSent(&ui, u"NV26D510185", &view);
    TermScanSignalled(&ui);
    EXPECT_EQ(ui.scanText, u"NV26D510185");
    // A bin label taken into Location: no signal, the field holds it.
    view.box.window = nullptr;
    TermScanSent(&ui, u"A-01-01", &view);
    view.windows[1].text = u"A-01-01  ";
    EXPECT_EQ(TermScanIdle(&ui, &view), 1);
    EXPECT_EQ(ui.scanState, TERM_SCAN_FIELD);
    EXPECT_EQ(ui.scanLabel, u"Location");
    // A scan no field holds changed nothing.
    TermScanSent(&ui, u"NV26D519999", &view);
    TermScanIdle(&ui, &view);
    EXPECT_EQ(ui.scanState, TERM_SCAN_IGNORED);
}

TEST(TermScanOutcome, RefusedUnseenWhileTheScreenIsTooSmall) {
    TermUi ui{};
    ui.scanText = u"NV26D510185"; // the scan before, whose text must not stay
    TermSignal signal = TermScanRefusedUnseen(&ui, u"");
    EXPECT_TRUE(ui.scanText.empty());
    EXPECT_EQ(signal.bells, 2);
    EXPECT_EQ(signal.flash, 1);
    EXPECT_EQ(ui.scanRefusedSmall, 1);
    EXPECT_EQ(ui.scanState, TERM_SCAN_REFUSED);
}

// The scan prompt on a screen too small to show the form: the scan is not
// sent blind, and the refusal is signalled.
TEST(TermScanOutcome, ThePromptSendsNothingWhileTheScreenIsTooSmall) {
    TermUi ui{};
    ui.menuOpen = -1;
    ui.tooSmall = 1;
    ScreenView view{};
    TermHandleKey(&ui, &view, {TK_FUNCTION, 2});
    for (char c : std::string("NV26D510185")) TermHandleKey(&ui, &view, {TK_CHAR, c});
    EXPECT_EQ(TermHandleKey(&ui, &view, {TK_ENTER, 0}), 0);
    EXPECT_EQ(ui.scanRefusedSmall, 1);
    EXPECT_EQ(ui.scanState, TERM_SCAN_REFUSED);
    EXPECT_EQ(ui.signalBells, 2);
    EXPECT_EQ(ui.signalFlash, 1);
    EXPECT_FALSE(ui.promptOpen);
    EXPECT_TRUE(ui.note.empty()); // not "No scanner": nothing was tried
}

} // namespace
