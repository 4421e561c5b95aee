// The serial reader (see serialreader.h) on POSIX: poll on the device and a
// wake-up pipe, so stopping never waits on a read or on a retry's pause.
//
// The device is opened read-write, so that a FIFO always has a writer and
// never reports its end when the feeding program comes and goes; a FIFO (or
// device node) replaced at its path is seen by comparing the path's file
// with the open one once a second.
#include "serialreader.h"

#include "hostlink.h"
#include "linesplitter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kIdentityCheckMs = 1000;

} // namespace

struct SerialReader {
    std::string path;
    int device;      // -1 while lost
    int wake[2];     // written by SerialReaderStop to end the thread's wait
    bool restoreTty; // the device is a terminal whose settings are restored
    struct termios savedTty;
    bool started; // the thread runs and must be joined
    bool regular; // a plain file: read once to its end
    pthread_t thread;
    SerialLineFn onLine;
    SerialStateFn onState;
};

namespace {

// Raw mode, so that the terminal layer neither echoes nor rewrites CR and LF.
bool MakeRaw(SerialReader* reader) {
    if (!isatty(reader->device) || tcgetattr(reader->device, &reader->savedTty) != 0)
        return false;
    struct termios raw = reader->savedTty;
    cfmakeraw(&raw);
    return tcsetattr(reader->device, TCSANOW, &raw) == 0;
}

void CloseDevice(SerialReader* reader) {
    if (reader->device < 0) return;
    if (reader->restoreTty) tcsetattr(reader->device, TCSANOW, &reader->savedTty);
    close(reader->device);
    reader->device = -1;
    reader->restoreTty = false;
}

// 1 when open; 0 with errno set otherwise.
bool OpenDevice(SerialReader* reader) {
    reader->device = open(reader->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (reader->device < 0) return false;
    struct stat info;
    reader->regular = fstat(reader->device, &info) == 0 && S_ISREG(info.st_mode);
    reader->restoreTty = MakeRaw(reader);
    return true;
}

// Another file at the path now (or none): the open one was replaced.
bool Replaced(const SerialReader* reader) {
    struct stat open, named;
    if (fstat(reader->device, &open) != 0) return true;
    if (stat(reader->path.c_str(), &named) != 0) return true;
    return open.st_dev != named.st_dev || open.st_ino != named.st_ino;
}

// Waits up to milliseconds (-1: no limit) for the device (when open) or the
// stop. 1 the device has something, 0 the time passed, -1 stopped or failed.
int Await(SerialReader* reader, int milliseconds) {
    struct pollfd fds[2] = {{reader->wake[0], POLLIN, 0}, {reader->device, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, reader->device >= 0 ? 2 : 1, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents) return -1;
        return ready > 0 ? 1 : 0;
    }
}

// Reads what the open device has until it ends: true when it ended (lost),
// false when stopped.
bool ReadUntilEnd(SerialReader* reader, LineSplitter* splitter) {
    char chunk[512];
    for (;;) {
        int ready = reader->regular ? 1 : Await(reader, kIdentityCheckMs);
        if (ready < 0) return false;
        if (ready == 0) {
            if (Replaced(reader)) return true;
            continue;
        }
        ssize_t got = read(reader->device, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return true;
        LineSplitterFeed(splitter, chunk, static_cast<size_t>(got), reader->onLine);
    }
}

void* ReadLoop(void* argument) {
    SerialReader* reader = static_cast<SerialReader*>(argument);
    LineSplitter splitter{std::string(), false};
    bool lost = reader->device < 0; // told already by SerialReaderStart
    int pause = SERIAL_RETRY_FIRST_MS;
    for (;;) {
        if (reader->device < 0) {
            if (Await(reader, pause) < 0) return nullptr;
            if (!OpenDevice(reader)) {
                pause = std::min(pause * 2, static_cast<int>(SERIAL_RETRY_LONGEST_MS));
                continue;
            }
        }
        if (lost) reader->onState(1);
        lost = false;
        pause = SERIAL_RETRY_FIRST_MS;
        bool ended = ReadUntilEnd(reader, &splitter);
        // Stopped: a line still without its end is no read.
        if (!ended) return nullptr;
        LineSplitterFlush(&splitter, reader->onLine);
        bool regular = reader->regular;
        CloseDevice(reader);
        if (regular) return nullptr; // a file's reads are all taken
        lost = true;
        reader->onState(0);
    }
}

void FreeReader(SerialReader* reader) {
    CloseDevice(reader);
    if (reader->wake[0] >= 0) close(reader->wake[0]);
    if (reader->wake[1] >= 0) close(reader->wake[1]);
    delete reader;
}

} // namespace

SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine, SerialStateFn onState) {
    SerialReader* reader = new (std::nothrow) SerialReader{
        path, -1, {-1, -1}, false, {}, false, false, pthread_t(), onLine, onState};
    if (!reader) return nullptr;
    if (pipe2(reader->wake, O_CLOEXEC) != 0) {
        HostNote((std::string("scanner: cannot start the reader: ") + std::strerror(errno)).c_str());
        FreeReader(reader);
        return nullptr;
    }
    // No note on standard error: it is the terminal the display draws on;
    // the display shows the loss.
    if (!OpenDevice(reader)) onState(0);
    reader->started = pthread_create(&reader->thread, nullptr, ReadLoop, reader) == 0;
    if (!reader->started) {
        HostNote("scanner: cannot start the reader thread");
        FreeReader(reader);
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
    FreeReader(reader);
}
