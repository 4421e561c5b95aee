// A collected line's typed cells: the device files' line format (cells split
// at comma and BEL, quotes and CR dropped, each cell cut to its column's width
// and its trailing blanks dropped), texts converted from Windows-1252 to
// UTF-8, journal texts unescaped. Column widths are those of docs/files.md
// (held equal to it by tests/host/records_test.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace host {

struct Record {
    std::vector<std::string> cells;  // UTF-8, one per column of the kind
    int statusAt = -1;               // LR.TXT: the status byte's place in the line
    std::vector<std::string> problems;  // what was odd about the line, for the problems table
};

// The widths of each kind's columns, in column order.
const std::vector<int>& KindWidths(FileKind kind);
// The column names of each kind's table beyond the common ones, in order.
const std::vector<const char*>& KindColumns(FileKind kind);

// `line` is the raw line, LF included (and cut, if it was).
Record RecordParse(FileKind kind, const std::string& line);

// A line's cells as the program reads them, still in the file's bytes: split
// at comma and BEL, CR, LF and double quotes dropped, each cell kept to its
// first `most` bytes. starts (when given) receives each cell's first byte's
// place in the line (-1 for a cell with none).
std::vector<std::string> LineCells(std::string_view line, size_t most,
                                   std::vector<int>* starts = nullptr);
// A cell fitted to its column: cut to `width`, trailing blanks dropped.
std::string CellFit(std::string cell, int width);

// A cell's text for the database: Windows-1252 to UTF-8 as the page shows it
// (cp1252.h), but a NUL byte as U+FFFD. *odd (when given) tells whether the
// bytes held a NUL or one of the five bytes the code page leaves undefined.
std::string CellText(const std::string& bytes, bool* odd = nullptr);
// The journal's escapes undone: `\\` and `\xHH`.
std::string JournalUnescape(const std::string& text);

}  // namespace host
