// The scan form: the modal dialog every work mode (and the About box) runs
// in, with the state the mode keeps while it is open.
//
// Ownership: the mode's start routine allocates the form with `new`; whoever
// ends the form's run calls ReleaseForm and then deletes it (the close path
// of DefaultFormMessage for the modes). ReleaseForm deletes the brush, the
// fonts, every table in `tables` and every file in `files`, and clears
// appContext.currentForm and the scan receiver, so that no scan reaches a
// released form. A mode's dialog procedure acts only while its form is
// still appContext.currentForm.
//
// Results: 1 for success, 0 for failure (SetFieldText on a missing control).
#pragma once

#include "windows.h"

struct TextFile;
struct MemTable;
struct ScanForm;

typedef int (*FormInitHandler)(ScanForm* form);

// What a form tells whoever listens (the day's journal) of its life and of
// its operator's answers. Any member may be null. The listener installs the
// record with SetFormEvents; the form knows nothing of it beyond this.
struct FormEvents {
    void (*starting)(ScanForm* form); // before the init handler
    void (*ready)(ScanForm* form);    // the init handler accepted
    void (*ended)(void);              // the form is gone
    // The release of an Enter or Tab pressed in a subclassed field is about
    // to be handled (key: "ID enter" / "ID tab"; text: that field's text)
    // and has been handled.
    void (*typedBegin)(const char* text, const char* key);
    void (*typedEnd)(void);
    // A notice (question false) or question was answered (IDOK, IDCANCEL,
    // IDYES, IDNO).
    void (*boxAnswered)(bool question, const char* text, int answer);
};

struct ScanForm {
    FormInitHandler initHandler;
    HWND window;
    HFONT fontSlots[5];
    int counter1;
    int counter2;
    int counter3;
    int pixelsPerInch;
    int commandId;
    int dialogId;
    TextFile* files[3];
    int counter4;
    DLGPROC dialogProc;
    MemTable* tables[5];
    int modeFlag;
    int counter5;
    int tableCursor;
    char workBuffer[4096];
};

// The form's events go to events from now on (null: to nobody). The record
// must outlive its use. Returns 1.
int SetFormEvents(const FormEvents* events);

// Fills a newly allocated form and makes it the current form. Returns form.
ScanForm* InitForm(ScanForm* form, int commandId, int dialogId, DLGPROC dialogProc);
int SetInitHandler(ScanForm* form, FormInitHandler handler);
// Runs the form's dialog modally; returns 1 when the dialog has ended.
int RunForm(ScanForm* form);
// Routes the messages of the listed edit controls (ended by -1) through the
// form's dialog procedure.
int SubclassFields(ScanForm* form, const int* ids);
LRESULT CALLBACK FieldSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int GetKeyEvent(HWND window, WPARAM wParam, int* controlId, int* key);
// The generic dialog handling every mode's dialog procedure ends with.
INT_PTR DefaultFormMessage(ScanForm* form, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam);
int SetFieldText(ScanForm* form, int controlId, const char* text);
// Reads the control's text into out (256 bytes); " " when there is no such control.
char* GetFieldText(ScanForm* form, int controlId, char* out);
int SetFieldFont(ScanForm* form, int controlId, int slot, const WCHAR* faceName, double points,
                 int bold);
void ReleaseForm(ScanForm* form);
// Message box with OK and Cancel; always 0.
int ShowNotice(const char* text);
// Yes/No/Cancel question; returns IDYES, IDNO or IDCANCEL.
int AskUser(const char* text, int defaultAnswer);
int ToWide(const char* text, WCHAR* buffer);
int ToNarrow(const WCHAR* text, char* buffer);
