// Stand-in for the second family's decoder library DECODER.DLL, for tests:
// it can be loaded and disconnected, and delivers no reads.
#include "hostlink.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t decDisconnect(void) {
    HostTrace("decDisconnect");
    return 1;
}
