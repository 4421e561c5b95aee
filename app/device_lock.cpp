// The device lock (see device_lock.h): the platform's hold on the device
// folder, the folder being the one every data file lies in.
#include "app/device_lock.h"

#include "forms/scanform.h"
#include "textfile/textfile.h"

#include <cstdio>

namespace {

bool held = false;

// The device folder: the lock file's path without its last part.
void DeviceFolder(const TextFile& probe, WCHAR* folder) {
    int cut = 0;
    for (int i = 0; probe.path[i]; i++)
        if (probe.path[i] == u'\\') cut = i;
    for (int i = 0; i < cut; i++) folder[i] = probe.path[i];
    folder[cut] = 0;
}

// The reason a hold failed, as the operator reads it.
const char* ReasonOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "the folder is missing";
    case ERROR_FILENAME_EXCED_RANGE:
        return "its path is too long";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    default:
        return "the system refused it";
    }
}

} // namespace

int TakeDeviceLock(void) {
    if (held) return 1;
    TextFile probe(TEXT(" "), TEXT("ostrascan.lock"), 16);
    WCHAR folder[kTextFilePathLimit];
    DeviceFolder(probe, folder);
    if (probe.path[0] != 0 && HoldFolderAlone(folder, TextFileName(&probe))) {
        held = true;
        return 1;
    }
    DWORD error = probe.path[0] != 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    if (error == ERROR_SHARING_VIOLATION)
        return ShowNotice("Ostrascan is already running on this device.");
    char notice[128];
    std::snprintf(notice, sizeof notice, "Ostrascan cannot lock this device folder: %s.",
                  ReasonOf(error));
    return ShowNotice(notice);
}
