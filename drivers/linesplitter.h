// Cuts the bytes a scanner sends into reads, one per line, for both serial
// readers (POSIX and Windows).
//
// Lines end with CR, LF or CR LF; empty lines are no reads. A line longer
// than SERIAL_LINE_MAX bytes is cut there (the rest of it is dropped, with a
// note on standard error).
#pragma once

#include "serialreader.h"

#include <string>

struct LineSplitter {
    std::string line;
    bool cut; // the current line passed SERIAL_LINE_MAX
};

// Delivers the pending line, if any, and starts a new one.
void LineSplitterFlush(LineSplitter* splitter, SerialLineFn onLine);
void LineSplitterFeed(LineSplitter* splitter, const char* bytes, size_t count, SerialLineFn onLine);
