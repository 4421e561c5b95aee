// The terminal type check (see terminal_type.h). Kept apart from the display
// because term.h defines capability names (lines, columns, ...) as macros.
#include "display/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

int TermTypeUsable(int fd, std::string* problem) {
    const char* type = getenv("TERM");
    if (!type || !*type) {
        *problem = "unknown terminal type (TERM not set)";
        return 0;
    }
    int error = 0;
    if (setupterm(type, fd, &error) != OK) {
        *problem = std::string("unknown terminal type ") + type;
        return 0;
    }
    const char* move = tigetstr("cup");
    int usable = move && move != (char*)-1 && *move;
    del_curterm(cur_term);
    if (!usable) *problem = std::string("the terminal type ") + type + " cannot place the cursor";
    return usable;
}
