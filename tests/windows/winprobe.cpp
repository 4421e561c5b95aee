// The Windows build's smoke driver, run under Wine: it starts ostrascan.exe
// on a device folder and plays a script of the Linux build's script mode
// against the real program, as an operator would: menu commands from the
// menu bar by keyboard, keys typed at the focused window, scans written to
// the named pipe that the driver stand-in reads (SCANNER.TXT names it).
//
//   winprobe DEVICE SCRIPT PIPE SHOTS [--toolbar | --pipe-later]
//
// PIPE is the name of the pipe to make (\\.\pipe\PIPE), or COMn: the
// serial port to write the scans to, whose other end the driver reads.
// --toolbar: mode commands are clicks on the toolbar's buttons instead.
// --pipe-later: the pipe is made only once the program runs and shows that
// its scanner is missing (the caption's remark, SCANNER.LOG's line).
//
// Lines "#! STEP ..." of the script (comments for the Linux build) are the
// desktop's own steps, as an operator does them with a mouse and a window
// manager; each fails the run (a `fail` line) when what it checks does not
// hold:
//   #! click ID        a mouse click on control ID of the open form
//   #! typeraw TEXT    keys typed wherever the focus is, no window brought up
//   #! shot NAME       a screenshot of the main window's area, NAME.bmp
//   #! frame           the main window has a close button, minimise and
//                      maximise, a system menu and a sizing frame
//   #! resize W H      the main window sized to W x H: the bands take its width
//   #! closebutton     a click on the caption's close button (the window
//                      manager's, which the harness clicks, when
//                      OSTRA_WINDOW_MANAGER is set): the program ends
//   #! losepipe        the pipe's server goes and comes back: the program
//                      says the scanner is lost, then that it is back
//   #! replug          the serial line unplugged and plugged in again (the
//                      test's harness restarts the port pair on request)
// The harness is asked through files in DEVICE: harness.request holds the
// action ("replug", "closebutton"); it answers with harness.done.
//
// Prints a transcript on standard output: `form "CAPTION"` when a form
// shows, `box "CAPTION" "TEXT" BUTTONS default=BUTTON` for each message box
// answered, `field`, `fail` and `error` lines as script mode does. Saves a
// screenshot of the main window and of each form shown into SHOTS. Exit
// status 0 when every expect held, 1 when one failed, 2 after an error.
//
// Every wait is on a condition with a time limit; the only fixed pause is a
// short settle after input, for what no condition can be observed.
#include "script_language.h"

// clang-format off: the real commctrl.h needs windows.h first.
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitLimit = 10000; // milliseconds for any one condition
const wchar_t kBoxCaption[] = L"Norvane Barcode Application";
const wchar_t kMainClass[] = L"Norvane Barcode Utilities";

struct Probe {
    std::wstring device;
    std::wstring shots;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED connect = {}; // the driver opens the pipe as the program registers
    bool connected = false;
    PROCESS_INFORMATION process = {};
    HWND main = nullptr;
    HWND shownForm = nullptr; // the last form a `form` line was printed for
    int readsSent = 0;
    bool clockSet = false;
    bool byToolbar = false; // mode commands from the toolbar's buttons, not the menu
    bool pipeLater = false; // the pipe made once the program shows its scanner missing
    bool windowManager = false; // OSTRA_WINDOW_MANAGER set: a window manager draws the frames
    std::wstring sinkName;  // PIPE as given
    int status = 0;
};

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return "";
    int size = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                        nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return L"";
    int size = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// WM_GETTEXT itself: GetWindowTextW gives only captions of another
// process's windows, not the text of its controls.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = {0};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &length);
    text[511] = 0;
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {0};
    GetClassNameW(window, name, 64);
    return name;
}

void Emit(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Polls until test() holds or the limit passes.
template <typename Test> bool WaitFor(Test test, DWORD limit = kWaitLimit) {
    DWORD start = GetTickCount();
    for (;;) {
        if (test()) return true;
        if (GetTickCount() - start > limit) return false;
        Sleep(20);
    }
}

// The program's top-level windows, in no particular order.
std::vector<HWND> ProcessWindows(const Probe& probe) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search = {probe.process.dwProcessId, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            Search* s = reinterpret_cast<Search*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == s->pid) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program's visible dialogs.
std::vector<HWND> Dialogs(const Probe& probe) {
    std::vector<HWND> dialogs;
    for (HWND window : ProcessWindows(probe))
        if (IsWindowVisible(window) && ClassOf(window) == L"#32770") dialogs.push_back(window);
    return dialogs;
}

// What the program shows, for a failed expectation about its windows.
std::string WindowList(const Probe& probe) {
    std::string list;
    for (HWND window : ProcessWindows(probe))
        list += " [" + Narrow(ClassOf(window)) + " " + ScriptQuote(Narrow(TextOf(window))) +
                (IsWindowVisible(window) ? " visible" : " hidden") + "]";
    return list;
}

HWND FindBox(const Probe& probe) {
    for (HWND dialog : Dialogs(probe))
        if (TextOf(dialog) == kBoxCaption) return dialog;
    return nullptr;
}

HWND FindForm(const Probe& probe) {
    for (HWND dialog : Dialogs(probe))
        if (TextOf(dialog) != kBoxCaption) return dialog;
    return nullptr;
}

// The screen's pixels under the window, as a 24-bit BMP file.
void SaveShot(const Probe& probe, HWND window, const std::wstring& name) {
    RECT box;
    if (!GetWindowRect(window, &box)) return;
    int width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
    GdiFlush();
    DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER file = {0x4D42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    file.bfSize = file.bfOffBits + imageBytes;
    HANDLE out = CreateFileW((probe.shots + L"\\" + name + L".bmp").c_str(), GENERIC_WRITE, 0,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(out, &file, sizeof file, &written, nullptr);
        WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
        WriteFile(out, bits, imageBytes, &written, nullptr);
        CloseHandle(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

std::wstring ShotName(const std::wstring& caption) {
    std::wstring name = L"form-";
    for (wchar_t c : caption) name.push_back(iswalnum(c) ? c : L'-');
    return name;
}

// Prints a `form` line (and takes its screenshot) when a new form shows.
void NoteForm(Probe* probe) {
    HWND form = FindForm(*probe);
    if (!form || form == probe->shownForm) return;
    probe->shownForm = form;
    Emit("form " + ScriptQuote(Narrow(TextOf(form))));
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(150); // the X server's copy of the pixels
    SaveShot(*probe, form, ShotName(TextOf(form)));
}

// Input reaches the program; its thread is idle again (or the limit passed).
void Settle(const Probe& probe) {
    Sleep(60);
    WaitForInputIdle(probe.process.hProcess, kWaitLimit);
}

void SendKey(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// Keys go to the window on top: a box, else a form, else the main window.
void TapKey(const Probe& probe, WORD key, bool shift = false) {
    HWND target = FindBox(probe);
    if (!target) target = FindForm(probe);
    if (!target) target = probe.main;
    if (GetForegroundWindow() != target) SetForegroundWindow(target);
    if (shift) SendKey(VK_SHIFT, false);
    SendKey(key, false);
    SendKey(key, true);
    if (shift) SendKey(VK_SHIFT, true);
    Settle(probe);
}

// Menu 102 by keyboard: Alt, Right to the drop-down, Down into it and to
// the item, Enter.
struct MenuPlace {
    int dropDown;
    int item;
};
const std::map<int, MenuPlace> kMenuPlaces = {
    {15101, {0, 0}}, {15203, {0, 1}}, {15201, {1, 0}}, {15202, {1, 1}}, {15300, {2, 0}},
};

bool ChooseMenu(Probe* probe, int command) {
    auto place = kMenuPlaces.find(command);
    if (place == kMenuPlaces.end()) return false;
    TapKey(*probe, VK_MENU);
    for (int i = 0; i < place->second.dropDown; i++) TapKey(*probe, VK_RIGHT);
    TapKey(*probe, VK_DOWN);
    for (int i = 0; i < place->second.item; i++) TapKey(*probe, VK_DOWN);
    TapKey(*probe, VK_RETURN);
    // The command opens a form or a box, or does nothing visible.
    WaitFor([&] { return !Dialogs(*probe).empty(); }, 3000);
    Settle(*probe);
    return true;
}

void Click(int x, int y) {
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof input[0]);
}

// The toolbar with buttons in the main window's bands.
HWND FindToolbar(const Probe& probe) {
    HWND bands = FindWindowExW(probe.main, nullptr, REBARCLASSNAMEW, nullptr);
    for (HWND bar = FindWindowExW(bands, nullptr, TOOLBARCLASSNAMEW, nullptr); bar;
         bar = FindWindowExW(bands, bar, TOOLBARCLASSNAMEW, nullptr)) {
        if (SendMessageW(bar, TB_BUTTONCOUNT, 0, 0) > 0) return bar;
    }
    return nullptr;
}

// A mode's toolbar button clicked with the mouse. The buttons sit side by
// side from the bar's left edge, each of the bar's button size.
const std::map<int, int> kToolbarButtons = {{15203, 0}, {15201, 1}, {15101, 2}, {15202, 3}};

bool ClickToolbar(Probe* probe, int command) {
    auto button = kToolbarButtons.find(command);
    HWND bar = FindToolbar(*probe);
    if (button == kToolbarButtons.end() || !bar) return false;
    LRESULT size = SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0);
    POINT at = {LOWORD(size) * button->second + LOWORD(size) / 2, HIWORD(size) / 2};
    ClientToScreen(bar, &at);
    SetForegroundWindow(probe->main);
    Click(at.x, at.y);
    WaitFor([&] { return !Dialogs(*probe).empty(); }, 3000);
    Settle(*probe);
    return true;
}

int ReadsTaken(const Probe& probe) {
    HANDLE log =
        CreateFileW((probe.device + L"\\SCANNER.LOG").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 0;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(log, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(log);
    int count = 0;
    for (size_t at = 0; (at = text.find("read ", at)) != std::string::npos; at++)
        if (at == 0 || text[at - 1] == '\n') count++;
    return count;
}

// One read through the pipe; waits until the program has fetched it and
// its handler has run (or opened a box).
bool Scan(Probe* probe, const std::string& text) {
    if (!probe->connected) {
        DWORD ignored = 0;
        if (WaitForSingleObject(probe->connect.hEvent, kWaitLimit) != WAIT_OBJECT_0 ||
            !GetOverlappedResult(probe->pipe, &probe->connect, &ignored, FALSE))
            return false;
        probe->connected = true;
    }
    std::string line = text + "\r\n";
    OVERLAPPED write = {};
    write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    bool sent =
        WriteFile(probe->pipe, line.data(), static_cast<DWORD>(line.size()), &written, &write) ||
        (GetLastError() == ERROR_IO_PENDING &&
         GetOverlappedResult(probe->pipe, &write, &written, TRUE));
    CloseHandle(write.hEvent);
    if (!sent || written != line.size()) return false;
    int wanted = ++probe->readsSent;
    if (!WaitFor([&] { return ReadsTaken(*probe) >= wanted; })) return false;
    DWORD_PTR ignored;
    SendMessageTimeoutW(probe->main, WM_NULL, 0, 0, SMTO_NORMAL, kWaitLimit, &ignored);
    Settle(*probe);
    return true;
}

void TypeText(const Probe& probe, const std::string& text) {
    for (wchar_t c : Wide(text)) {
        SHORT key = VkKeyScanW(c);
        if (key == -1) continue;
        TapKey(probe, static_cast<WORD>(key & 0xFF), (key & 0x100) != 0);
    }
}

const char* ButtonName(int id) {
    switch (id) {
    case IDOK:
        return "ok";
    case IDCANCEL:
        return "cancel";
    case IDYES:
        return "yes";
    case IDNO:
        return "no";
    default:
        return "?";
    }
}

// The box's text: its static control that holds text (the icon's has none).
std::wstring BoxText(HWND box) {
    std::wstring found;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            std::wstring* text = reinterpret_cast<std::wstring*>(data);
            if (ClassOf(child) == L"Static" && !TextOf(child).empty()) {
                *text = TextOf(child);
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Prints the box line and answers by keyboard: Enter for the default
// button, the button's letter or Escape otherwise.
bool Answer(Probe* probe, int button) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindBox(*probe)) != nullptr; })) return false;
    std::string buttons;
    for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) {
        if (!GetDlgItem(box, id)) continue;
        buttons += (buttons.empty() ? "" : ",") + std::string(ButtonName(id));
    }
    int defaultButton = 0;
    for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) {
        HWND control = GetDlgItem(box, id);
        if (control && (GetWindowLongW(control, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            defaultButton = id;
    }
    Emit("box " + ScriptQuote(Narrow(TextOf(box))) + " " + ScriptQuote(Narrow(BoxText(box))) + " " +
         buttons + " default=" + ButtonName(defaultButton));
    if (button == defaultButton)
        TapKey(*probe, VK_RETURN);
    else if (button == IDCANCEL)
        TapKey(*probe, VK_ESCAPE);
    else if (button == IDYES)
        TapKey(*probe, 'Y');
    else if (button == IDNO)
        TapKey(*probe, 'N');
    else
        return false;
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

std::string FieldText(const Probe& probe, int id) {
    HWND form = FindForm(probe);
    HWND field = form ? GetDlgItem(form, id) : nullptr;
    return field ? Narrow(TextOf(field)) : std::string();
}

std::string FileText(const Probe& probe, const std::string& name, bool* exists) {
    HANDLE file =
        CreateFileW((probe.device + L"\\" + Wide(name)).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    *exists = file != INVALID_HANDLE_VALUE;
    if (!*exists) return "";
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    return text;
}

const std::map<int, std::wstring> kFormCaptions = {
    {105, L"About Norvane Barcode Utilities"},
    {113, L"Bin Update"},
    {114, L"Validating Loading Report"},
    {115, L"Updating Physical Balance"},
    {116, L"Packs for Loading"},
};

void Fail(Probe* probe, int line, const std::string& what) {
    Emit("fail " + std::to_string(line) + ": " + what);
    probe->status = 1;
}

// One expectation, polled until it holds or the limit passes.
void Expect(Probe* probe, int line, const ScriptCommand& command) {
    std::string found;
    switch (command.kind) {
    case SCRIPT_EXPECT_FIELD:
        if (!WaitFor([&] { return (found = FieldText(*probe, command.number)) == command.text; }))
            Fail(probe, line,
                 "field " + std::to_string(command.number) + " " + ScriptQuote(command.text) +
                     ", found " + ScriptQuote(found));
        break;
    case SCRIPT_EXPECT_FORM: {
        auto caption = kFormCaptions.find(command.number);
        std::wstring wanted = caption == kFormCaptions.end() ? L"" : caption->second;
        auto holds = [&] {
            HWND form = FindForm(*probe);
            found = form ? Narrow(TextOf(form)) : "none";
            return command.number == 0 ? form == nullptr
                                       : form != nullptr && TextOf(form) == wanted;
        };
        if (!WaitFor(holds))
            Fail(probe, line,
                 "form " + std::to_string(command.number) + ", found " + found +
                     "; windows:" + WindowList(*probe));
        break;
    }
    case SCRIPT_EXPECT_FILE:
    case SCRIPT_EXPECT_NOFILE: {
        // Dates and times come from the real clock here; the caller compares
        // the files themselves.
        if (probe->clockSet) break;
        bool exists = false;
        bool wantFile = command.kind == SCRIPT_EXPECT_FILE;
        auto holds = [&] {
            found = FileText(*probe, command.name, &exists);
            return wantFile ? exists && found == command.text : !exists;
        };
        if (!WaitFor(holds, 2000))
            Fail(probe, line,
                 command.name + (wantFile ? " " + ScriptQuote(command.text) : " absent") +
                     ", found " + (exists ? ScriptQuote(found) : "no file"));
        break;
    }
    default:
        break;
    }
}

// --- the desktop's own steps (#! lines) ---------------------------------------

std::string LogText(const Probe& probe) {
    bool exists = false;
    return FileText(probe, "SCANNER.LOG", &exists);
}

int LogCount(const Probe& probe, const std::string& line) {
    std::string text = LogText(probe);
    int count = 0;
    for (size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; at++)
        if (at == 0 || text[at - 1] == '\n') count++;
    return count;
}

const wchar_t kLostRemark[] = L"scanner lost";

bool CaptionSaysLost(const Probe& probe) {
    return TextOf(probe.main).find(kLostRemark) != std::wstring::npos;
}

// The scanner told lost (count times in all), in the log and the caption.
bool AwaitLost(Probe* probe, int line, int count) {
    if (WaitFor([&] { return LogCount(*probe, "scanner lost") >= count && CaptionSaysLost(*probe); }))
        return true;
    Fail(probe, line, "the scanner's loss was not shown: caption " +
                          ScriptQuote(Narrow(TextOf(probe->main))) + ", SCANNER.LOG " +
                          ScriptQuote(LogText(*probe)));
    return false;
}

bool AwaitBack(Probe* probe, int line, int count) {
    if (WaitFor([&] { return LogCount(*probe, "scanner back") >= count && !CaptionSaysLost(*probe); }))
        return true;
    Fail(probe, line, "the scanner's return was not shown: caption " +
                          ScriptQuote(Narrow(TextOf(probe->main))) + ", SCANNER.LOG " +
                          ScriptQuote(LogText(*probe)));
    return false;
}

void TypeRaw(const Probe& probe, const std::string& text) {
    for (wchar_t c : Wide(text)) {
        SHORT key = VkKeyScanW(c);
        if (key == -1) continue;
        if (key & 0x100) SendKey(VK_SHIFT, false);
        SendKey(static_cast<WORD>(key & 0xFF), false);
        SendKey(static_cast<WORD>(key & 0xFF), true);
        if (key & 0x100) SendKey(VK_SHIFT, true);
        Settle(probe);
    }
}

bool ClickControl(Probe* probe, int id) {
    HWND form = FindForm(*probe);
    HWND control = form ? GetDlgItem(form, id) : nullptr;
    RECT box;
    if (!control || !GetWindowRect(control, &box)) return false;
    Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    Settle(*probe);
    return true;
}

void CheckFrame(Probe* probe, int line) {
    LONG style = GetWindowLongW(probe->main, GWL_STYLE);
    const LONG wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    if ((style & wanted) != wanted)
        Fail(probe, line, "the main window's style is " + std::to_string(style) +
                              ": no close button, system menu or sizing frame");
}

HWND Bands(const Probe& probe) {
    return FindWindowExW(probe.main, nullptr, REBARCLASSNAMEW, nullptr);
}

int WidthOf(HWND window, bool client) {
    RECT box = {0, 0, 0, 0};
    if (client)
        GetClientRect(window, &box);
    else
        GetWindowRect(window, &box);
    return box.right - box.left;
}

void Resize(Probe* probe, int line, int width, int height) {
    SetWindowPos(probe->main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    Settle(*probe);
    HWND bands = Bands(*probe);
    if (!WaitFor([&] { return bands && WidthOf(bands, false) == WidthOf(probe->main, true); }, 3000))
        Fail(probe, line, "the bands are " + std::to_string(WidthOf(bands, false)) +
                              " wide in a client area of " +
                              std::to_string(WidthOf(probe->main, true)));
}

// The caption's close button: where the window says HTCLOSE, along the
// caption's row from the right. A window manager's own frame, when it
// draws the caption, lies above the window's rectangle: its row is tried
// too.
bool CloseButtonAt(const Probe& probe, POINT* at) {
    RECT box;
    GetWindowRect(probe.main, &box);
    for (int y = box.top - 30; y < box.top + 40; y += 2)
        for (int x = box.right - 1; x > box.right - 120; x -= 2) {
            DWORD_PTR hit = 0;
            SendMessageTimeoutW(probe.main, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG,
                                2000, &hit);
            if (hit == HTCLOSE) {
                *at = {x, y};
                return true;
            }
        }
    return false;
}

bool AskHarness(Probe* probe, int line, const std::string& action);

// Under a window manager its frame holds the close button, which only a
// click on the X display reaches (the harness makes it); without one, the
// window's own caption does.
void ClickClose(Probe* probe, int line) {
    POINT at;
    if (probe->windowManager) {
        if (!AskHarness(probe, line, "closebutton")) return;
    } else if (CloseButtonAt(*probe, &at)) {
        SetForegroundWindow(probe->main);
        Click(at.x, at.y);
    } else {
        Fail(probe, line, "the main window has no close button");
        return;
    }
    if (WaitForSingleObject(probe->process.hProcess, kWaitLimit) != WAIT_OBJECT_0)
        Fail(probe, line, "the close button did not end the program");
}

bool OpenScanSink(Probe* probe, const std::wstring& pipeName);

// The pipe's server goes (the driver sees its read fail) and listens again.
void LosePipe(Probe* probe, int line) {
    int lost = LogCount(*probe, "scanner lost"), back = LogCount(*probe, "scanner back");
    DisconnectNamedPipe(probe->pipe);
    CloseHandle(probe->pipe);
    if (probe->connect.hEvent) CloseHandle(probe->connect.hEvent);
    probe->connect = {};
    probe->connected = false;
    if (!AwaitLost(probe, line, lost + 1)) return;
    SaveShot(*probe, probe->main, L"scanner-lost");
    if (!OpenScanSink(probe, probe->sinkName)) {
        Fail(probe, line, "the pipe could not be made again");
        return;
    }
    AwaitBack(probe, line, back + 1);
}

// What only the test's harness outside Wine can do (the port pair, the
// window manager's frame): asked with a file harness.request in the device
// folder that names the action; done when harness.done appears.
bool AskHarness(Probe* probe, int line, const std::string& action) {
    std::wstring request = probe->device + L"\\harness.request";
    std::wstring done = probe->device + L"\\harness.done";
    DeleteFileW(done.c_str());
    HANDLE file = CreateFileW((request + L".new").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, action.data(), static_cast<DWORD>(action.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW((request + L".new").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (WaitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; },
                20000))
        return true;
    Fail(probe, line, "the harness did not " + action);
    return false;
}

// The port pair closed and made again by the harness.
void Replug(Probe* probe, int line) {
    int lost = LogCount(*probe, "scanner lost"), back = LogCount(*probe, "scanner back");
    CloseHandle(probe->pipe);
    probe->pipe = INVALID_HANDLE_VALUE;
    if (!AskHarness(probe, line, "replug")) return;
    if (!AwaitLost(probe, line, lost + 1)) return;
    if (!AwaitBack(probe, line, back + 1)) return;
    if (!OpenScanSink(probe, probe->sinkName)) Fail(probe, line, "the port could not be opened again");
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r", at)) != std::string::npos) {
        size_t end = text.find_first_of(" \t\r", at);
        words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    return words;
}

// A "#! STEP ..." line; 1 when it was one (carried out or failed), 0 for an
// ordinary line, -1 for an unknown step.
int DesktopStep(Probe* probe, int line, const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text.compare(start, 2, "#!") != 0) return 0;
    std::vector<std::string> words = Words(text.substr(start + 2));
    if (words.empty()) return -1;
    const std::string& step = words[0];
    if (step == "click" && words.size() == 2) {
        if (!ClickControl(probe, std::atoi(words[1].c_str()))) Fail(probe, line, "no control " + words[1]);
    } else if (step == "typeraw" && words.size() == 2) {
        TypeRaw(*probe, words[1]);
    } else if (step == "shot" && words.size() == 2) {
        RedrawWindow(probe->main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(150);
        SaveShot(*probe, probe->main, Wide(words[1]));
    } else if (step == "frame" && words.size() == 1) {
        CheckFrame(probe, line);
    } else if (step == "resize" && words.size() == 3) {
        Resize(probe, line, std::atoi(words[1].c_str()), std::atoi(words[2].c_str()));
    } else if (step == "closebutton" && words.size() == 1) {
        ClickClose(probe, line);
    } else if (step == "losepipe" && words.size() == 1) {
        LosePipe(probe, line);
    } else if (step == "replug" && words.size() == 1) {
        Replug(probe, line);
    } else {
        return -1;
    }
    return 1;
}

// 1 when the step was carried out.
bool Step(Probe* probe, int line, const ScriptCommand& command) {
    HWND form = FindForm(*probe);
    switch (command.kind) {
    case SCRIPT_NONE:
        return true;
    case SCRIPT_CLOCK:
        probe->clockSet = true; // the real clock stays; see Expect
        return true;
    case SCRIPT_COMMAND:
        return probe->byToolbar ? ClickToolbar(probe, command.number) : ChooseMenu(probe, command.number);
    case SCRIPT_SCAN:
        return Scan(probe, command.text);
    case SCRIPT_FOCUS:
        if (!form || !GetDlgItem(form, command.number)) return false;
        PostMessageW(form, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(form, command.number)), TRUE);
        Settle(*probe);
        return true;
    case SCRIPT_TYPE:
        TypeText(*probe, command.text);
        return true;
    case SCRIPT_KEY:
        TapKey(*probe, static_cast<WORD>(command.number), command.shift != 0);
        return true;
    case SCRIPT_ANSWER:
        return Answer(probe, command.number);
    case SCRIPT_OK:
        if (!form) return false;
        TapKey(*probe, VK_RETURN); // the caption's OK is Enter on the desktop
        return true;
    case SCRIPT_CLOSE:
        PostMessageW(form ? form : probe->main, WM_CLOSE, 0, 0);
        Settle(*probe);
        return true;
    case SCRIPT_SHOW:
        Emit("field " + std::to_string(command.number) + " " +
             ScriptQuote(FieldText(*probe, command.number)));
        return true;
    default:
        Expect(probe, line, command);
        return true;
    }
}

// The scans' way to the driver: a named pipe that the driver opens, or,
// for a name COMn, a serial port whose other end the driver reads.
bool OpenScanSink(Probe* probe, const std::wstring& pipeName) {
    if (_wcsnicmp(pipeName.c_str(), L"COM", 3) == 0) {
        probe->pipe = CreateFileW((L"\\\\.\\" + pipeName).c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        probe->connected = true;
        return probe->pipe != INVALID_HANDLE_VALUE;
    }
    probe->pipe = CreateNamedPipeW((L"\\\\.\\pipe\\" + pipeName).c_str(),
                                   PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (probe->pipe == INVALID_HANDLE_VALUE) return false;
    probe->connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ConnectNamedPipe(probe->pipe, &probe->connect)) {
        probe->connected = true;
    } else if (GetLastError() == ERROR_PIPE_CONNECTED) {
        probe->connected = true;
    } else if (GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    return true;
}

bool Start(Probe* probe, const std::wstring& pipeName) {
    probe->sinkName = pipeName;
    if (!probe->pipeLater && !OpenScanSink(probe, pipeName)) return false;
    std::wstring exe = probe->device + L"\\ostrascan.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + exe + L"\"";
    // Started from another folder: the program must find its files by its own path.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, temp,
                        &startup, &probe->process))
        return false;
    WaitForInputIdle(probe->process.hProcess, kWaitLimit);
    auto found = [&] {
        probe->main = FindWindowW(kMainClass, nullptr);
        return probe->main != nullptr && IsWindowVisible(probe->main);
    };
    if (!WaitFor(found)) return false;
    SetForegroundWindow(probe->main);
    Settle(*probe);
    Sleep(300);
    SaveShot(*probe, probe->main, L"main");
    if (probe->pipeLater) {
        if (!AwaitLost(probe, 0, 1)) return false;
        SaveShot(*probe, probe->main, L"scanner-missing");
        if (!OpenScanSink(probe, pipeName) || !AwaitBack(probe, 0, 1)) return false;
    }
    return true;
}

// As script mode ends: every open dialog closed with Escape, then the main
// window; the process must end by itself.
bool Finish(Probe* probe) {
    for (int i = 0; i < 5 && !Dialogs(*probe).empty(); i++) TapKey(*probe, VK_ESCAPE);
    PostMessageW(probe->main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(probe->process.hProcess, kWaitLimit) != WAIT_OBJECT_0) {
        TerminateProcess(probe->process.hProcess, 3);
        return false;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    bool option = argc == 6 && (std::wcscmp(argv[5], L"--toolbar") == 0 ||
                                std::wcscmp(argv[5], L"--pipe-later") == 0);
    if (argc != 5 && !option) {
        std::fputs("usage: winprobe DEVICE SCRIPT PIPE SHOTS [--toolbar | --pipe-later]\n", stderr);
        return 2;
    }
    Probe probe;
    probe.device = argv[1];
    probe.shots = argv[4];
    probe.byToolbar = option && std::wcscmp(argv[5], L"--toolbar") == 0;
    probe.pipeLater = option && std::wcscmp(argv[5], L"--pipe-later") == 0;
    probe.windowManager = _wgetenv(L"OSTRA_WINDOW_MANAGER") != nullptr;
    FILE* script = _wfopen(argv[2], L"rb");
    if (!script) {
        Emit("error 0: cannot read the script");
        return 2;
    }
    std::vector<std::string> lines;
    std::string current;
    for (int c; (c = std::fgetc(script)) != EOF;) {
        if (c == '\n')
            lines.push_back(current), current.clear();
        else
            current.push_back(static_cast<char>(c));
    }
    if (!current.empty()) lines.push_back(current);
    std::fclose(script);
    if (!Start(&probe, argv[3])) {
        Emit("error 0: the program did not start on " + Narrow(probe.device));
        if (probe.process.hProcess) TerminateProcess(probe.process.hProcess, 3);
        return 2;
    }
    for (size_t i = 0; i < lines.size(); i++) {
        int line = static_cast<int>(i + 1);
        int desktop = DesktopStep(&probe, line, lines[i]);
        if (desktop < 0) {
            Emit("error " + std::to_string(line) + ": unknown desktop step: " + lines[i]);
            probe.status = 2;
            break;
        }
        if (desktop > 0) {
            NoteForm(&probe);
            continue;
        }
        ScriptCommand command;
        std::string error;
        if (!ScriptParseLine(lines[i], &command, &error)) {
            Emit("error " + std::to_string(line) + ": " + error);
            probe.status = 2;
            break;
        }
        bool done = Step(&probe, line, command);
        NoteForm(&probe);
        if (!done) {
            Emit("error " + std::to_string(line) + ": could not carry out: " + lines[i]);
            probe.status = 2;
            break;
        }
    }
    if (!Finish(&probe)) {
        Emit("error 0: the program did not end");
        probe.status = 2;
    }
    return probe.status;
}
