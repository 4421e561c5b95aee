// The line splitter (see linesplitter.h).
#include "linesplitter.h"

#include <cstdio>

void LineSplitterFlush(LineSplitter* splitter, SerialLineFn onLine) {
    if (!splitter->line.empty()) onLine(splitter->line.data(), splitter->line.size());
    splitter->line.clear();
    splitter->cut = false;
}

// An unfinished line stays in the splitter between calls, so a read split over two chunks is still
// delivered whole.
void LineSplitterFeed(LineSplitter* splitter, const char* bytes, size_t count,
                      SerialLineFn onLine) {
    for (size_t i = 0; i < count; i++) {
        char byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            // For CR LF, the LF flushes an already empty line, which delivers nothing.
            LineSplitterFlush(splitter, onLine);
        } else if (splitter->line.size() < SERIAL_LINE_MAX) {
            splitter->line.push_back(byte);
        } else if (!splitter->cut) {
            // Noted once per line: 5000 bytes without a terminator print one note and lose the
            // last 904.
            splitter->cut = true;
            std::fprintf(stderr, "scanner: a read longer than %d bytes was cut\n", SERIAL_LINE_MAX);
        }
    }
}
