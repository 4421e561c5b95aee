// File names ignoring letter case: the terminal's file system ignores case, so
// a host that delivers BIN.TXT or lr.txt must still be found by the program's
// own spelling.
//
// Promises:
//  - a name that exists as given is taken as given;
//  - otherwise the one entry of its folder whose name equals it with ASCII
//    letters compared regardless of case is taken (names outside ASCII are
//    compared byte for byte);
//  - two or more such entries are refused as ambiguous: taking either could
//    read or empty a file the host did not mean, and the host can tell which
//    it meant only by renaming one;
//  - no such entry: the name as given (an open then fails as missing, a create
//    makes the file in the program's spelling).
//
// The name is looked up and its folder listed with the host's own calls,
// outside the fault seam: they change nothing on disk. The platform keeps no
// debug trace, so a name taken in its other spelling is not logged.
#include "kernel.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); i++) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return !a[i] && i == b.size();
}

} // namespace

KernelNameMatch KernelMatchName(std::string* hostPath) {
    struct stat st;
    if (lstat(hostPath->c_str(), &st) == 0) return kNameAsGiven; // the usual case, at once
    size_t slash = hostPath->find_last_of('/');
    std::string name = slash == std::string::npos ? *hostPath : hostPath->substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return kNameAsGiven;
    std::string folder = KernelHostDirectory(*hostPath);
    DIR* listing = opendir(folder.c_str());
    if (!listing) return kNameAsGiven;
    std::string found;
    int candidates = 0;
    bool exact = false;
    while (const dirent* entry = readdir(listing)) {
        if (name == entry->d_name) {
            exact = true;
            break;
        }
        if (SameIgnoringCase(entry->d_name, name) && ++candidates == 1) found = entry->d_name;
    }
    closedir(listing);
    if (exact || candidates == 0) return kNameAsGiven;
    if (candidates > 1) return kNameAmbiguous;
    hostPath->replace(slash == std::string::npos ? 0 : slash + 1, std::string::npos, found);
    return kNameFolded;
}
