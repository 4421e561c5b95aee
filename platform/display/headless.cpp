// The headless display: a screen of a given size that draws nothing, waits
// by calling the idle hook, and keeps every event. See headless.h.
#include "display/headless.h"
#include "window/core.h"

#include <cerrno>
#include <poll.h>

namespace {

// The initial values are the state after a reset: HeadlessReset assigns a fresh record, so a field
// added here is cleared with the others.
struct Headless {
    int width = 240;
    int height = 320;
    HeadlessIdleHook hook = nullptr;
    void* hookUser = nullptr;
    HeadlessEventSink sink = nullptr;
    void* sinkUser = nullptr;
    std::vector<DisplayEvent> events;
    int draws = 0;
    std::vector<HeadlessStep> steps;
    // Index of the next step to play; it stops at steps.size(), so the subtraction in
    // HeadlessStepsLeft cannot wrap.
    size_t nextStep = 0;
    std::vector<int> failedSteps;
};

Headless headless;

int Open(Display*) {
    return 1;
}
void Close(Display*) {}

void ScreenSize(Display*, int* width, int* height) {
    *width = headless.width;
    *height = headless.height;
}

void Draw(Display*) {
    ++headless.draws;
}

// Waits for fd to become readable; with timeout 0 only looks.
int Readable(int fd, int timeout) {
    struct pollfd p = {fd, POLLIN, 0};
    int result;
    // A signal that interrupts poll is no failure: the wait starts again with the whole timeout.
    do {
        result = poll(&p, 1, timeout);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// The wake-up descriptor is looked at first, so that a message already posted is handled before
// the hook acts on the screen.
int Wait(Display*, int wakeFd) {
    if (Readable(wakeFd, 0)) return DISPLAY_WAIT_INPUT;
    int acted = headless.hook != nullptr ? headless.hook(headless.hookUser) : HEADLESS_DONE;
    if (acted == HEADLESS_ACTED) return DISPLAY_WAIT_INPUT;
    // Any result other than the two known ones ends the input, as HEADLESS_DONE does.
    if (acted != HEADLESS_WAIT) return DISPLAY_WAIT_NO_MORE;
    // With timeout -1 poll cannot run out of time, so a 0 from Readable here means that poll
    // failed.
    return Readable(wakeFd, -1) ? DISPLAY_WAIT_INPUT : DISPLAY_WAIT_ERROR;
}

void Event(Display*, const DisplayEvent* event) {
    // Kept before the sink is called, so a sink that reads HeadlessEvents finds this event as the
    // last one.
    headless.events.push_back(*event);
    if (headless.sink != nullptr) headless.sink(headless.sinkUser, event);
}

Display headlessDisplay = {"headless", Open, Close, ScreenSize, Draw, Wait, Event, nullptr};

int PlayStep(const HeadlessStep& step) {
    switch (step.kind) {
    case HEADLESS_STEP_TYPE:
        return HeadlessType(step.text);
    case HEADLESS_STEP_KEY:
        return HeadlessPress(step.value);
    case HEADLESS_STEP_SHIFT_KEY:
        return HeadlessPressShifted(step.value);
    case HEADLESS_STEP_TAP:
        return HeadlessTap(step.value);
    case HEADLESS_STEP_CAPTION_OK:
        return HeadlessCaptionOk();
    case HEADLESS_STEP_CAPTION_CLOSE:
        return HeadlessCaptionClose();
    case HEADLESS_STEP_ANSWER:
        return HeadlessAnswer(step.value);
    case HEADLESS_STEP_COMMAND:
        return HeadlessCommand(step.value);
    case HEADLESS_STEP_CALL:
        // A call step counts as played even when its function is null, so it never appears among
        // the failed steps.
        if (step.call != nullptr) step.call(step.user);
        return 1;
    default:
        return 0;
    }
}

// The idle hook of HeadlessPlay: one step per call. A step that queues
// nothing (a call, a refused input) goes on to the next at once.
int PlaySteps(void*) {
    while (headless.nextStep < headless.steps.size()) {
        // The index moves on before the step is played, so a call step that asks HeadlessStepsLeft
        // is no longer counted itself.
        size_t index = headless.nextStep++;
        const HeadlessStep& step = headless.steps[index];
        if (!PlayStep(step)) {
            headless.failedSteps.push_back(static_cast<int>(index));
            continue;
        }
        // For the steps call, refused tap, key, one idle call plays all three: it records index 1
        // as failed and returns after the key. A call placed last runs at the next idle call, once
        // the core has handled that key.
        if (step.kind != HEADLESS_STEP_CALL) return HEADLESS_ACTED;
    }
    return HEADLESS_DONE;
}

// A control of the active window, or else of the open dialog (whose fields
// stay on the screen under a message box).
int FindControl(int controlId, ViewWindow* out) {
    ScreenView view;
    ViewCapture(&view);
    // The active window comes first, so an id found both in a message box and in the dialog under
    // it gives the box's control. Only direct children match.
    for (HWND owner : {view.active, view.activeDialog}) {
        for (const ViewWindow& w : view.windows) {
            if (owner != nullptr && w.parent == owner && w.depth > 0 && w.id == controlId) {
                *out = w;
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

Display* HeadlessDisplay(void) {
    return &headlessDisplay;
}

void HeadlessReset(void) {
    // This also drops the hook, sink, screen size and steps, so a test sets them after the reset.
    headless = Headless();
    CoreDiscardInput();
    CoreDiscardQuit();
    DisplaySetActive(&headlessDisplay);
}

void HeadlessSetScreenSize(int width, int height) {
    // Each dimension falls back by itself: 480 and 0 give 480 x 320.
    headless.width = width > 0 ? width : 240;
    headless.height = height > 0 ? height : 320;
}

void HeadlessSetIdleHook(HeadlessIdleHook hook, void* user) {
    headless.hook = hook;
    headless.hookUser = user;
}

void HeadlessSetEventSink(HeadlessEventSink sink, void* user) {
    headless.sink = sink;
    headless.sinkUser = user;
}

// The reference is to the live list, which grows with later events and is emptied by a reset; copy
// it to keep a snapshot.
const std::vector<DisplayEvent>& HeadlessEvents(void) {
    return headless.events;
}
int HeadlessDrawCount(void) {
    return headless.draws;
}

int HeadlessType(const WCHAR* text) {
    return InputText(text);
}
int HeadlessPress(int virtualKey) {
    return InputKey(virtualKey, 0);
}
int HeadlessPressShifted(int virtualKey) {
    return InputKey(virtualKey, 1);
}
int HeadlessTap(int controlId) {
    return InputFocus(controlId);
}
int HeadlessCaptionOk(void) {
    return InputCaptionOk();
}
int HeadlessCaptionClose(void) {
    return InputCaptionClose();
}
int HeadlessAnswer(int buttonId) {
    return InputBoxButton(buttonId);
}
int HeadlessCommand(int command) {
    return InputCommand(command);
}

HWND HeadlessDialog(void) {
    ScreenView view;
    ViewCapture(&view);
    return view.activeDialog;
}

int HeadlessDialogId(void) {
    ScreenView view;
    ViewCapture(&view);
    // -1 means no dialog, while 0 is an open dialog whose template id is not known.
    return view.activeDialog != nullptr ? view.dialogTemplateId : -1;
}

int HeadlessControlText(int controlId, std::u16string* out) {
    ViewWindow w;
    out->clear();
    if (!FindControl(controlId, &w)) return 0;
    *out = w.text;
    return 1;
}

int HeadlessControlView(int controlId, ViewWindow* out) {
    return FindControl(controlId, out);
}

int HeadlessFocusId(void) {
    ScreenView view;
    ViewCapture(&view);
    for (const ViewWindow& w : view.windows)
        if (w.focused) return w.depth > 0 ? w.id : 0;
    return 0;
}

int HeadlessBox(ViewMessageBox* out) {
    ScreenView view;
    ViewCapture(&view);
    *out = view.box;
    // The caller's record is overwritten even when no box is open.
    return view.box.window != nullptr;
}

void HeadlessPlay(const HeadlessStep* steps, int count) {
    // A negative count plays nothing. The copy is shallow: the text and user pointers must stay
    // valid until their steps are played.
    headless.steps.assign(steps, steps + (count > 0 ? count : 0));
    headless.nextStep = 0;
    headless.failedSteps.clear();
    // This replaces the hook set before; setting another one later stops the play with its
    // remaining steps unplayed.
    HeadlessSetIdleHook(PlaySteps, nullptr);
}

int HeadlessStepsLeft(void) {
    return static_cast<int>(headless.steps.size() - headless.nextStep);
}

const std::vector<int>& HeadlessFailedSteps(void) {
    return headless.failedSteps;
}
