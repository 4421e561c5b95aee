// The serial reader (see serialreader.h) on the Windows API. The device is
// a serial port ("COM3"; its speed and framing are the port's own settings),
// a named pipe ("\\.\pipe\NAME", opened as a client) or a file. Reads are
// overlapped, so the thread waits on the read and on a stop event together
// and stopping never waits on a read or on a retry's pause. A port that
// ends (the cable out) and a pipe whose server went (or is busy with
// another client) are opened again until they are there.
#include "serialreader.h"

#include "hostlink.h"
#include "linesplitter.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <new>
#include <string>

struct SerialReader {
    std::string name; // the path as CreateFileA takes it
    HANDLE device;    // INVALID_HANDLE_VALUE while lost
    HANDLE stop;  // set by SerialReaderStop
    HANDLE ready; // the overlapped read's event
    HANDLE thread;
    bool seekable; // a file: reads go on from an offset of their own
    bool port;     // a serial port: WaitCommEvent before a read finds nothing
    SerialLineFn onLine;
    SerialStateFn onState;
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

// Opens the device and notes its kind; false when it is not there.
bool OpenDevice(SerialReader* reader) {
    reader->device = CreateFileA(reader->name.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (reader->device == INVALID_HANDLE_VALUE) return false;
    DWORD kind = GetFileType(reader->device);
    reader->seekable = kind == FILE_TYPE_DISK;
    reader->port = kind == FILE_TYPE_CHAR;
    if (reader->port) SetPortTimeouts(reader->device);
    return true;
}

void CloseDevice(SerialReader* reader) {
    if (reader->device != INVALID_HANDLE_VALUE) CloseHandle(reader->device);
    reader->device = INVALID_HANDLE_VALUE;
}

// Reads until the device ends: true when it ended (lost), false when stopped.
bool ReadUntilEnd(SerialReader* reader, LineSplitter* splitter) {
    char chunk[512];
    unsigned long long offset = 0;
    for (;;) {
        long got = ReadSome(reader, chunk, sizeof chunk, &offset);
        if (got == kStopped) return false;
        if (got == kEnded) {
            if (!reader->seekable)
                HostNote(("scanner: the device ended (error " + std::to_string(GetLastError()) +
                          ")")
                             .c_str());
            return true;
        }
        LineSplitterFeed(splitter, chunk, static_cast<size_t>(got), reader->onLine);
    }
}

DWORD WINAPI ReadLoop(void* argument) {
    SerialReader* reader = static_cast<SerialReader*>(argument);
    LineSplitter splitter{std::string(), false};
    bool lost = reader->device == INVALID_HANDLE_VALUE; // told already at the start
    DWORD pause = SERIAL_RETRY_FIRST_MS;
    for (;;) {
        if (reader->device == INVALID_HANDLE_VALUE) {
            if (WaitForSingleObject(reader->stop, pause) != WAIT_TIMEOUT) return 0;
            if (!OpenDevice(reader)) {
                DWORD longest = SERIAL_RETRY_LONGEST_MS;
                pause = pause * 2 < longest ? pause * 2 : longest;
                continue;
            }
        }
        if (lost) reader->onState(1);
        lost = false;
        pause = SERIAL_RETRY_FIRST_MS;
        // Stopped: a line still without its end is no read.
        if (!ReadUntilEnd(reader, &splitter)) return 0;
        LineSplitterFlush(&splitter, reader->onLine);
        bool file = reader->seekable;
        CloseDevice(reader);
        if (file) return 0; // a file's reads are all taken
        lost = true;
        reader->onState(0);
    }
}

void CloseReader(SerialReader* reader) {
    CloseDevice(reader);
    if (reader->stop) CloseHandle(reader->stop);
    if (reader->ready) CloseHandle(reader->ready);
    if (reader->thread) CloseHandle(reader->thread);
    delete reader;
}

} // namespace

SerialReader* SerialReaderStart(const char* path, SerialLineFn onLine, SerialStateFn onState) {
    SerialReader* reader = new (std::nothrow) SerialReader{
        DeviceName(path), INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, false, false, onLine,
        onState};
    if (!reader) return nullptr;
    if (!OpenDevice(reader)) {
        // A desktop program has no standard error to speak of: the note goes
        // to the driver's log.
        HostNote(("scanner: cannot open " + std::string(path) + ": error " +
                  std::to_string(GetLastError()) + "; trying again until it is there")
                     .c_str());
        onState(0);
    }
    reader->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (reader->stop && reader->ready)
        reader->thread = CreateThread(nullptr, 0, ReadLoop, reader, 0, nullptr);
    if (!reader->thread) {
        HostNote("scanner: cannot start the reader thread");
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
