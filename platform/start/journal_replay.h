// ostrascan --replay JOURNAL: turns a day's journal.txt into a script of the
// script language, so that the day can be run again headless against a copy
// of that morning's host files and its transcript compared with the journal.
//
// The script sets the clock to each event's time, opens each mode with its
// menu command, sets the editable fields to what they held, and gives each
// scan, typed Enter / Tab, answer, busy scan and close in the journal's order,
// each at the moment of its own line; what the journal says became of each
// event follows it as a comment.
#pragma once

#include <istream>
#include <ostream>

// Writes the script for the journal read from in. Returns 0, or 2 when a line
// is not one the journal's writer writes: the line and what is wrong with it
// are named on errors, and nothing is written to out.
int JournalReplayScript(std::istream* in, std::ostream* out, std::ostream* errors);
