// The shared pieces of the window core tests (windowtest.h).
#include "windowtest.h"

// Runs test dialogs modally against scripted steps and records the messages their procedures see.
// The procedures append to testLog, the one state shared here, and Logged filters it once
// RunDialog has returned. The fixture clears the log before a test and drains windows and messages
// after it.
TestLog testLog;

namespace {

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) testLog.messages.push_back({message, 0, wParam});
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

int IsLogged(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
           message == WM_COMMAND || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
           message == WM_INITDIALOG || message == WM_CLOSE;
}

} // namespace

INT_PTR LoggingDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsLogged(message)) testLog.messages.push_back({message, GetDlgCtrlID(window), wParam});
    if (message == WM_INITDIALOG) {
        testLog.dialog = window;
        // TRUE lets the dialog manager set the initial focus; a test sets FALSE to keep its own.
        return testLog.initResult;
    }
    // This message's result is returned directly, not through DWLP_MSGRESULT; a null brush means
    // default colours.
    if (message == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(testLog.brush);
    return 0;
}

INT_PTR RunDialog(const DialogBuilder& dialog, const std::vector<HeadlessStep>& steps, HWND owner,
                  DLGPROC proc) {
    // Queued first, because the modal call below returns only when the dialog has ended.
    HeadlessPlay(steps.data(), static_cast<int>(steps.size()));
    return DialogBoxIndirectParamW(nullptr, dialog.Template(), owner, proc, 0);
}

std::vector<std::pair<int, WPARAM>> Logged(UINT message) {
    std::vector<std::pair<int, WPARAM>> found;
    for (const LoggedMessage& m : testLog.messages)
        if (m.message == message) found.push_back({m.controlId, m.wParam});
    return found;
}

HWND CreateMainWindow(void) {
    // Kept across tests, since registering the same class name twice fails.
    static ATOM registered = 0;
    if (registered == 0) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = u"Window Test Main";
        registered = RegisterClassW(&wc);
    }
    return CreateWindowExW(0, u"Window Test Main", u"Main", WS_VISIBLE, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr,
                           nullptr);
}

void WindowTest::SetUp() {
    HeadlessReset();
    // The parentheses also null the handles, which have no initialisers.
    testLog = TestLog();
}

void WindowTest::TearDown() {
    // A test that failed half-way may leave windows: none may reach the next.
    while (!CoreTopLevel().empty()) DestroyWindow(CoreTopLevel().back());
    MSG msg;
    HeadlessSetIdleHook(nullptr, nullptr);
    // Once no window is left, this discards messages until GetMessageW returns 0 for WM_QUIT, such
    // as the one MainProc posts.
    while (!CoreTopLevel().empty() || GetMessageW(&msg, nullptr, 0, 0)) {
    }
}
