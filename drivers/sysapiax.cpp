// Stand-in for the vendor's system library SYSAPIAX.DLL: the vibrator,
// reported to the display.
#include "hostlink.h"

#include <cstdint>

STANDIN_EXPORT uint32_t VibratorOn(uint32_t on) {
    const StandinHost* host = HostTable();
    if (host && host->vibrator) host->vibrator(static_cast<int>(on));
    return 1;
}
