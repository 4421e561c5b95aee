// Reads a scanner attached as a serial device (a USB scanner in serial mode,
// a pseudo-terminal or COMn), a FIFO or named pipe, or a file, one read per
// line, on a thread of its own. Built for POSIX (serialreader.cpp) and for
// Windows (windows/serialreader_win.cpp).
//
// Lines are cut as linesplitter.h says. At the device's end (hang-up, end of
// file, error) the pending line is delivered and the thread ends; when
// stopped, a pending line without its end is dropped.
#pragma once

#include <cstddef>

enum { SERIAL_LINE_MAX = 4096 };

// Called on the reader's thread for each line (without its terminator).
typedef void (*SerialLineFn)(const char* line, size_t length);

struct SerialReader;

// Opens path and starts the thread. The reader, or null (with a note on
// standard error) when the device cannot be opened.
SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine);
// Ends the thread, closes the device and frees the reader; null is fine.
void SerialReaderStop(SerialReader* reader);
