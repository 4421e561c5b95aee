// The Windows build's windows.h: the real one, plus what the terminal's
// system has and desktop Windows lacks (implemented in platform/windows/).
//
// Found before the real header because platform/windows/include comes first
// on the include path of the Windows build; include_next then reaches the
// real one.
#pragma once

#include_next <windows.h>

// The terminal's entry point takes the command line as wide text. Desktop
// Windows starts the program at wWinMain (entry.cpp), which calls this one;
// the name is changed so that it cannot clash with the desktop's narrow
// WinMain declaration.
#define WinMain TerminalWinMain
int WINAPI TerminalWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine,
                           int showCommand);

// An exported function looked up by a wide name (the terminal has only this
// form; entry names are ASCII).
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);

// Two calls script mode must see (script_hooks.cpp): the local clock, which
// a script sets and holds still, and the dialog boxes run from templates,
// whose template a script's `expect form` names. Outside script mode both
// are the real calls.
#define GetLocalTime OstraGetLocalTime
void WINAPI OstraGetLocalTime(LPSYSTEMTIME time);
#define DialogBoxIndirectParamW OstraDialogBoxIndirectParamW
INT_PTR WINAPI OstraDialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                            HWND owner, DLGPROC dialogProc, LPARAM initParam);

// Holds a folder for this process alone until it ends (folder_hold.cpp; the
// same call and contract as in platform/api/winbase.h): here the folder's
// file lockFileName kept open with no sharing, which nothing can delete or
// move while it is open.
BOOL HoldFolderAlone(LPCWSTR folder, LPCWSTR lockFileName);

// Scans refused by the display before they reach the program (refused_scans.cpp;
// the same calls and contract as in platform/api/winuser.h): the desktop's
// display refuses none, so nothing is ever posted and there is nothing to take.
enum { REFUSED_SCAN_INCOMPLETE = 1, REFUSED_SCAN_TOO_SMALL = 2 };
BOOL RegisterRefusedScans(HWND window, UINT message);
int TakeRefusedScan(LPWSTR text, int size);
