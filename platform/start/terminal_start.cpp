// Start-up with the terminal display. The terminal display is not part of
// the build yet: until it is, the program says so and ends with status 2.
#include "terminal_start.h"

#include <cstdio>

int TerminalRunProgram(void) {
    std::fprintf(stderr, "ostrascan: the terminal display is not available yet; "
                         "use ostrascan --script FILE (see ostrascan --help)\n");
    return 2;
}
