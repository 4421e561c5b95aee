// Stand-in for the second family's decoder library DECODER.DLL, for tests:
// it can be loaded and disconnected, and delivers no reads.
#include "hostlink.h"

#include <cstdint>

STANDIN_EXPORT uint32_t decDisconnect(void) {
    HostTrace("decDisconnect");
    return 1;
}
