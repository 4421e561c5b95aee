// Stand-in for the vendor's scan library SCANAPIAX.dll.
//
// A read is framed as a symbology prefix ending in ")", the data and a CR
// ("]C0)" for reads that come unframed). Each read is queued and announced
// with message 32769 to the window given to API_Register; the program then
// fetches it with two API_GetBarData calls (length first, then the bytes),
// which take it off the queue. Reads come from the display (StandinRead) and
// from the serial device, FIFO, pipe or file that the driver's setting names
// (HostScannerDevice). That device's loss and return go to the host
// (HostScannerState) and, as message 32772 with wParam 0 (lost) or 1 (back),
// to the registered window.
//
// Built also as test variants: STANDIN_WITHOUT_REGISTER leaves out
// API_Register, STANDIN_WITHOUT_GOODREAD leaves out API_GoodRead.
#include "hostlink.h"
#include "serialreader.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

enum { READ_MESSAGE = 32769, DEVICE_MESSAGE = 32772 };

static const char kReadPrefix[] = "]C0)";

// Shared between the program's thread and the serial reader's thread. The
// queue is made on first use and freed when the library is unloaded: the
// program's exit teardown calls API_Unregister after the C++ destructors of
// this library have run, so nothing here may have one (std::mutex has none).
static std::mutex queueLock;
static std::deque<std::string>* reads = nullptr;
static void* registeredWindow = nullptr;

static SerialReader* serial = nullptr; // made at registration; only the program's thread touches it

// Queues one read and announces it. 1 when a window is registered.
static int QueueRead(std::string read) {
    const StandinHost* host = HostTable();
    std::lock_guard<std::mutex> guard(queueLock);
    if (!registeredWindow || !host || !host->postMessage) return 0;
    if (!reads) reads = new std::deque<std::string>;
    reads->push_back(std::move(read));
    // A refused notification (the display holds the scanner) drops the read,
    // so that the next notification does not fetch it.
    if (!host->postMessage(registeredWindow, READ_MESSAGE, 0, 0)) {
        reads->pop_back();
        return 0;
    }
    return 1;
}

static std::string FrameRead(const char* data, size_t length) {
    std::string read(kReadPrefix);
    read.append(data, length);
    read.push_back('\r');
    return read;
}

static void SerialLine(const char* line, size_t length) {
    QueueRead(FrameRead(line, length));
}

// The device lost (0) or back (1): the host is told, and the registered
// window gets message 32772 with the state in wParam.
static void SerialState(int available) {
    HostScannerState(available);
    const StandinHost* host = HostTable();
    std::lock_guard<std::mutex> guard(queueLock);
    if (registeredWindow && host && host->postMessage)
        host->postMessage(registeredWindow, DEVICE_MESSAGE, static_cast<uintptr_t>(available), 0);
}

// The symbology letter of a "]Xn" prefix, or 0: the type value of a read.
static int ReadType(const std::string& read) {
    return read.size() >= 2 && read[0] == ']' ? static_cast<unsigned char>(read[1]) : 0;
}

static void StopReading(void) {
    SerialReaderStop(serial);
    serial = nullptr;
    std::lock_guard<std::mutex> guard(queueLock);
    registeredWindow = nullptr;
    if (reads) reads->clear();
}

STANDIN_EXPORT int StandinRead(const char* data, int length, int framed) {
    if (!data || length < 0) return 0;
    size_t size = static_cast<size_t>(length);
    return QueueRead(framed ? FrameRead(data, size) : std::string(data, size));
}

// The window gets the reads from now on; the serial device is opened once,
// and again by the reader whenever it is lost.
// (Unused in the variant without API_Register.)
[[maybe_unused]] static void RegisterWindow(void* window) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        registeredWindow = window;
    }
    HostRegistered(window);
    HostTrace("API_Register");
    std::string device = HostScannerDevice();
    if (!device.empty() && !serial)
        serial = SerialReaderStart(device.c_str(), SerialLine, SerialState);
}

#ifndef STANDIN_WITHOUT_REGISTER
// The window's handle type is the terminal's (a pointer to struct HWND__):
// the program calls this through a pointer of that type, and a sanitizer
// that checks calls through function pointers needs both to agree.
struct HWND__;
STANDIN_EXPORT uint32_t API_Register(HWND__* window) {
    RegisterWindow(window);
    return 1;
}
#endif

// With no buffer: the length of the next read. With a buffer: at most
// *length bytes of it, *length set to what was copied; the read is consumed.
STANDIN_EXPORT uint32_t API_GetBarData(unsigned char* buffer, uint32_t* length, int* type) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (!reads || reads->empty()) {
        if (length) *length = 0;
        return 0;
    }
    const std::string& read = reads->front();
    if (type) *type = ReadType(read);
    if (!buffer) {
        if (length) *length = static_cast<uint32_t>(read.size());
        return 1;
    }
    size_t copied = length && *length < read.size() ? *length : read.size();
    std::memcpy(buffer, read.data(), copied);
    if (length) *length = static_cast<uint32_t>(copied);
    HostReadTaken(read.data(), read.size());
    reads->pop_front();
    return 1;
}

STANDIN_EXPORT uint32_t SCAN_SendCommand(uint32_t command, uint32_t number, char* text) {
    const StandinHost* host = HostTable();
    if (command == 5 && text && host && host->indicator)
        host->indicator(static_cast<int>(number), text[0] == '1', text);
    return 1;
}

#ifndef STANDIN_WITHOUT_GOODREAD
STANDIN_EXPORT uint32_t API_GoodRead(void) {
    const StandinHost* host = HostTable();
    if (host && host->goodRead) host->goodRead();
    return 1;
}
#endif

STANDIN_EXPORT uint32_t API_Unregister(void) {
    StopReading();
    HostRegistered(nullptr);
    HostTrace("API_Unregister");
    return 1;
}

// A library freed without API_Unregister must not leave its thread running.
// Runs at unload, or at the very end of the process.
__attribute__((destructor)) static void ScanLibraryUnload(void) {
    SerialReaderStop(serial);
    serial = nullptr;
    std::lock_guard<std::mutex> guard(queueLock);
    delete reads;
    reads = nullptr;
}
