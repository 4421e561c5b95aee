// The serial reader (see serialreader.h) on POSIX: poll on the device and a
// wake-up pipe, so stopping never waits on a read.
#include "serialreader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

static struct termios savedTty;

// Raw mode, so that the terminal layer neither echoes nor rewrites CR and LF.
static bool MakeRaw(int device) {
    if (!isatty(device) || tcgetattr(device, &savedTty) != 0) return false;
    struct termios raw = savedTty;
    cfmakeraw(&raw);
    return tcsetattr(device, TCSANOW, &raw) == 0;
}

// Collects bytes into lines.
struct LineSplitter {
    std::string line;
    bool cut; // the current line passed SERIAL_LINE_MAX
};

static void FlushLine(LineSplitter* splitter, SerialLineFn onLine) {
    if (!splitter->line.empty()) onLine(splitter->line.data(), splitter->line.size());
    splitter->line.clear();
    splitter->cut = false;
}

static void FeedBytes(LineSplitter* splitter, const char* bytes, size_t count,
                      SerialLineFn onLine) {
    for (size_t i = 0; i < count; i++) {
        char byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            FlushLine(splitter, onLine);
        } else if (splitter->line.size() < SERIAL_LINE_MAX) {
            splitter->line.push_back(byte);
        } else if (!splitter->cut) {
            splitter->cut = true;
            std::fprintf(stderr, "scanner: a read longer than %d bytes was cut\n", SERIAL_LINE_MAX);
        }
    }
}

static void* ReadLoop(void* argument) {
    SerialReader* reader = static_cast<SerialReader*>(argument);
    LineSplitter splitter{std::string(), false};
    char chunk[512];
    for (;;) {
        struct pollfd fds[2] = {{reader->device, POLLIN, 0}, {reader->wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Stopped: a line still without its end is no read.
        if (fds[1].revents) return nullptr;
        ssize_t got = read(reader->device, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        FeedBytes(&splitter, chunk, static_cast<size_t>(got), reader->onLine);
    }
    FlushLine(&splitter, reader->onLine);
    return nullptr;
}

int SerialReaderStart(SerialReader* reader, const char* path, SerialLineFn onLine) {
    reader->device = -1;
    reader->wake[0] = reader->wake[1] = -1;
    reader->restoreTty = false;
    reader->started = false;
    reader->onLine = onLine;
    // Read-write: a FIFO then always has a writer and never reports its end
    // when the feeding program comes and goes.
    int device = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) {
        std::fprintf(stderr, "scanner: cannot open %s: %s\n", path, std::strerror(errno));
        return 0;
    }
    if (pipe2(reader->wake, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "scanner: cannot start the reader: %s\n", std::strerror(errno));
        close(device);
        return 0;
    }
    reader->device = device;
    reader->restoreTty = MakeRaw(device);
    reader->started = pthread_create(&reader->thread, nullptr, ReadLoop, reader) == 0;
    if (!reader->started) {
        std::fprintf(stderr, "scanner: cannot start the reader thread\n");
        SerialReaderStop(reader);
        return 0;
    }
    return 1;
}

void SerialReaderStop(SerialReader* reader) {
    if (reader->device < 0) return;
    char byte = 0;
    ssize_t ignored = write(reader->wake[1], &byte, 1);
    (void)ignored;
    if (reader->started) pthread_join(reader->thread, nullptr);
    reader->started = false;
    if (reader->restoreTty) tcsetattr(reader->device, TCSANOW, &savedTty);
    close(reader->device);
    close(reader->wake[0]);
    close(reader->wake[1]);
    reader->device = -1;
}
