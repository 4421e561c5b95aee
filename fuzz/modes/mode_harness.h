// The in-process device the mode fuzz targets run on: the real shell's main
// window and scanner link on the headless display, the target's own folder
// as the program's directory (the driver stand-in lies beside it).
//
// FuzzModeRun writes the given files, sends the menu command, and plays a
// person who answers every box (Yes where it is offered, else OK), scans each
// text in turn, then leaves with Escape. It returns the accept signals given.
// Every run starts from the given files alone: the mode's other files are
// removed first.
#pragma once

#include <string>
#include <vector>

struct FuzzFile {
    const char* name;
    std::string bytes;
};

int FuzzModeRun(int command, const std::vector<FuzzFile>& files,
                const std::vector<const char*>& removed, const std::vector<std::string>& scans);

// The bytes of a file in the program's directory ("" when there is none).
std::string FuzzReadFile(const char* name);

// Up to limit texts taken from data: the pieces between separators (LF, CR,
// comma, BEL), each cut to 64 bytes, so that the scans can name what the
// files hold.
std::vector<std::string> FuzzScansOf(const std::string& data, size_t limit);

// Ends the process's device (the main window) so that nothing is left over.
void FuzzModeEnd();
