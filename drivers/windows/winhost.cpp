// The stand-in libraries' host on Windows, where no platform of ours hands
// one over: notifications go out with PostMessageW; feedback is something a
// person notices (a beep for the good read, a flash of the window for the
// vibrator and an indicator switched on) and a line in SCANNER.LOG beside
// the library, which tests read. The scanner setting is SCANNER.TXT beside
// the library: its first line names COMn, a named pipe or a file.
//
// The log's lines are those of the Linux build's script transcript
// (`indicator 2 "1"`, `vibrator 1`, `goodread`), plus the registration events,
// `read <bytes>` when the program has fetched a read, `scanner lost` and
// `scanner back` when the scanner's device went away and came back, and the
// reader's notes. Each line is one appending write, so the two libraries may
// share the file, and any thread may write one.
//
// The operator sees a lost scanner in the registered window's caption
// ("... - scanner lost, trying again"), put there by a timer of the
// program's thread: the reader's thread only notes the state.
#include "hostlink.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

// The window the notifications go to: set as the program registers (on its
// thread) and read by the flash of the same thread; the reader's thread
// posts to it too.
std::atomic<HWND> noticeWindow{nullptr};
std::mutex logLock;
// The scanner's device as the reader's thread last told it (1 lost), and as
// the caption shows it.
std::atomic<int> scannerLost{0};
int captionLost = 0;
UINT_PTR captionTimer = 0;
std::wstring plainCaption; // the window's caption without the remark
const wchar_t kLostRemark[] = L" - scanner lost, trying again";
constexpr UINT kCaptionTickMs = 200;

HMODULE ThisLibrary(void) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisLibrary), &module);
    return module;
}

// The full path of a file in the library's own folder.
std::wstring BesideLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(ThisLibrary(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L"\\/");
    return folder.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + name;
}

void LogLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(logLock);
    HANDLE log = CreateFileW(BesideLibrary(L"SCANNER.LOG").c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
}

void Flash(void) {
    HWND window = noticeWindow.load();
    if (!window) return;
    FLASHWINFO flash = {sizeof flash, window, FLASHW_ALL, 2, 0};
    FlashWindowEx(&flash);
}

int HostPost(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    return PostMessageW(static_cast<HWND>(window), message, wParam, lParam) != 0;
}

std::wstring CaptionOf(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

// On the program's thread: the caption follows the scanner's state.
void CALLBACK CaptionTick(HWND, UINT, UINT_PTR, DWORD) {
    HWND window = noticeWindow.load();
    int lost = scannerLost.load();
    if (!window || lost == captionLost) return;
    if (lost) {
        plainCaption = CaptionOf(window);
        SetWindowTextW(window, (plainCaption + kLostRemark).c_str());
    } else {
        SetWindowTextW(window, plainCaption.c_str());
    }
    captionLost = lost;
}

// From the reader's thread.
void HostState(int available) {
    scannerLost.store(available ? 0 : 1);
    LogLine(available ? "scanner back" : "scanner lost");
}

void HostIndicator(int number, int state, const char* text) {
    LogLine("indicator " + std::to_string(number) + " \"" + text + "\"");
    if (state) Flash();
}

void HostVibrator(int value) {
    LogLine("vibrator " + std::to_string(value));
    if (value) Flash();
}

void HostGoodRead(void) {
    LogLine("goodread");
    MessageBeep(MB_OK);
}

void HostEvent(const char* event) {
    LogLine(event);
}

const StandinHost windowsHost = {HostPost,     HostIndicator, HostVibrator,
                                 HostGoodRead, HostEvent,     HostState};

// Attached as the library loads, before the program can call it.
[[maybe_unused]] const int attached = (StandinAttach(&windowsHost), 1);

} // namespace

std::string HostScannerDevice(void) {
    HANDLE setting =
        CreateFileW(BesideLibrary(L"SCANNER.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (setting == INVALID_HANDLE_VALUE) return "";
    char text[MAX_PATH + 2];
    DWORD got = 0;
    BOOL read = ReadFile(setting, text, sizeof text - 1, &got, nullptr);
    CloseHandle(setting);
    if (!read) return "";
    std::string line(text, got);
    line = line.substr(0, line.find_first_of("\r\n"));
    size_t first = line.find_first_not_of(" \t");
    size_t last = line.find_last_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

void HostReadTaken(const char* data, size_t length) {
    std::string line = "read ";
    for (size_t i = 0; i < length; i++) {
        if (data[i] != '\r' && data[i] != '\n') line.push_back(data[i]);
    }
    LogLine(line);
}

void HostNote(const char* text) {
    LogLine(text);
}

void HostRegistered(void* window) {
    noticeWindow.store(static_cast<HWND>(window));
    if (window && !captionTimer) captionTimer = SetTimer(nullptr, 0, kCaptionTickMs, CaptionTick);
    if (window) return;
    if (captionTimer) KillTimer(nullptr, captionTimer);
    captionTimer = 0;
}
