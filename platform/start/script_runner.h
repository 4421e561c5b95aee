// Script mode: the program runs with a headless display of 240 x 320 pixels
// whose input is a script (script_language.h) and whose output is the
// transcript on standard output, one line per event.
//
// The program takes the next command whenever it waits for input. At the
// end of the script every open dialog is closed as with Escape, then the main
// window as with its close button, so the program leaves through its normal
// exit path. An error stops the run at once: the process exits with status 2
// (the exit teardown still runs). A message box the program shows before it
// has a window (another copy holds the device) goes to standard error and is
// answered with its default button; a program that then refuses to run ends
// the run with status 2.
#pragma once

#include <istream>

enum {
    SCRIPT_EXIT_PASSED = 0, // every expect held
    SCRIPT_EXIT_FAILED = 1, // an expect did not hold
    SCRIPT_EXIT_ERROR = 2,  // a command could not be carried out
};

// Runs WinMain under the script. Returns a SCRIPT_EXIT_* status.
int ScriptRunProgram(std::istream* script);
