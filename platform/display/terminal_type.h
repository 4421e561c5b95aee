// Whether the terminal type in TERM is one the terminal display can draw on:
// known to terminfo and able to place the cursor.
//
// Promises: asks terminfo only (nothing is written to the terminal, no
// screen is made), and leaves no terminfo entry loaded behind it.
#pragma once

#include <string>

// 1 when the type will do; 0 with *problem saying why not (unknown, not
// set, cannot place the cursor), for the same refusal in every case.
int TermTypeUsable(int fd, std::string* problem);
