// Script mode on the Windows build: `ostrascan.exe --script FILE` runs the
// program on its real windows and takes its input from FILE, in the command
// language of the Linux build's script mode, writing the same transcript to
// standard output (docs/script.md).
//
// Commands become real input: keys are keyboard input to the focused
// control, menu commands WM_COMMAND to the main window, answers the box's
// button commands, scans reads handed to the scanner driver library, which
// announces them as it announces a scanner's. The transcript is read from
// the program's windows (forms with their templates and captions, message
// boxes with their texts and buttons) and from the driver's SCANNER.LOG.
//
// The next command comes whenever the program waits for input with nothing
// queued for it. Exit statuses as on Linux: 0 every expect held, 1 one
// failed, 2 an error (the run stops at once) or the program did not run.
#pragma once

#include <windows.h>

// Runs the program's WinMain under the script at path (L"-": standard input).
int ScriptHarnessRun(HINSTANCE instance, const wchar_t* path, int showCommand);
