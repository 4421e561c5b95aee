// Shared by the window core tests: a byte builder for dialog templates, a
// log of the messages a test's procedures see, and a fixture that gives
// each test a fresh headless display and leaves no window behind.
#pragma once

#include "display/headless.h"
#include "window/core.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Builds a DLGTEMPLATE with its items, as a resource compiler lays it out.
class DialogBuilder {
  public:
    DialogBuilder(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, const WCHAR* title,
                  int points = 8, const WCHAR* face = u"MS Sans Serif") {
        Dword(style | (points > 0 ? DS_SETFONT : 0));
        Dword(exStyle);
        Word(0); // cdit, counted as items are added
        Word(x), Word(y), Word(cx), Word(cy);
        Word(0); // no menu
        Word(0); // the dialog class
        String(title);
        if (points > 0) {
            Word(points);
            String(face);
        }
    }

    // An item of a predefined class (0x80 button, 0x81 edit, 0x82 static,
    // 0x85 combo box).
    DialogBuilder& Item(int atom, DWORD style, int x, int y, int cx, int cy, int id,
                        const WCHAR* title = u"") {
        Header(style, x, y, cx, cy, id);
        Word(0xFFFF);
        Word(atom);
        String(title);
        Word(0); // no extra data
        return *this;
    }

    DialogBuilder& NamedItem(const WCHAR* className, DWORD style, int x, int y, int cx, int cy,
                             int id, const WCHAR* title = u"") {
        Header(style, x, y, cx, cy, id);
        String(className);
        String(title);
        Word(0);
        return *this;
    }

    const DLGTEMPLATE* Template() const {
        return reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
    }
    size_t Size() const { return bytes.size(); }

  private:
    void Header(DWORD style, int x, int y, int cx, int cy, int id) {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(x), Word(y), Word(cx), Word(cy), Word(id);
        WORD count;
        std::memcpy(&count, bytes.data() + 8, 2);
        ++count;
        std::memcpy(bytes.data() + 8, &count, 2);
    }
    void Word(int value) {
        bytes.push_back(static_cast<BYTE>(value & 0xFF));
        bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
    }
    void Dword(DWORD value) {
        Word(static_cast<int>(value & 0xFFFF));
        Word(static_cast<int>(value >> 16));
    }
    void String(const WCHAR* text) {
        for (; *text != 0; ++text) Word(*text);
        Word(0);
    }
    std::vector<BYTE> bytes;
};

// The dialog style of the program's forms: popup, caption, system menu,
// modal frame, with an OK button in the caption.
inline constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
inline constexpr DWORD kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// What a test's procedures saw: one entry per message of interest.
struct LoggedMessage {
    UINT message;
    int controlId; // GetDlgCtrlID of the window, 0 for the dialog
    WPARAM wParam;
};

struct TestLog {
    std::vector<LoggedMessage> messages;
    HWND dialog;
    HWND owner;
    INT_PTR initResult = TRUE;
    HBRUSH brush;
};

extern TestLog testLog;

// A dialog procedure that logs key, command and focus messages and does
// nothing else; it gives testLog.brush for WM_CTLCOLORDLG.
INT_PTR LoggingDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the template modally with the given steps (played one per idle);
// returns the dialog's result.
INT_PTR RunDialog(const DialogBuilder& dialog, const std::vector<HeadlessStep>& steps,
                  HWND owner = nullptr, DLGPROC proc = LoggingDialogProc);
// Messages of one kind in the log, as (control id, wParam) pairs.
std::vector<std::pair<int, WPARAM>> Logged(UINT message);
// Creates a main window that fills the screen (the test's own class).
HWND CreateMainWindow(void);

inline HeadlessStep Step(int kind, int value = 0, const WCHAR* text = nullptr) {
    return HeadlessStep{kind, value, text, nullptr, nullptr};
}
inline HeadlessStep Call(void (*call)(void*), void* user = nullptr) {
    return HeadlessStep{HEADLESS_STEP_CALL, 0, nullptr, call, user};
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
