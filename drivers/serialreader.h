// Reads a scanner attached as a serial device (a USB scanner in serial mode,
// a pseudo-terminal) or a FIFO, one read per line, on a thread of its own.
//
// Lines end with CR, LF or CR LF; empty lines are no reads. A line longer
// than SERIAL_LINE_MAX bytes is cut there (the rest of it is dropped, with a
// note on standard error). At the device's end (hang-up, end of file, error)
// the pending line is delivered and the thread ends; when stopped, a pending
// line without its end is dropped.
#pragma once

#include <cstddef>
#include <pthread.h>

enum { SERIAL_LINE_MAX = 4096 };

// Called on the reader's thread for each line (without its terminator).
typedef void (*SerialLineFn)(const char* line, size_t length);

struct SerialReader {
    int device;      // -1 when closed
    int wake[2];     // written by SerialReaderStop to end the thread's wait
    bool restoreTty; // the device is a terminal whose settings are restored
    bool started;    // the thread runs and must be joined
    pthread_t thread;
    SerialLineFn onLine;
};

// Opens path and starts the thread. 1 on success; 0 (with a note on standard
// error) when the device cannot be opened.
int SerialReaderStart(SerialReader* reader, const char* path, SerialLineFn onLine);
// Ends the thread and closes the device; safe to call when not started.
void SerialReaderStop(SerialReader* reader);
