// The headless display and the in-process harness that drives it.
//
// The headless display draws nothing; when the program waits for input with
// an empty queue it calls the idle hook, which acts as a person would: type
// into the focused field, press keys, tap a control, a caption's OK or close
// button, answer a message box, choose a menu command. What the screen shows
// is read through the view (ViewCapture) or the readers below; events
// (forms shown and ended, boxes shown and answered, scanner feedback) go to
// the event sink and are kept for the test. The harness acts only through
// the display's input; it never reaches into a program's own state.
//
// Promises:
//  - the screen is 240 x 320 pixels unless HeadlessSetScreenSize says else;
//  - without an idle hook (or when it says HEADLESS_DONE) the display has
//    no more input: the core then closes the innermost window as its close
//    button would, step by step, until the program ends, so a run never
//    hangs on a forgotten form;
//  - HEADLESS_WAIT blocks (without polling) until another thread posts a
//    message, then the hook is called again when the queue is empty.
#pragma once

#include "display/display.h"

#include <string>
#include <vector>

#define HEADLESS_ACTED 1 // the hook fed input
#define HEADLESS_WAIT 0  // nothing to do until another thread posts
#define HEADLESS_DONE (-1)

// Called when the program waits for input with an empty queue.
typedef int (*HeadlessIdleHook)(void* user);
// Called for every display event, after it has been kept.
typedef void (*HeadlessEventSink)(void* user, const DisplayEvent* event);

Display* HeadlessDisplay(void);
// Makes the headless display active and clears it: 240 x 320, no hook, no
// sink, no events kept, no steps; input still queued and a quit request
// left by the run before are dropped, so that nothing of one test reaches
// the next (messages posted by the program stay).
void HeadlessReset(void);
void HeadlessSetScreenSize(int width, int height);
void HeadlessSetIdleHook(HeadlessIdleHook hook, void* user);
void HeadlessSetEventSink(HeadlessEventSink sink, void* user);
// Every event since the last reset, in order.
const std::vector<DisplayEvent>& HeadlessEvents(void);
// How many times the core asked the display to draw.
int HeadlessDrawCount(void);

// Acting as a person. Each queues input as display.h's Input* functions and
// returns their result (0: it does not apply to what the screen shows).
int HeadlessType(const WCHAR* text);
int HeadlessPress(int virtualKey);
int HeadlessPressShifted(int virtualKey);
int HeadlessTap(int controlId);
int HeadlessCaptionOk(void);
int HeadlessCaptionClose(void);
int HeadlessAnswer(int buttonId);
int HeadlessCommand(int command);

// Reading the screen.
// The open dialog (the innermost) and its template id; none / -1 without.
HWND HeadlessDialog(void);
int HeadlessDialogId(void);
// The text of the control with that id in the active window (the box, the
// dialog, the main window), or else in the open dialog under a box; 1, or 0
// (out cleared) when there is none.
int HeadlessControlText(int controlId, std::u16string* out);
// The control id of the window that has the focus (0 for none or a window
// that is not a control).
int HeadlessFocusId(void);
// The open message box: 1 and *out filled, or 0 when none is open.
int HeadlessBox(ViewMessageBox* out);
// The view of one control, found as by HeadlessControlText; 0 for none.
int HeadlessControlView(int controlId, ViewWindow* out);

// A list of steps played one per idle call, then HEADLESS_DONE. A step
// whose input does not apply is counted as failed and the play goes on.
enum HeadlessStepKind {
    HEADLESS_STEP_TYPE = 1,      // text
    HEADLESS_STEP_KEY,           // value: virtual key
    HEADLESS_STEP_SHIFT_KEY,     // value: virtual key with Shift
    HEADLESS_STEP_TAP,           // value: control id
    HEADLESS_STEP_CAPTION_OK,    //
    HEADLESS_STEP_CAPTION_CLOSE, //
    HEADLESS_STEP_ANSWER,        // value: button id of the open box
    HEADLESS_STEP_COMMAND,       // value: command to the main window
    HEADLESS_STEP_CALL,          // call(user): the test looks at the screen
};

struct HeadlessStep {
    int kind;
    int value;
    const WCHAR* text;
    void (*call)(void* user);
    void* user;
};

// Copies the steps and installs the player as the idle hook.
void HeadlessPlay(const HeadlessStep* steps, int count);
// Steps not yet played, and those whose input did not apply (indexes).
int HeadlessStepsLeft(void);
const std::vector<int>& HeadlessFailedSteps(void);
