// The device lock (see device_lock.h), held through the text file layer so
// that the lock file lies in the same folder as every data file.
#include "app/device_lock.h"

#include "forms/scanform.h"
#include "textfile/textfile.h"

// Kept open, never freed: the hold ends with the process.
static TextFile* deviceLock = nullptr;

int TakeDeviceLock(void) {
    if (deviceLock) return 1;
    TextFile* lock = new TextFile(TEXT(" "), TEXT("ostrascan.lock"), 0);
    int error = 0;
    if (OpenHeldAlone(lock, &error) == 1) {
        deviceLock = lock;
        return 1;
    }
    delete lock;
    if (error != ERROR_SHARING_VIOLATION) return 1;
    return ShowNotice("Ostrascan is already running on this device.");
}
