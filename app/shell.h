// The application shell: start-up, the main window with its command bands,
// the dispatch of menu and toolbar commands to the work modes, and the About
// box. WinMain itself is declared in windows.h.
//
// Results: 1 on success, 0 on failure, as each declaration says.
#pragma once

#include "windows.h"

// WinMain's result when another copy of the program runs on the same device
// folder (after its notice): the process ends at once, nothing written. 0
// when start-up fails otherwise; else the final message's wParam.
enum { WINMAIN_ALREADY_RUNNING = 3 };

// Stores the instance, registers the window class, creates and shows the main
// window and loads the scanner link. 1 on success; 0 when the class or the
// window cannot be made.
int InitInstance(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The command bands with the menu bar and the four mode buttons, or none.
HWND CreateCommandBands(HWND parent);
// Runs the start routine of the command; returns when its form has closed.
// Any other number does nothing. Always 1.
int DispatchCommand(int command);
// Runs the About box to its end. Returns 1 (0 when no form could be made).
int ShowAboutBox(void);
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
