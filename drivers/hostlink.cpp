// Keeps the host table the platform hands over at load (one per library:
// this file is compiled into each stand-in library).
#include "hostlink.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

static std::atomic<const StandinHost*> host{nullptr};

STANDIN_EXPORT void StandinAttach(const StandinHost* table) {
    host.store(table);
}

const StandinHost* HostTable(void) {
    return host.load();
}

void HostTrace(const char* event) {
    const StandinHost* table = HostTable();
    if (table && table->trace) table->trace(event);
}

void HostScannerState(int available) {
    const StandinHost* table = HostTable();
    if (table && table->scannerState) table->scannerState(available);
}

#ifndef _WIN32
void HostNote(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

std::string HostScannerDevice(void) {
    const char* device = std::getenv(STANDIN_DEVICE_VARIABLE);
    return device ? device : "";
}

void HostReadTaken(const char*, size_t) {}

void HostRegistered(void*) {}
#endif
