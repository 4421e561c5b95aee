// Keeps the host table the platform hands over at load (one per library:
// this file is compiled into each stand-in library).
#include "hostlink.h"

#include <atomic>

static std::atomic<const StandinHost*> host{nullptr};

extern "C" __attribute__((visibility("default"))) void StandinAttach(const StandinHost* table) {
    host.store(table);
}

const StandinHost* HostTable(void) {
    return host.load();
}

void HostTrace(const char* event) {
    const StandinHost* table = HostTable();
    if (table && table->trace) table->trace(event);
}
