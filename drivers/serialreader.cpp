// The serial reader (see serialreader.h) on POSIX: poll on the device and a
// wake-up pipe, so stopping never waits on a read.
#include "serialreader.h"

#include "linesplitter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

struct SerialReader {
    int device;      // -1 when closed
    int wake[2];     // written by SerialReaderStop to end the thread's wait
    bool restoreTty; // the device is a terminal whose settings are restored
    bool started;    // the thread runs and must be joined
    pthread_t thread;
    SerialLineFn onLine;
};

static struct termios savedTty;

// Raw mode, so that the terminal layer neither echoes nor rewrites CR and LF.
static bool MakeRaw(int device) {
    if (!isatty(device) || tcgetattr(device, &savedTty) != 0) return false;
    struct termios raw = savedTty;
    cfmakeraw(&raw);
    return tcsetattr(device, TCSANOW, &raw) == 0;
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
        LineSplitterFeed(&splitter, chunk, static_cast<size_t>(got), reader->onLine);
    }
    LineSplitterFlush(&splitter, reader->onLine);
    return nullptr;
}

static void CloseReader(SerialReader* reader) {
    if (reader->restoreTty) tcsetattr(reader->device, TCSANOW, &savedTty);
    if (reader->device >= 0) close(reader->device);
    if (reader->wake[0] >= 0) close(reader->wake[0]);
    if (reader->wake[1] >= 0) close(reader->wake[1]);
    delete reader;
}

SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine) {
    SerialReader* reader =
        new (std::nothrow) SerialReader{-1, {-1, -1}, false, false, pthread_t(), onLine};
    if (!reader) return nullptr;
    // Read-write: a FIFO then always has a writer and never reports its end
    // when the feeding program comes and goes.
    reader->device = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (reader->device < 0) {
        std::fprintf(stderr, "scanner: cannot open %s: %s\n", path, std::strerror(errno));
        CloseReader(reader);
        return nullptr;
    }
    if (pipe2(reader->wake, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "scanner: cannot start the reader: %s\n", std::strerror(errno));
        CloseReader(reader);
        return nullptr;
    }
    reader->restoreTty = MakeRaw(reader->device);
    reader->started = pthread_create(&reader->thread, nullptr, ReadLoop, reader) == 0;
    if (!reader->started) {
        std::fprintf(stderr, "scanner: cannot start the reader thread\n");
        CloseReader(reader);
        return nullptr;
    }
    return reader;
}

void SerialReaderStop(SerialReader* reader) {
    if (!reader) return;
    char byte = 0;
    ssize_t ignored = write(reader->wake[1], &byte, 1);
    (void)ignored;
    if (reader->started) pthread_join(reader->thread, nullptr);
    CloseReader(reader);
}
