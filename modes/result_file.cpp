// Opening a result file: see result_file.h.
#include "modes/result_file.h"

#include "modes/open_notice.h"
#include "windows.h"

int OpenResultFile(TextFile* file, const char* name, bool* existed) {
    *existed = false;
    TextFileMarkResult(file);
    int error = 0;
    if (OpenExisting(file, &error, false) == 1) {
        *existed = true;
        // A failed cut leaves the fragment to be read as a line, as before.
        TextFileCutIncompleteLine(file);
        return 1;
    }
    // Two files whose names differ only in letter case: which one the host
    // meant cannot be known, so neither is read or written.
    if (error == ERROR_DUP_NAME) return ShowOpenFailure(name, name, error);
    // Only a missing file is made anew: one that is there but cannot be
    // opened holds earlier work that creating would empty. Left unopened,
    // every pack is refused as not written (read-only storage opens the form).
    if (error == ERROR_FILE_NOT_FOUND) CreateOrTruncate(file, &error, false);
    return 1;
}
