// The Loading Report lock: see report_lock.h. Held through the text file
// layer, so that report.lock lies where LR.TXT does.
#include "modes/report_lock.h"

#include "forms/scanform.h"
#include "textfile/textfile.h"

#include <cstdio>

namespace {

// Owned here; non-null only while the lock is held.
TextFile* reportLock = nullptr;

const char* ReasonOf(int error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "the folder is missing";
    case ERROR_DUP_NAME:
        return "more than one file has this name in other letters";
    default:
        return "the system refused it";
    }
}

} // namespace

int TakeReportLock(void) {
    // Drops a lock left from an earlier call, or storing the new pointer would lose the old
    // object.
    ReleaseReportLock();
    TextFile* lock = new TextFile(TEXT(" "), TEXT("report.lock"), 16);
    int error = 0;
    if (OpenHeldAlone(lock, &error) == 1) {
        reportLock = lock;
        return 1;
    }
    // The failure code is already in error, so the object can go before the notice.
    delete lock;
    if (error == ERROR_SHARING_VIOLATION)
        return ShowNotice("Loading Report is being updated by the host. Try again in a moment.");
    char notice[128];
    // The longest reason, 49 characters, makes a text of 90, within the 128.
    std::snprintf(notice, sizeof notice, "Loading Report cannot lock report.lock: %s.",
                  ReasonOf(error));
    return ShowNotice(notice);
}

void ReleaseReportLock(void) {
    delete reportLock; // closes it
    // Cleared so that a second release deletes null, which does nothing.
    reportLock = nullptr;
}
