// The terminal display of a build without ncursesw (OSTRA_TERMINAL=OFF, as
// the 32-bit ARM cross build is made): the same entry points as
// display/terminal.h, whose open always fails, saying why. The program then
// runs headless and in script mode only.
#include "display/terminal.h"

namespace {

const char kProblem[] = "this build has no terminal display (built without ncursesw)";

int OpenAbsent(Display*) {
    return 0;
}

void CloseAbsent(Display*) {}

void ScreenSizeAbsent(Display*, int* width, int* height) {
    *width = 0;
    *height = 0;
}

void DrawAbsent(Display*) {}

int WaitAbsent(Display*, int) {
    return DISPLAY_WAIT_NO_MORE;
}

Display absentDisplay = {"terminal (absent)", OpenAbsent, CloseAbsent, ScreenSizeAbsent,
                         DrawAbsent,          WaitAbsent, nullptr,     nullptr};

} // namespace

Display* TerminalDisplay(void) {
    return &absentDisplay;
}

const char* TerminalDisplayProblem(void) {
    return kProblem;
}

int TerminalDisplayProblemIsSetting(void) {
    return 0;
}
