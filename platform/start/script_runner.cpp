// The script display (see script_runner.h): a display record whose wait runs
// script commands and whose event callback writes the transcript.
//
// Transcript lines (texts quoted with ScriptQuote, in code-page bytes):
//   form ID "CAPTION"   a dialog from template ID has been initialised
//   end ID              that dialog has ended
//   box "CAPTION" "TEXT" BUTTONS default=BUTTON
//   indicator N "V"     vibrator V     goodread
//   field ID "TEXT"     the answer to show
//   fail LINE: WHAT     error LINE: WHAT
#include "script_runner.h"

#include "../../drivers/standin.h"
#include "display/display.h"
#include "script_expect.h"
#include "script_language.h"
#include "window/core.h"
#include "testhooks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <vector>

namespace {

const int kScreenWidth = 240;
const int kScreenHeight = 320;
// Closing at the end gives up after this many rounds (a window that refuses).
const int kEndRounds = 64;

// A running dialog. Its form line waits until its initialisation is over:
// a dialog whose initialisation refused prints neither form nor end.
struct OpenForm {
    int id;
    std::string caption;
    bool shown; // the form line has been printed
};

struct ScriptRun {
    std::istream* input;
    int lineNumber;
    int failures;
    bool inputEnded;
    int endRounds;
    std::vector<OpenForm> openForms; // running dialogs, innermost last
    bool earlyBox;                   // a box the program showed before it had a window is open
};

ScriptRun run;

void Emit(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The run stops where it is: no window is closed as a person would (no
// WM_CLOSE, no answer to a box, so no program logic runs on), the windows
// are only destroyed, and the process leaves through its exit path.
[[noreturn]] void StopWithError(int line, const std::string& what) {
    Emit("error " + std::to_string(line) + ": " + what);
    std::vector<HWND> windows = CoreTopLevel();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) DestroyWindow(*window);
    std::exit(SCRIPT_EXIT_ERROR);
}

void Fail(const std::string& what) {
    run.failures++;
    Emit("fail " + std::to_string(run.lineNumber) + ": " + what);
}

std::string Narrow(const std::u16string& text) {
    if (text.empty()) return std::string();
    int size = static_cast<int>(text.size());
    std::string out(text.size() * 2 + 1, '\0');
    int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), size, out.data(),
                                     static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

std::u16string Wide(const std::string& text) {
    std::u16string out(text.size(), u'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                     out.data(), static_cast<int>(out.size()));
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

// --- the transcript ---

std::string BoxButtons(UINT style, int* count, const char* const** names) {
    static const char* const ok[] = {"ok"};
    static const char* const okCancel[] = {"ok", "cancel"};
    static const char* const yesNoCancel[] = {"yes", "no", "cancel"};
    static const char* const yesNo[] = {"yes", "no"};
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        *names = okCancel, *count = 2;
        break;
    case MB_YESNOCANCEL:
        *names = yesNoCancel, *count = 3;
        break;
    case MB_YESNO:
        *names = yesNo, *count = 2;
        break;
    default:
        *names = ok, *count = 1;
        break;
    }
    std::string list;
    for (int i = 0; i < *count; i++) list += (i ? "," : "") + std::string((*names)[i]);
    return list;
}

// A box that comes before the program has any window of its own (a notice
// that ends the program before it runs, such as another copy holding the
// device) cannot be answered by the script, whose commands are for the
// running program: it is told on standard error and answered with its
// default button.
bool IsEarlyBox() {
    return CoreTopLevel().size() <= 1;
}

void EmitBox(const DisplayEvent* event) {
    if (IsEarlyBox()) {
        run.earlyBox = true;
        std::fprintf(stderr, "ostrascan: %s\n", Narrow(event->detail).c_str());
        return;
    }
    UINT style = static_cast<UINT>(event->value);
    int count = 0;
    const char* const* names = nullptr;
    std::string buttons = BoxButtons(style, &count, &names);
    int index = static_cast<int>((style & MB_DEFMASK) >> 8);
    const char* byDefault = names[index < count ? index : 0];
    Emit("box " + ScriptQuote(Narrow(event->text)) + " " + ScriptQuote(Narrow(event->detail)) +
         " " + buttons + " default=" + byDefault);
}

// Dialogs run nested, so the one that ends is the innermost.
void EmitDialogEnded(int id) {
    if (run.openForms.empty()) return;
    OpenForm ended = run.openForms.back();
    run.openForms.pop_back();
    if (ended.shown) Emit("end " + std::to_string(id));
}

// The program waits for input: every dialog has finished its initialisation,
// except the innermost while a message box is open (a box that its
// initialisation showed; boxes after it come from input, after a wait).
void EmitFormsShown(const ScreenView& view) {
    size_t settled = run.openForms.size();
    if (view.box.window && settled > 0 && !run.openForms.back().shown) settled--;
    for (size_t i = 0; i < settled; i++) {
        OpenForm& form = run.openForms[i];
        if (form.shown) continue;
        form.shown = true;
        Emit("form " + std::to_string(form.id) + " " + ScriptQuote(form.caption));
    }
}

void ScriptEvent(Display* display, const DisplayEvent* event) {
    switch (event->kind) {
    case DISPLAY_EVENT_DIALOG_SHOWN:
        run.openForms.push_back({event->number, Narrow(event->text), false});
        break;
    case DISPLAY_EVENT_DIALOG_ENDED:
        EmitDialogEnded(event->number);
        break;
    case DISPLAY_EVENT_BOX_SHOWN:
        EmitBox(event);
        break;
    case DISPLAY_EVENT_INDICATOR:
        Emit("indicator " + std::to_string(event->number) + " " +
             ScriptQuote(Narrow(event->detail)));
        break;
    case DISPLAY_EVENT_VIBRATOR:
        Emit("vibrator " + std::to_string(event->value));
        break;
    case DISPLAY_EVENT_GOOD_READ:
        Emit("goodread");
        break;
    default:
        break;
    }
}

// --- the commands ---

// The active dialog's control, or none (with the reason in *why).
HWND DialogControl(const ScreenView& view, int id, std::string* why) {
    if (!view.activeDialog) {
        *why = "no dialog is open";
        return nullptr;
    }
    HWND control = GetDlgItem(view.activeDialog, id);
    if (!control) *why = "no control " + std::to_string(id) + " in the active dialog";
    return control;
}

std::string ControlText(HWND control) {
    int length = GetWindowTextLengthW(control);
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return Narrow(text);
}

std::string ProgramDirectory() {
    WCHAR path[4096];
    char host[8192];
    DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    if (length == 0 || length >= 4096 || OstraPlatformToHostPath(path, host, sizeof host) < 0)
        return ".";
    std::string text(host);
    size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

// The bytes of a file in the program directory; false when there is none.
bool ReadProgramFile(const std::string& name, std::string* bytes) {
    std::ifstream file(ProgramDirectory() + "/" + name, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// What the script sees of the screen it was given for the check.
const ScreenView* sightView;

int SightControlText(int id, std::string* text, std::string* why) {
    HWND control = DialogControl(*sightView, id, why);
    if (!control) return 0;
    *text = ControlText(control);
    return 1;
}

int SightActiveTemplate() {
    return sightView->activeDialog ? sightView->dialogTemplateId : 0;
}

int SightReadFile(const std::string& name, std::string* bytes) {
    return ReadProgramFile(name, bytes) ? 1 : 0;
}

const ScriptSight sight = {SightControlText, SightActiveTemplate, SightReadFile};

void Expect(const ScreenView& view, const ScriptCommand& command) {
    sightView = &view;
    std::string failure = ScriptExpectFailure(command, sight);
    if (!failure.empty()) Fail(failure);
}

// Commands that give the program no input. Returns 0.
int RunCheck(const ScreenView& view, const ScriptCommand& command) {
    std::string why;
    switch (command.kind) {
    case SCRIPT_CLOCK:
        OstraClockSet(&command.time);
        break;
    case SCRIPT_SHOW: {
        HWND control = DialogControl(view, command.number, &why);
        if (!control) StopWithError(run.lineNumber, why);
        Emit("field " + std::to_string(command.number) + " " + ScriptQuote(ControlText(control)));
        break;
    }
    case SCRIPT_EXPECT_FIELD:
    case SCRIPT_EXPECT_FORM:
    case SCRIPT_EXPECT_FILE:
    case SCRIPT_EXPECT_NOFILE:
        Expect(view, command);
        break;
    default:
        break;
    }
    return 0;
}

// Feeds the input of one command. 1 when input was queued; stops the run
// when the input does not apply to what the screen shows.
int RunInput(const ScreenView& view, const ScriptCommand& command) {
    std::string why;
    int line = run.lineNumber;
    switch (command.kind) {
    case SCRIPT_COMMAND:
        if (view.activeDialog)
            StopWithError(line, "the main window takes no input while a dialog is open");
        if (!InputCommand(command.number)) StopWithError(line, "the main window is not there");
        return 1;
    case SCRIPT_SCAN:
    case SCRIPT_SCANRAW: {
        int framed = command.kind == SCRIPT_SCAN;
        // With no driver loaded the read goes nowhere, as on the device.
        return StandinDeliverRead(command.text.data(), static_cast<int>(command.text.size()),
                                  framed);
    }
    case SCRIPT_FOCUS:
        if (!DialogControl(view, command.number, &why)) StopWithError(line, why);
        if (!InputFocus(command.number))
            StopWithError(line,
                          "control " + std::to_string(command.number) + " cannot take the focus");
        return 1;
    case SCRIPT_TYPE:
        if (!InputText(Wide(command.text).c_str())) StopWithError(line, "no window takes the keys");
        return 1;
    case SCRIPT_SETTEXT: {
        HWND control = DialogControl(view, command.number, &why);
        if (!control) StopWithError(line, why);
        SetWindowTextW(control, Wide(command.text).c_str());
        return 1;
    }
    case SCRIPT_KEY:
        if (!InputKey(command.number, command.shift))
            StopWithError(line, "no window takes the keys");
        return 1;
    case SCRIPT_OK:
        if (!view.activeDialog || !InputCaptionOk())
            StopWithError(line, "no dialog with an OK button is open");
        return 1;
    case SCRIPT_CLOSE:
        if (!InputCaptionClose()) StopWithError(line, "no window is open");
        return 1;
    default:
        return RunCheck(view, command);
    }
}

int RunAnswer(const ScreenView& view, const ScriptCommand& command) {
    if (!view.box.window) StopWithError(run.lineNumber, "answer with no message box open");
    if (!InputBoxButton(command.number))
        StopWithError(run.lineNumber, "the message box has no such button");
    return 1;
}

// A read reaches the driver whatever the screen shows: the driver queues it
// and posts its notification, which the open box's message loop delivers.
// The clock is no input: a replay sets it to the moment of the answer.
bool ComesWhileABoxIsOpen(const ScriptCommand& command) {
    return command.kind == SCRIPT_ANSWER || command.kind == SCRIPT_SCAN ||
           command.kind == SCRIPT_SCANRAW || command.kind == SCRIPT_CLOCK;
}

// One script command. 1 when it gave the program input.
int RunCommand(const ScriptCommand& command) {
    ScreenView view;
    ViewCapture(&view);
    if (command.kind == SCRIPT_ANSWER) return RunAnswer(view, command);
    if (view.box.window && !ComesWhileABoxIsOpen(command))
        StopWithError(run.lineNumber,
                      "a message box is open: only answer, scan, scanraw and clock can come now");
    return RunInput(view, command);
}

// The next command of the script; false at its end.
bool NextCommand(ScriptCommand* command) {
    std::string line, error;
    while (std::getline(*run.input, line)) {
        run.lineNumber++;
        if (!ScriptParseLine(line, command, &error)) StopWithError(run.lineNumber, error);
        if (command->kind != SCRIPT_NONE) return true;
    }
    return false;
}

// After the last command: Escape for each dialog, then the main window's
// close button.
int CloseAtEnd() {
    ScreenView view;
    ViewCapture(&view);
    if (view.box.window)
        StopWithError(run.lineNumber + 1, "the script ended while a message box is open");
    if (++run.endRounds > kEndRounds) return DISPLAY_WAIT_NO_MORE;
    if (view.activeDialog && InputKey(VK_ESCAPE, 0)) return DISPLAY_WAIT_INPUT;
    if (InputCaptionClose()) return DISPLAY_WAIT_INPUT;
    return DISPLAY_WAIT_NO_MORE;
}

bool Readable(int fd) {
    struct pollfd poller = {fd, POLLIN, 0};
    return poll(&poller, 1, 0) > 0;
}

int ScriptWait(Display* display, int wakeFd) {
    ScreenView view;
    ViewCapture(&view);
    if (run.earlyBox && view.box.window) {
        run.earlyBox = false;
        if (InputBoxButton(view.box.defaultButton)) return DISPLAY_WAIT_INPUT;
    }
    EmitFormsShown(view);
    for (;;) {
        // A read posted by the driver's own thread is taken first.
        if (Readable(wakeFd)) return DISPLAY_WAIT_INPUT;
        ScriptCommand command;
        if (!run.inputEnded && NextCommand(&command)) {
            if (RunCommand(command)) return DISPLAY_WAIT_INPUT;
            continue;
        }
        run.inputEnded = true;
        return CloseAtEnd();
    }
}

int ScriptOpen(Display* display) {
    return 1;
}

void ScriptSize(Display* display, int* width, int* height) {
    *width = kScreenWidth;
    *height = kScreenHeight;
}

Display scriptDisplay = {"script", ScriptOpen, nullptr,     ScriptSize,
                         nullptr,  ScriptWait, ScriptEvent, &run};

} // namespace

int ScriptRunProgram(std::istream* script) {
    run = ScriptRun{script, 0, 0, false, 0, {}, false};
    if (!DisplaySetActive(&scriptDisplay)) {
        std::fprintf(stderr, "ostrascan: the script display cannot open\n");
        return SCRIPT_EXIT_ERROR;
    }
    static WCHAR commandLine[1] = {0};
    // A program that refused to run (its notice went to standard error) took
    // none of the script.
    if (WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOW) != 0)
        return SCRIPT_EXIT_ERROR;
    // Commands left when the program has ended cannot be carried out.
    ScriptCommand command;
    if (!run.inputEnded && NextCommand(&command))
        StopWithError(run.lineNumber, "the program has ended");
    return run.failures ? SCRIPT_EXIT_FAILED : SCRIPT_EXIT_PASSED;
}
