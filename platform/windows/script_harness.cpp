// Script mode on the Windows build (see script_harness.h).
//
// Everything runs on the program's own thread: a message-only window of
// ours takes a timer, and a timer message comes only when the thread's queue
// holds no posted message and no input, that is when the program waits. Its
// handler then prints what the program shows and carries out the next
// command. Keys are sent as keyboard input; the next command waits until
// the program has taken every key sent (a keyboard hook counts them).
#include "script_harness.h"

#include "../start/script_expect.h"
#include "../start/script_language.h"
#include "../start/script_runner.h"
#include "desktop_dialog.h"
#include "script_hooks.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UINT kTick = 10;        // milliseconds: the timer's period
const int kEndRounds = 64;    // closing at the end gives up after this many
const DWORD kKeyLimit = 5000; // milliseconds for sent keys to reach the program
const int kShowTicks = 100;   // ticks a dialog may take to become visible
const UINT kCodePage = 1252;  // the device's code page
const wchar_t kHarnessClass[] = L"OstrascanScriptHarness";

// A running dialog; its form line waits until its initialisation is over.
struct OpenForm {
    int id;
    HWND window; // null until the dialog is made
    std::string caption;
    bool shown; // the form line has been printed
};

struct OpenBox {
    HWND window;
    bool shown; // the box line has been printed (or the box went to standard error)
    bool early; // shown before the program had a window: answered with its default
};

struct Harness {
    std::vector<std::string> lines;
    size_t next; // index of the next line to read
    int lineNumber;
    int failures;
    bool inputEnded;
    int endRounds;
    std::vector<OpenForm> forms; // innermost last
    std::vector<OpenBox> boxes;  // innermost last
    HWND harness;
    HWND main;
    bool mainGone;
    HHOOK callHook;
    HHOOK keyHook;
    int keysInFlight;
    DWORD keysSent; // tick count at the last keys sent
    int unshownTicks;
    std::wstring folder; // the program's folder, with its final backslash
    LONGLONG logOffset;  // SCANNER.LOG's bytes already read
    std::string logRest; // a line of it not yet ended
    HANDLE out;
};

Harness run;

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return "";
    int size = WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                            nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return L"";
    int size =
        MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), &out[0],
                            size);
    return out;
}

std::wstring TextOf(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {0};
    GetClassNameW(window, name, 64);
    return name;
}

void Write(HANDLE handle, const std::string& text) {
    DWORD written = 0;
    if (handle && handle != INVALID_HANDLE_VALUE)
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void EmitRaw(const std::string& line) {
    Write(run.out, line + "\n");
}

// --- the driver's trace ---

bool IsFeedback(const std::string& line) {
    return line.compare(0, 10, "indicator ") == 0 || line.compare(0, 9, "vibrator ") == 0 ||
           line == "goodread";
}

// The trace writes an indicator's text as it came; the transcript quotes it.
std::string FeedbackLine(const std::string& line) {
    if (line.compare(0, 10, "indicator ") != 0) return line;
    size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) return line;
    return line.substr(0, open) + ScriptQuote(line.substr(open + 1, close - open - 1));
}

// Prints the feedback the driver has written since the last look. The
// driver writes it on the program's thread, as the program calls it, so
// looking before every other line keeps the transcript in order.
void DrainFeedback() {
    HANDLE log = CreateFileW((run.folder + L"SCANNER.LOG").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at;
    at.QuadPart = run.logOffset;
    std::string text;
    if (SetFilePointerEx(log, at, nullptr, FILE_BEGIN)) {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(log, chunk, sizeof chunk, &got, nullptr) && got > 0)
            text.append(chunk, got);
    }
    CloseHandle(log);
    run.logOffset += static_cast<LONGLONG>(text.size());
    text = run.logRest + text;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsFeedback(line)) EmitRaw(FeedbackLine(line));
    }
    run.logRest = text.substr(start);
}

LONGLONG LogSize() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW((run.folder + L"SCANNER.LOG").c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Emit(const std::string& line) {
    DrainFeedback();
    EmitRaw(line);
}

// --- the program's windows ---

BOOL CALLBACK FindMain(HWND window, LPARAM data) {
    HWND* found = reinterpret_cast<HWND*>(data);
    if (window == run.harness || !IsWindowVisible(window) || GetParent(window) != nullptr)
        return TRUE;
    if (ClassOf(window) == L"#32770") return TRUE;
    *found = window;
    return FALSE;
}

// The program's main window: its first visible top-level window that is
// not a dialog. Null before it shows.
HWND MainWindow() {
    if (run.main && IsWindow(run.main)) return run.main;
    if (run.main) {
        run.mainGone = true;
        return nullptr;
    }
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMain, reinterpret_cast<LPARAM>(&found));
    run.main = found;
    return found;
}

OpenBox* CurrentBox() {
    while (!run.boxes.empty() && !IsWindow(run.boxes.back().window)) run.boxes.pop_back();
    return run.boxes.empty() ? nullptr : &run.boxes.back();
}

// The innermost form whose window is made, or null.
OpenForm* ActiveForm() {
    for (auto form = run.forms.rbegin(); form != run.forms.rend(); ++form)
        if (form->window) return &*form;
    return nullptr;
}

HWND ActiveWindow() {
    if (OpenBox* box = CurrentBox()) return box->window;
    if (OpenForm* form = ActiveForm()) return form->window;
    return MainWindow();
}

// The run stops where it is. No window is closed as a person would (no
// WM_CLOSE, no answer to a box): the windows are only destroyed, and the
// process leaves through its exit path.
[[noreturn]] void StopWithError(int line, const std::string& what) {
    Emit("error " + std::to_string(line) + ": " + what);
    ScriptHooksWatchDialogs(nullptr);
    for (auto box = run.boxes.rbegin(); box != run.boxes.rend(); ++box)
        if (IsWindow(box->window)) DestroyWindow(box->window);
    for (auto form = run.forms.rbegin(); form != run.forms.rend(); ++form)
        if (form->window && IsWindow(form->window)) DestroyWindow(form->window);
    if (HWND main = MainWindow()) DestroyWindow(main);
    std::exit(SCRIPT_EXIT_ERROR);
}

void Fail(const std::string& what) {
    run.failures++;
    Emit("fail " + std::to_string(run.lineNumber) + ": " + what);
}

void FormStarting(int id) {
    run.forms.push_back({id, nullptr, "", false});
}

void FormEnded(int id) {
    if (run.forms.empty()) return;
    OpenForm ended = run.forms.back();
    run.forms.pop_back();
    if (ended.shown) Emit("end " + std::to_string(id));
}

const ScriptDialogWatch dialogWatch = {FormStarting, FormEnded};

// Every dialog comes to its WM_INITDIALOG: the first after a form starts is
// that form's, any other is a message box's.
LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_INITDIALOG) {
        if (!run.forms.empty() && run.forms.back().window == nullptr) {
            run.forms.back().window = call->hwnd;
            run.forms.back().caption = Narrow(TextOf(call->hwnd));
        } else {
            run.boxes.push_back({call->hwnd, false, MainWindow() == nullptr});
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Counts the sent keys as the program takes them off its queue.
LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && run.keysInFlight > 0) run.keysInFlight--;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

const char* ButtonName(int id) {
    switch (id) {
    case IDOK:
        return "ok";
    case IDCANCEL:
        return "cancel";
    case IDYES:
        return "yes";
    default:
        return "no";
    }
}

// The box's text: its static control that holds text (the icon's has none).
std::wstring BoxText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == L"Static" && !TextOf(child).empty()) return TextOf(child);
    return L"";
}

// The buttons it has, in the order the transcript names them, and the
// default one.
const int kBoxButtons[] = {IDOK, IDYES, IDNO, IDCANCEL};

int BoxDefault(HWND box) {
    for (int id : kBoxButtons) {
        HWND button = GetDlgItem(box, id);
        if (button && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return id;
    }
    LRESULT byDialog = SendMessageW(box, DM_GETDEFID, 0, 0);
    return HIWORD(byDialog) == DC_HASDEFID ? LOWORD(byDialog) : IDOK;
}

void NoteBox(OpenBox* box) {
    if (box->shown) return;
    box->shown = true;
    if (box->early) {
        Write(GetStdHandle(STD_ERROR_HANDLE), "ostrascan: " + Narrow(BoxText(box->window)) + "\n");
        return;
    }
    std::string buttons;
    for (int id : kBoxButtons)
        if (GetDlgItem(box->window, id))
            buttons += (buttons.empty() ? "" : ",") + std::string(ButtonName(id));
    Emit("box " + ScriptQuote(Narrow(TextOf(box->window))) + " " +
         ScriptQuote(Narrow(BoxText(box->window))) + " " + buttons +
         " default=" + ButtonName(BoxDefault(box->window)));
}

// Every form has finished its initialisation, except the innermost while a
// box is open that it showed during it.
void EmitFormsShown() {
    size_t settled = run.forms.size();
    if (CurrentBox() && settled > 0 && !run.forms.back().shown) settled--;
    for (size_t i = 0; i < settled; i++) {
        OpenForm& form = run.forms[i];
        if (form.shown || !form.window) continue;
        form.shown = true;
        Emit("form " + std::to_string(form.id) + " " + ScriptQuote(form.caption));
        // The desktop's fonts must show every control whole; the terminal's
        // cells always do, so a cut is a difference between the builds.
        for (const std::string& cut : DesktopDialogCuts(form.window))
            Fail("form " + std::to_string(form.id) + ": " + cut);
    }
}

// --- input ---

bool IsExtendedKey(WORD key) {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags =
        (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

INPUT CharInput(wchar_t c, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// Keyboard input reaches the focus of the foreground window: the active one.
bool SendKeys(std::vector<INPUT>* inputs) {
    HWND active = ActiveWindow();
    if (!active) return false;
    if (GetForegroundWindow() != active) SetForegroundWindow(active);
    run.keysInFlight += static_cast<int>(inputs->size());
    run.keysSent = GetTickCount();
    UINT sent = SendInput(static_cast<UINT>(inputs->size()), inputs->data(), sizeof(INPUT));
    run.keysInFlight -= static_cast<int>(inputs->size() - sent);
    return sent == inputs->size();
}

void AddKey(std::vector<INPUT>* inputs, WORD key, bool shift) {
    if (shift) inputs->push_back(KeyInput(VK_SHIFT, false));
    inputs->push_back(KeyInput(key, false));
    inputs->push_back(KeyInput(key, true));
    if (shift) inputs->push_back(KeyInput(VK_SHIFT, true));
}

// Each character as the key that types it on the keyboard, or, with none,
// as the character itself.
bool TypeText(const std::string& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : Wide(text)) {
        SHORT key = VkKeyScanW(c);
        if (key == -1 || (key & 0x600) != 0) {
            inputs.push_back(CharInput(c, false));
            inputs.push_back(CharInput(c, true));
        } else {
            AddKey(&inputs, static_cast<WORD>(key & 0xFF), (key & 0x100) != 0);
        }
    }
    return inputs.empty() || SendKeys(&inputs);
}

bool PressKey(int key, bool shift) {
    std::vector<INPUT> inputs;
    AddKey(&inputs, static_cast<WORD>(key), shift);
    return SendKeys(&inputs);
}

// A field is tapped after its text, where an operator adds to it: the real
// edit control leaves its caret at the start of a text the program set,
// our headless one at its end, and the tap makes both the end. Other
// controls only take the focus.
bool TapControl(HWND control) {
    if (ClassOf(control) != L"Edit") return SetFocus(control) != nullptr || GetFocus() == control;
    RECT area;
    GetClientRect(control, &area);
    LPARAM at = MAKELPARAM(area.right > 2 ? area.right - 2 : 0, area.bottom / 2);
    return PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageW(control, WM_LBUTTONUP, 0, at);
}

// A read handed to the scan library, which queues it and announces it as a
// scanner's. 0 when no scan library is loaded or no window registered.
int DeliverRead(const std::string& data, int framed) {
    HMODULE library = GetModuleHandleW(L"SCANAPIAX.dll");
    typedef int (*ReadFn)(const char*, int, int);
    ReadFn read = library ? reinterpret_cast<ReadFn>(
                                reinterpret_cast<void*>(GetProcAddress(library, "StandinRead")))
                          : nullptr;
    return read ? read(data.data(), static_cast<int>(data.size()), framed) : 0;
}

// --- the commands ---

HWND DialogControl(int id, std::string* why) {
    OpenForm* form = ActiveForm();
    if (!form) {
        *why = "no dialog is open";
        return nullptr;
    }
    HWND control = GetDlgItem(form->window, id);
    if (!control) *why = "no control " + std::to_string(id) + " in the active dialog";
    return control;
}

// The bytes of a file in the program's folder; false when there is none.
bool ReadProgramFile(const std::string& name, std::string* bytes) {
    HANDLE file = CreateFileW((run.folder + Wide(name)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes->append(chunk, got);
    CloseHandle(file);
    return true;
}

int SightControlText(int id, std::string* text, std::string* why) {
    HWND control = DialogControl(id, why);
    if (!control) return 0;
    *text = Narrow(TextOf(control));
    return 1;
}

int SightActiveTemplate() {
    OpenForm* form = ActiveForm();
    return form ? form->id : 0;
}

int SightReadFile(const std::string& name, std::string* bytes) {
    return ReadProgramFile(name, bytes) ? 1 : 0;
}

const ScriptSight sight = {SightControlText, SightActiveTemplate, SightReadFile};

void Expect(const ScriptCommand& command) {
    std::string failure = ScriptExpectFailure(command, sight);
    if (!failure.empty()) Fail(failure);
}

// Commands that give the program no input.
void RunCheck(const ScriptCommand& command) {
    std::string why;
    switch (command.kind) {
    case SCRIPT_CLOCK:
        ScriptHooksSetClock(&command.time);
        break;
    case SCRIPT_SHOW: {
        HWND control = DialogControl(command.number, &why);
        if (!control) StopWithError(run.lineNumber, why);
        Emit("field " + std::to_string(command.number) + " " +
             ScriptQuote(Narrow(TextOf(control))));
        break;
    }
    case SCRIPT_EXPECT_FIELD:
    case SCRIPT_EXPECT_FORM:
    case SCRIPT_EXPECT_FILE:
    case SCRIPT_EXPECT_NOFILE:
        Expect(command);
        break;
    default:
        break;
    }
}

// Gives the program the input of one command. 1 when input was given;
// stops the run when it does not apply to what the program shows.
int RunInput(const ScriptCommand& command) {
    std::string why;
    int line = run.lineNumber;
    OpenForm* form = ActiveForm();
    switch (command.kind) {
    case SCRIPT_COMMAND:
        if (form) StopWithError(line, "the main window takes no input while a dialog is open");
        if (!MainWindow() ||
            !PostMessageW(MainWindow(), WM_COMMAND, MAKEWPARAM(command.number, 0), 0))
            StopWithError(line, "the main window is not there");
        return 1;
    case SCRIPT_SCAN:
    case SCRIPT_SCANRAW:
        return DeliverRead(command.text, command.kind == SCRIPT_SCAN);
    case SCRIPT_FOCUS: {
        HWND control = DialogControl(command.number, &why);
        if (!control) StopWithError(line, why);
        if (!TapControl(control))
            StopWithError(line,
                          "control " + std::to_string(command.number) + " cannot take the focus");
        return 1;
    }
    case SCRIPT_TYPE:
        if (!TypeText(command.text)) StopWithError(line, "no window takes the keys");
        return 1;
    case SCRIPT_SETTEXT: {
        HWND control = DialogControl(command.number, &why);
        if (!control) StopWithError(line, why);
        SetWindowTextW(control, Wide(command.text).c_str());
        return 1;
    }
    case SCRIPT_KEY:
        if (!PressKey(command.number, command.shift != 0))
            StopWithError(line, "no window takes the keys");
        return 1;
    case SCRIPT_OK:
        // Desktop forms have no OK in their caption; the tap is its command.
        if (!form || !PostMessageW(form->window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0))
            StopWithError(line, "no dialog with an OK button is open");
        return 1;
    case SCRIPT_CLOSE: {
        HWND active = ActiveWindow();
        if (!active || !PostMessageW(active, WM_CLOSE, 0, 0))
            StopWithError(line, "no window is open");
        return 1;
    }
    default:
        RunCheck(command);
        return 0;
    }
}

int RunAnswer(const ScriptCommand& command) {
    OpenBox* box = CurrentBox();
    if (!box) StopWithError(run.lineNumber, "answer with no message box open");
    HWND button = GetDlgItem(box->window, command.number);
    if (!button) StopWithError(run.lineNumber, "the message box has no such button");
    PostMessageW(box->window, WM_COMMAND, MAKEWPARAM(command.number, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return 1;
}

// A read reaches the driver whatever the program shows: the driver queues
// it and announces it, and the open box's message loop delivers that.
// The clock is no input: a replay sets it to the moment of the answer.
bool ComesWhileABoxIsOpen(const ScriptCommand& command) {
    return command.kind == SCRIPT_ANSWER || command.kind == SCRIPT_SCAN ||
           command.kind == SCRIPT_SCANRAW || command.kind == SCRIPT_CLOCK;
}

int RunCommand(const ScriptCommand& command) {
    if (command.kind == SCRIPT_ANSWER) return RunAnswer(command);
    if (CurrentBox() && !ComesWhileABoxIsOpen(command))
        StopWithError(run.lineNumber,
                      "a message box is open: only answer, scan, scanraw and clock can come now");
    return RunInput(command);
}

// The next command of the script; false at its end.
bool NextCommand(ScriptCommand* command) {
    std::string error;
    while (run.next < run.lines.size()) {
        const std::string& line = run.lines[run.next++];
        run.lineNumber++;
        if (!ScriptParseLine(line, command, &error)) StopWithError(run.lineNumber, error);
        if (command->kind != SCRIPT_NONE) return true;
    }
    return false;
}

// After the last command: Escape for each dialog, then the main window's
// close button.
void CloseAtEnd() {
    if (CurrentBox())
        StopWithError(run.lineNumber + 1, "the script ended while a message box is open");
    if (++run.endRounds > kEndRounds) StopWithError(run.lineNumber + 1, "the program does not end");
    if (ActiveForm() && PressKey(VK_ESCAPE, false)) return;
    if (HWND main = MainWindow()) PostMessageW(main, WM_CLOSE, 0, 0);
}

// The program waits with nothing queued: print what it shows, then carry out
// commands until one gives it input.
void Idle() {
    if (run.keysInFlight > 0) {
        if (GetTickCount() - run.keysSent > kKeyLimit)
            StopWithError(run.lineNumber, "the keys sent did not reach the program");
        return;
    }
    DrainFeedback();
    OpenBox* box = CurrentBox();
    if (box) {
        NoteBox(box);
        if (box->early) {
            PostMessageW(box->window, WM_COMMAND, MAKEWPARAM(BoxDefault(box->window), BN_CLICKED),
                         0);
            return;
        }
    }
    if (!MainWindow() && run.mainGone) return; // the program is ending
    // Keys go to the window that shows; a dialog shows once its queue is empty.
    HWND active = ActiveWindow();
    if (active && !IsWindowVisible(active) && ++run.unshownTicks < kShowTicks) return;
    run.unshownTicks = 0;
    EmitFormsShown();
    for (;;) {
        ScriptCommand command;
        if (!run.inputEnded && NextCommand(&command)) {
            if (RunCommand(command)) return;
            continue;
        }
        run.inputEnded = true;
        return CloseAtEnd();
    }
}

LRESULT CALLBACK HarnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        Idle();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ReadScript(const wchar_t* path, std::string* text) {
    bool standardInput = std::wstring(path) == L"-";
    HANDLE file = standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                                : CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text->append(chunk, got);
    if (!standardInput) CloseHandle(file);
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L".\\" : folder.substr(0, slash + 1);
}

bool StartHarness(HINSTANCE instance) {
    WNDCLASSW harnessClass = {};
    harnessClass.lpfnWndProc = HarnessProc;
    harnessClass.hInstance = instance;
    harnessClass.lpszClassName = kHarnessClass;
    if (!RegisterClassW(&harnessClass)) return false;
    run.harness = CreateWindowExW(0, kHarnessClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    DWORD thread = GetCurrentThreadId();
    run.callHook = SetWindowsHookExW(WH_CALLWNDPROC, CallHook, nullptr, thread);
    run.keyHook = SetWindowsHookExW(WH_KEYBOARD, KeyHook, nullptr, thread);
    if (!run.harness || !run.callHook || !run.keyHook) return false;
    ScriptHooksWatchDialogs(&dialogWatch);
    return SetTimer(run.harness, 1, kTick, nullptr) != 0;
}

} // namespace

int ScriptHarnessRun(HINSTANCE instance, const wchar_t* path, int showCommand) {
    run = Harness{};
    run.out = GetStdHandle(STD_OUTPUT_HANDLE);
    run.folder = ProgramFolder();
    std::string text;
    if (!ReadScript(path, &text)) {
        Write(GetStdHandle(STD_ERROR_HANDLE),
              "ostrascan: cannot read the script " + Narrow(path) + "\n");
        return SCRIPT_EXIT_ERROR;
    }
    run.lines = SplitLines(text);
    run.logOffset = LogSize();
    if (!StartHarness(instance)) {
        Write(GetStdHandle(STD_ERROR_HANDLE), "ostrascan: the script harness cannot start\n");
        return SCRIPT_EXIT_ERROR;
    }
    static wchar_t commandLine[1] = {0};
    int status = TerminalWinMain(instance, nullptr, commandLine, showCommand);
    KillTimer(run.harness, 1);
    ScriptHooksWatchDialogs(nullptr);
    // A program that refused to run (its notice went to standard error) took
    // none of the script.
    if (status != 0) return SCRIPT_EXIT_ERROR;
    DrainFeedback();
    ScriptCommand command;
    if (!run.inputEnded && NextCommand(&command))
        StopWithError(run.lineNumber, "the program has ended");
    return run.failures ? SCRIPT_EXIT_FAILED : SCRIPT_EXIT_PASSED;
}
