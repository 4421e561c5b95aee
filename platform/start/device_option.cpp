// The --device option and its environment form (see device_option.h).
#include "device_option.h"

#include "kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kOption[] = "--device";
const char kVariable[] = "OSTRA_DEVICE";

// Removes argv[at] and argv[at + 1].
void DropPair(int* argc, char** argv, int at) {
    for (int i = at; i + 2 <= *argc; i++) argv[i] = argv[i + 2];
    *argc -= 2;
}

int UseFolder(const char* folder, const char* from) {
    std::string problem;
    if (folder[0] && KernelSetDeviceFolder(folder, &problem)) return 1;
    if (!folder[0]) problem = "the name is empty";
    std::fprintf(stderr, "ostrascan: cannot use the device folder %s (from %s): %s\n", folder,
                 from, problem.c_str());
    return 0;
}

} // namespace

int DeviceOptionTake(int* argc, char** argv) {
    for (int i = 1; i < *argc; i++) {
        if (std::strcmp(argv[i], kOption) != 0) continue;
        if (i + 1 >= *argc) {
            std::fprintf(stderr, "ostrascan: %s needs a folder (--device DIR)\n", kOption);
            return 0;
        }
        const char* folder = argv[i + 1];
        DropPair(argc, argv, i);
        return UseFolder(folder, kOption);
    }
    // An empty variable counts as none, as shells leave it after "OSTRA_DEVICE=".
    const char* folder = std::getenv(kVariable);
    if (!folder || !folder[0]) return 1;
    return UseFolder(folder, kVariable);
}
