// Reads a scanner attached as a serial device (a USB scanner in serial mode,
// a pseudo-terminal or COMn), a FIFO or named pipe, or a file, one read per
// line, on a thread of its own. Built for POSIX (serialreader.cpp) and for
// Windows (windows/serialreader_win.cpp).
//
// Lines are cut as linesplitter.h says. A device that cannot be opened, or
// that ends (hang-up, the cable out, the pipe's server gone, a FIFO replaced
// at its path), is lost: its pending line is delivered, and the thread opens
// the path again, after a short wait that grows to a second, until it is
// there again or the reader is stopped. A plain file is read once to its end
// and never reopened. When stopped, a pending line without its end is
// dropped.
#pragma once

#include <cstddef>

enum { SERIAL_LINE_MAX = 4096 };

// The waits between two attempts to open a lost device: the first, doubled
// after each failed attempt up to the longest (milliseconds).
enum { SERIAL_RETRY_FIRST_MS = 250, SERIAL_RETRY_LONGEST_MS = 1000 };

// Called on the reader's thread for each line (without its terminator).
typedef void (*SerialLineFn)(const char* line, size_t length);
// Called on the reader's thread: 0 when the device is lost (or cannot be
// opened at the start), 1 when it is open again after that. Once for each
// change.
typedef void (*SerialStateFn)(int available);

struct SerialReader;

// Starts the thread on path: it opens the device at once and keeps it open
// as above. The reader, or null (with a note) when the thread cannot be
// started. A device missing at the start gives onState(0) before this
// returns.
SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine, SerialStateFn onState);
// Ends the thread, closes the device and frees the reader; null is fine.
void SerialReaderStop(SerialReader* reader);
