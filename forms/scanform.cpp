// The scan form: creating and running a work mode's modal dialog, the
// generic dialog handling (placement, background, closing), field
// subclassing, field texts and fonts, the two message-box helpers, and the
// teardown of everything a form owns.
//
// Promises (with scanform.h):
//  - one form is open at a time; formBrush paints it and lives from InitForm
//    to ReleaseForm;
//  - the close path (WM_CLOSE, IDCANCEL, a refusing init handler) releases
//    and deletes the form before the dialog ends, and does nothing without a
//    form; no key press closes a form: typed text reaches the fields;
//  - every text crossing to the window side goes through a buffer of 256
//    characters; longer texts are cut to 255 characters, never overflow;
//  - a field acts on a key's release only after a field of the form saw
//    that key's press.
#include "forms/scanform.h"

#include "app/appcontext.h"
#include "table/memtable.h"
#include "textfile/textfile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kFormColour = 0xEDE6E0; // RGB(224, 230, 237)
constexpr int kFormYOffset = 20;
constexpr int kTextBuffer = 256;
const WCHAR kBoxCaption[] = TEXT("Norvane Barcode Application");

// The open form's background brush.
HBRUSH formBrush;

// Where the form's events go (SetFormEvents).
const FormEvents* formEvents;
const FormEvents kNoEvents = {};

const FormEvents& Events() {
    return formEvents != nullptr ? *formEvents : kNoEvents;
}

// Keys whose press one of the open form's fields has seen and whose release
// has not come yet.
bool keyPressed[256];

// A field acts on a key's release only when one of the form's fields saw
// that key's press: the Enter that answered a message box or chose a menu
// item is released in a field that never saw it pressed. Tab's press in one
// field and its release in the next is one key stroke. A field sees a press
// as WM_KEYDOWN, or, where the dialog's navigation takes Enter and Tab for
// itself, as the navigation's WM_GETDLGCODE question about that key.
// The key whose press the message tells a field of (WM_KEYDOWN, or the
// navigation's WM_GETDLGCODE question about a press), or 0.
WPARAM KeyPressOf(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) return wParam;
    if (message != WM_GETDLGCODE) return 0;
    const MSG* key = reinterpret_cast<const MSG*>(lParam);
    return key != nullptr && key->message == WM_KEYDOWN ? key->wParam : 0;
}

bool KeyMessageActs(UINT message, WPARAM wParam, LPARAM lParam) {
    WPARAM pressed = KeyPressOf(message, wParam, lParam);
    if (pressed != 0) keyPressed[pressed & 0xFF] = true;
    if (message != WM_KEYUP) return true;
    bool seen = keyPressed[wParam & 0xFF];
    keyPressed[wParam & 0xFF] = false;
    return seen;
}

// Centres the dialog on its parent's client area, 20 pixels lower, and
// keeps its top-left corner on the client area. A dialog whose rectangle
// cannot be read stays where it is.
void PlaceForm(HWND dialog) {
    RECT box, client = {0, 0, 0, 0};
    if (!GetWindowRect(dialog, &box)) return;
    GetClientRect(GetParent(dialog), &client);
    int x = ((client.right - client.left) - (box.right - box.left)) / 2;
    int y = ((client.bottom - client.top) - (box.bottom - box.top)) / 2 + kFormYOffset;
    SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Releases and deletes the form, then ends its dialog.
void CloseForm(ScanForm* form) {
    if (form == nullptr) return;
    HWND window = form->window;
    ReleaseForm(form);
    delete form;
    EndDialog(window, 0);
}

// WM_INITDIALOG: 1, or 0 when the init handler refused (the form is closed).
INT_PTR StartForm(ScanForm* form, HWND dialog) {
    PlaceForm(dialog);
    form->window = dialog;
    HDC dc = GetDC(dialog);
    form->pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(dialog, dc);
    if (form->initHandler != nullptr && form->initHandler(form) == 0) {
        CloseForm(form);
        return 0;
    }
    if (Events().ready) Events().ready(form);
    return 1;
}

// The open form owns the box, so that the form takes no input while the box
// waits (the main window is disabled under the form already).
int ShowBox(const char* text, UINT style) {
    WCHAR wide[kTextBuffer];
    ToWide(text, wide);
    ScanForm* form = appContext.currentForm;
    HWND owner = form != nullptr && form->window != nullptr ? form->window : appContext.mainWindow;
    int answer = MessageBoxW(owner, wide, kBoxCaption, style);
    if (Events().boxAnswered)
        Events().boxAnswered((style & MB_YESNOCANCEL) == MB_YESNOCANCEL, text, answer);
    return answer;
}

} // namespace

int SetFormEvents(const FormEvents* events) {
    formEvents = events;
    return 1;
}

ScanForm* InitForm(ScanForm* form, int commandId, int dialogId, DLGPROC dialogProc) {
    *form = ScanForm{}; // slots, counters, flag and cursor all start empty
    form->dialogId = dialogId;
    form->dialogProc = dialogProc;
    form->commandId = commandId;
    formBrush = CreateSolidBrush(kFormColour);
    std::memset(keyPressed, 0, sizeof keyPressed); // presses before the form are not its own
    appContext.currentForm = form;
    return form;
}

int SetInitHandler(ScanForm* form, FormInitHandler handler) {
    form->initHandler = handler;
    return 1;
}

int RunForm(ScanForm* form) {
    HINSTANCE instance = appContext.instance;
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(form->dialogId), RT_DIALOG);
    LPCDLGTEMPLATE dialog = (LPCDLGTEMPLATE)LockResource(LoadResource(instance, found));
    if (Events().starting) Events().starting(form);
    DialogBoxIndirectParamW(instance, dialog, appContext.mainWindow, form->dialogProc, 0);
    if (Events().ended) Events().ended(); // the form is gone by now
    return 1;
}

int SubclassFields(ScanForm* form, const int* ids) {
    for (; *ids != -1; ids++) {
        HWND field = GetDlgItem(form->window, *ids);
        if (field == nullptr) continue;
        WNDPROC own = (WNDPROC)SetWindowLongPtrW(field, GWLP_WNDPROC, (LONG_PTR)FieldSubclassProc);
        // A field subclassed twice must not make its own procedure ours, or
        // every message would come back here for ever.
        if (own != FieldSubclassProc) appContext.savedEditProc = own;
    }
    return 1;
}

namespace {
// The Enter or Tab pressed last in a subclassed field, for the listener: its
// release may reach another field (Tab moves the focus first), and the mode
// acts on the release.
struct TypedKey {
    int key;
    int controlId;
    char text[kTextBuffer];
};
TypedKey typedKey;

bool IsEntryKey(WPARAM key) {
    return key == VK_RETURN || key == VK_TAB;
}

void NoteEntryKey(ScanForm* form, HWND window, WPARAM key) {
    typedKey.key = static_cast<int>(key);
    typedKey.controlId = GetDlgCtrlID(window);
    GetFieldText(form, typedKey.controlId, typedKey.text);
}

// Tells the listener of the release of the noted key before it is handled.
bool BeginTypedEvent(WPARAM key) {
    if (typedKey.key != static_cast<int>(key)) return false;
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d %s", typedKey.controlId,
                  key == VK_RETURN ? "enter" : "tab");
    typedKey.key = 0;
    if (Events().typedBegin) Events().typedBegin(typedKey.text, detail);
    return true;
}
} // namespace

LRESULT CALLBACK FieldSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ScanForm* form = appContext.currentForm;
    if (form != nullptr && form->dialogProc != nullptr && KeyMessageActs(message, wParam, lParam)) {
        WPARAM pressed = KeyPressOf(message, wParam, lParam);
        if (IsEntryKey(pressed)) NoteEntryKey(form, window, pressed);
        bool typed = message == WM_KEYUP && IsEntryKey(wParam) && BeginTypedEvent(wParam);
        INT_PTR result = form->dialogProc(window, message, wParam, lParam);
        if (typed && Events().typedEnd) Events().typedEnd();
        if (result != 0) return result;
    }
    return CallWindowProcW(appContext.savedEditProc, window, message, wParam, lParam);
}

int GetKeyEvent(HWND window, WPARAM wParam, int* controlId, int* key) {
    *controlId = GetDlgCtrlID(window);
    *key = (int)wParam;
    return 1;
}

// Key presses are not handled here: typed text goes on to the field.
INT_PTR DefaultFormMessage(ScanForm* form, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    if (form == nullptr) return 0;
    switch (message) {
    case WM_INITDIALOG:
        return StartForm(form, window);
    case WM_CLOSE:
        CloseForm(form);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) CloseForm(form);
        return 0;
    case WM_CTLCOLORDLG:
        return (INT_PTR)formBrush;
    default:
        return 0;
    }
}

int SetFieldText(ScanForm* form, int controlId, const char* text) {
    HWND field = GetDlgItem(form->window, controlId);
    if (field == nullptr) return 0;
    WCHAR wide[kTextBuffer];
    ToWide(text, wide);
    SetWindowTextW(field, wide);
    return 1;
}

char* GetFieldText(ScanForm* form, int controlId, char* out) {
    HWND field = GetDlgItem(form->window, controlId);
    if (field == nullptr) {
        std::strcpy(out, " ");
        return out;
    }
    WCHAR wide[kTextBuffer] = {0};
    GetWindowTextW(field, wide, kTextBuffer - 1); // at most 254 characters
    ToNarrow(wide, out);
    return out;
}

int SetFieldFont(ScanForm* form, int controlId, int slot, const WCHAR* faceName, double points,
                 int bold) {
    LOGFONTW font = {};
    for (int i = 0; i < LF_FACESIZE - 1 && faceName[i] != 0; i++) font.lfFaceName[i] = faceName[i];
    font.lfHeight = (LONG)(form->pixelsPerInch * points * (1.0 / 72));
    font.lfWeight = bold ? FW_BOLD : 0;
    HWND field = GetDlgItem(form->window, controlId);
    if (field == nullptr || slot < 0 || slot >= 5) return 1;
    if (form->fontSlots[slot] == nullptr) form->fontSlots[slot] = CreateFontIndirectW(&font);
    SendMessageW(field, WM_SETFONT, (WPARAM)form->fontSlots[slot], FALSE);
    return 1;
}

void ReleaseForm(ScanForm* form) {
    appContext.currentForm = nullptr;
    appContext.scanReceiver = nullptr;
    DeleteObject(formBrush);
    formBrush = nullptr;
    for (HFONT& font : form->fontSlots) {
        if (font != nullptr) DeleteObject(font);
        font = nullptr;
    }
    for (MemTable*& table : form->tables) {
        if (table == nullptr) continue;
        TableRelease(table);
        delete table;
        table = nullptr;
    }
    for (TextFile*& file : form->files) {
        delete file;
        file = nullptr;
    }
}

int ShowNotice(const char* text) {
    ShowBox(text, MB_OKCANCEL);
    return 0;
}

int AskUser(const char* text, int defaultAnswer) {
    UINT button = defaultAnswer == IDCANCEL ? MB_DEFBUTTON3
                  : defaultAnswer == IDYES  ? MB_DEFBUTTON1
                                            : MB_DEFBUTTON2;
    return ShowBox(text, MB_YESNOCANCEL | MB_ICONINFORMATION | button);
}

// Both conversions take at most 255 characters of the text, so that the
// result and its terminator always fit the 256-character buffer.
int ToWide(const char* text, WCHAR* buffer) {
    char cut[kTextBuffer];
    std::strncpy(cut, text, kTextBuffer - 1);
    cut[kTextBuffer - 1] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, cut, -1, buffer, kTextBuffer) == 0) buffer[0] = 0;
    return 1;
}

int ToNarrow(const WCHAR* text, char* buffer) {
    WCHAR cut[kTextBuffer];
    int length = 0;
    for (; length < kTextBuffer - 1 && text[length] != 0; length++) cut[length] = text[length];
    cut[length] = 0;
    if (WideCharToMultiByte(CP_ACP, 0, cut, -1, buffer, kTextBuffer, nullptr, nullptr) == 0)
        buffer[0] = 0;
    return 1;
}
