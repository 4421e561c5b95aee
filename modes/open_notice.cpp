// The notice of a file that did not open: see open_notice.h.
#include "modes/open_notice.h"

#include "forms/scanform.h"
#include "windows.h"

#include <cstdio>

namespace {

// The reason of an open failure in the operator's words.
const char* OpenFailureReason(int error, char* spare, size_t size) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "it is in use by another program";
    case ERROR_DUP_NAME:
        return "more than one file has this name in other letters";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many files are open";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    default:
        snprintf(spare, size, "error %d", error);
        return spare;
    }
}

} // namespace

int ShowOpenFailure(const char* missingNotice, const char* name, int error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return ShowNotice(missingNotice);
    }
    char spare[32];
    char text[160];
    snprintf(text, sizeof text, "%s cannot be opened: %s", name,
             OpenFailureReason(error, spare, sizeof spare));
    return ShowNotice(text);
}
