// The serial reader (see serialreader.h) on the Windows API. The device is
// a serial port ("COM3"; its speed and framing are the port's own settings),
// a named pipe ("\\.\pipe\NAME", opened as a client) or a file. Reads are
// overlapped, so the thread waits on the read and on a stop event together
// and stopping never waits on a read.
#include "serialreader.h"

#include "hostlink.h"
#include "linesplitter.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <new>
#include <string>

struct SerialReader {
    HANDLE device;
    HANDLE stop;  // set by SerialReaderStop
    HANDLE ready; // the overlapped read's event
    HANDLE thread;
    bool seekable; // a file: reads go on from an offset of their own
    bool port;     // a serial port: WaitCommEvent before a read finds nothing
    SerialLineFn onLine;
};

namespace {

// "COM" and a number: the device namespace name, which also reaches COM10
// and above.
std::string DeviceName(const char* path) {
    std::string name(path);
    bool port = name.size() > 3 && _strnicmp(path, "COM", 3) == 0;
    for (size_t i = 3; port && i < name.size(); i++)
        port = std::isdigit(static_cast<unsigned char>(name[i]));
    return port ? "\\\\.\\" + name : name;
}

// A port's reads return at once with what has come; the thread waits for
// more with WaitCommEvent.
void SetPortTimeouts(HANDLE device) {
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(device, &timeouts);
    SetCommMask(device, EV_RXCHAR);
}

enum { kStopped = -1, kEnded = -2 };

// Waits for the overlapped request or the stop event: 1 when the request
// completed, 0 when it failed, kStopped (the request cancelled).
int Await(SerialReader* reader, OVERLAPPED* request, DWORD* got) {
    HANDLE waits[2] = {reader->ready, reader->stop};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(reader->device, request);
        GetOverlappedResult(reader->device, request, got, TRUE);
        return kStopped;
    }
    return GetOverlappedResult(reader->device, request, got, FALSE) ? 1 : 0;
}

// A port: waits until a byte has come. 1, 0 on an error, or kStopped.
int AwaitByte(SerialReader* reader) {
    OVERLAPPED request = {};
    request.hEvent = reader->ready;
    DWORD events = 0, ignored = 0;
    if (WaitCommEvent(reader->device, &events, &request)) return 1;
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    return Await(reader, &request, &ignored);
}

// One read of at most size bytes: the count (0 when a port's read timed out
// with nothing), kEnded at the device's end or an error, kStopped.
long ReadSome(SerialReader* reader, char* bytes, DWORD size, unsigned long long* offset) {
    OVERLAPPED request = {};
    request.hEvent = reader->ready;
    request.Offset = static_cast<DWORD>(*offset);
    request.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    DWORD got = 0;
    if (!ReadFile(reader->device, bytes, size, &got, &request)) {
        if (GetLastError() != ERROR_IO_PENDING) return kEnded;
        int done = Await(reader, &request, &got);
        if (done != 1) return done == kStopped ? kStopped : kEnded;
    }
    if (reader->port && got == 0) {
        int arrived = AwaitByte(reader);
        return arrived == 1 ? 0 : arrived == kStopped ? kStopped : kEnded;
    }
    if (reader->seekable) {
        if (got == 0) return kEnded;
        *offset += got;
    }
    return static_cast<long>(got);
}

DWORD WINAPI ReadLoop(void* argument) {
    SerialReader* reader = static_cast<SerialReader*>(argument);
    LineSplitter splitter{std::string(), false};
    char chunk[512];
    unsigned long long offset = 0;
    for (;;) {
        long got = ReadSome(reader, chunk, sizeof chunk, &offset);
        // Stopped: a line still without its end is no read.
        if (got == kStopped) return 0;
        if (got == kEnded) {
            if (!reader->seekable) {
                std::string note =
                    "scanner: the device ended (error " + std::to_string(GetLastError()) + ")";
                HostTrace(note.c_str());
            }
            break;
        }
        LineSplitterFeed(&splitter, chunk, static_cast<size_t>(got), reader->onLine);
    }
    LineSplitterFlush(&splitter, reader->onLine);
    return 0;
}

void CloseReader(SerialReader* reader) {
    if (reader->device != INVALID_HANDLE_VALUE) CloseHandle(reader->device);
    if (reader->stop) CloseHandle(reader->stop);
    if (reader->ready) CloseHandle(reader->ready);
    if (reader->thread) CloseHandle(reader->thread);
    delete reader;
}

} // namespace

SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine) {
    SerialReader* reader = new (std::nothrow)
        SerialReader{INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, false, false, onLine};
    if (!reader) return nullptr;
    std::string name = DeviceName(path);
    reader->device = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (reader->device == INVALID_HANDLE_VALUE) {
        // A desktop program has no standard error to speak of: the note goes
        // to the driver's log too.
        std::string note = "scanner: cannot open " + std::string(path) + ": error " +
                           std::to_string(GetLastError());
        std::fprintf(stderr, "%s\n", note.c_str());
        HostTrace(note.c_str());
        CloseReader(reader);
        return nullptr;
    }
    DWORD kind = GetFileType(reader->device);
    reader->seekable = kind == FILE_TYPE_DISK;
    reader->port = kind == FILE_TYPE_CHAR;
    if (reader->port) SetPortTimeouts(reader->device);
    reader->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (reader->stop && reader->ready)
        reader->thread = CreateThread(nullptr, 0, ReadLoop, reader, 0, nullptr);
    if (!reader->thread) {
        std::fprintf(stderr, "scanner: cannot start the reader thread\n");
        HostTrace("scanner: cannot start the reader thread");
        CloseReader(reader);
        return nullptr;
    }
    return reader;
}

// The wait is bounded: while the process is ending, or the library is being
// freed without API_Unregister, the thread may never get to run again.
void SerialReaderStop(SerialReader* reader) {
    if (!reader) return;
    SetEvent(reader->stop);
    if (WaitForSingleObject(reader->thread, 2000) != WAIT_OBJECT_0) {
        // The thread still uses the reader: leave it rather than free it under it.
        return;
    }
    CloseReader(reader);
}
