// Stand-in for the second family's device library DEVICEAPI.DLL, for tests:
// the program loads it and binds nothing in it.
#include "hostlink.h"

#include <cstdint>

STANDIN_EXPORT uint32_t DeviceGetVersion(void) {
    return 1;
}
