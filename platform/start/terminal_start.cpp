// Start-up with the terminal display: WinMain runs with the terminal as its
// display; the terminal is given back before the process ends.
#include "terminal_start.h"

#include "display/terminal.h"
#include "windows.h"

#include <cstdio>

int TerminalRunProgram(void) {
    if (!DisplaySetActive(TerminalDisplay())) {
        if (TerminalDisplayProblemIsSetting()) {
            std::fprintf(stderr, "ostrascan: %s\n", TerminalDisplayProblem());
            return 2;
        }
        std::fprintf(stderr,
                     "ostrascan: cannot run in this terminal: %s; "
                     "use ostrascan --script FILE (see ostrascan --help)\n",
                     TerminalDisplayProblem());
        return 2;
    }
    static WCHAR commandLine[1] = {0};
    int status = WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOW);
    DisplaySetActive(nullptr); // closes the terminal display
    return status;
}
