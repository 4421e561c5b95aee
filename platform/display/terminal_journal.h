// The journal overlay's reading: the last lines of journal.txt (the program
// folder's day journal, whose columns forms/journal.h lists) for the mode
// used last, made readable on the terminal.
//
// Promises: the journal is only read, never written or locked; a journal
// that is missing, unreadable or damaged gives a line that says so, never a
// failure of the display; cells are shown unescaped ("\\" and "\xHH" back to
// their bytes, in the code page) with control characters as '?'; the reading
// is pure apart from TermJournalLoad's file read, so it is tested without a
// terminal or a file.
#pragma once

#include <string>
#include <vector>

// What the overlay shows: its title and one entry per journal line, oldest
// first ("08:00:07 scan P1 refused: This pack is already scanned at B01").
struct TermJournalShown {
    std::u16string title;
    std::vector<std::u16string> entries;
};

// Reads the journal lines in bytes (the end of journal.txt; fromStart: the
// bytes begin at the file's start, else the first, partial line is left
// out) into shown: the lines of the latest mode, from its last "open" line
// on. Lines that are not journal lines are left out.
void TermJournalRead(const std::string& bytes, int fromStart, TermJournalShown* shown);
// The rows of at most width characters that entries take, a long entry
// wrapped at blanks and continued indented; of those, the last rows that fit
// in rows, whole entries only unless the last entry alone is too long (its
// first rows then).
std::vector<std::u16string> TermJournalRows(const std::vector<std::u16string>& entries,
                                            int width, int rows);
// Reads the end of the journal in the program's folder (where
// GetModuleFileNameW points: the device folder with --device) into shown.
void TermJournalLoad(TermJournalShown* shown);
