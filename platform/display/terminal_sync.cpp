// The host's sync state for the status row (terminal_sync.h).
#include "display/terminal_sync.h"

#include "kernel/kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A collected.txt larger than this is not one the host wrote.
constexpr long long kCollectedLimit = 64 * 1024;

// The file name serves twice: as the path below the program's folder and as the name matched, case
// and all, against the FILE field of collected.txt.
struct ModeFile {
    int dialogId;
    const char* file;
};
const ModeFile kModeFiles[] = {
    {113, "binpack.txt"}, // Bin Update
    {114, "LR.TXT"},      // Validating Loading Report
    {115, "q4pbl.txt"},   // Updating Physical Balance
    {116, "data.txt"},    // Packs for Loading
};

bool Digits(const std::string& text, size_t from, size_t count) {
    // Checked before any indexing, so a short text is refused instead of read past its end.
    if (from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// A count of at most 18 digits.
bool Count(const std::string& text, long long* value) {
    // The largest value let through, eighteen nines, fits a long long, so std::stoll cannot throw.
    // The digit test also refuses the signs and leading spaces std::stoll would accept.
    if (text.empty() || text.size() > 18 || !Digits(text, 0, text.size())) return false;
    *value = std::stoll(text);
    return true;
}

// YYYY-MM-DD HH:MM:SS
bool Stamp(const std::string& text) {
    // The length is tested first, which keeps every index below in range. Only the shape counts:
    // 99:99:99 passes as a time.
    return text.size() == 19 && Digits(text, 0, 4) && text[4] == '-' && Digits(text, 5, 2) &&
           text[7] == '-' && Digits(text, 8, 2) && text[10] == ' ' && Digits(text, 11, 2) &&
           text[13] == ':' && Digits(text, 14, 2) && text[16] == ':' && Digits(text, 17, 2);
}

// FILE,LINES,BYTES,STAMP into its parts; false when malformed.
bool ParseLine(const std::string& line, std::string* file, TermSyncEntry* entry) {
    // A missing comma carries npos through to third, so one test there covers all three. A comma
    // too many ends up in the stamp, which then fails its length check.
    size_t first = line.find(',');
    size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    size_t third = second == std::string::npos ? second : line.find(',', second + 1);
    if (third == std::string::npos || first == 0) return false;
    std::string stamp = line.substr(third + 1);
    if (!Count(line.substr(first + 1, second - first - 1), &entry->lines) ||
        !Count(line.substr(second + 1, third - second - 1), &entry->bytes) || !Stamp(stamp))
        return false;
    *file = line.substr(0, first);
    // From "2024-05-01 12:03:44" this keeps "12:03".
    entry->time = stamp.substr(11, 5);
    return true;
}

// What tells one state of a file from another without reading it. Device and inode show a file
// replaced by another of the same size.
struct FileState {
    bool present;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec changed;
};

bool SameState(const FileState& a, const FileState& b) {
    if (a.present != b.present) return false;
    return !a.present || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                          a.changed.tv_sec == b.changed.tv_sec &&
                          a.changed.tv_nsec == b.changed.tv_nsec);
}

// Opens a regular file for reading without blocking; -1 for anything else.
int OpenRegular(const std::string& path, FileState* state) {
    *state = FileState{};
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. The type is then checked on the
    // descriptor, not the path, so the file checked is the file read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        *state = {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

// Reads from offset to the end; calls take(bytes, count) for each chunk.
// false on a read error.
template <typename Take> bool ReadFrom(int fd, long long offset, Take take) {
    char chunk[16384];
    for (;;) {
        // The offset is kept here and not in the descriptor, so a read interrupted by a signal is
        // simply repeated from the same place.
        ssize_t got = pread(fd, chunk, sizeof chunk, (off_t)offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        take(chunk, (size_t)got);
        offset += got;
    }
}

std::string ProgramFolder(void) {
    WCHAR program[4096];
    DWORD length = GetModuleFileNameW(nullptr, program, 4096);
    std::string host;
    // A length equal to the buffer's size means the path was cut, so it is refused like a failure.
    if (length == 0 || length >= 4096 || !KernelHostPath(program, &host)) return "";
    return KernelHostDirectory(host);
}

// Holds one mode's text only. Dialog 0 is in no row of kModeFiles, so the first lookup always
// computes, even when both files are absent.
struct SyncCache {
    int dialogId = 0;
    FileState collected = {};
    FileState result = {};
    std::string text;
};
SyncCache cache;

std::string Compute(int collectedFd, const FileState& collected, int resultFd,
                    const FileState& result, const char* file) {
    // Without a host (no collected.txt) there is nothing to say.
    if (resultFd < 0 || collectedFd < 0 || collected.size > kCollectedLimit) return "";
    TermSyncEntry entry = {0, 0, ""};
    std::string text;
    if (!ReadFrom(collectedFd, 0, [&](const char* b, size_t n) { text.append(b, n); })) return "";
    int found = TermSyncFind(text, file, &entry);
    if (found < 0) return "";
    // With 900 bytes held and a file of 1000, counting starts at 900; with a file of 200 it starts
    // at 0.
    long long from = found == 1 && entry.bytes <= (long long)result.size ? entry.bytes : 0;
    long long lines = 0;
    auto count = [&](const char* b, size_t n) {
        // Only line ends count, so a last line still without its newline is not reported as
        // behind.
        for (size_t i = 0; i < n; ++i) lines += b[i] == '\n';
    };
    if (!ReadFrom(resultFd, from, count)) return "";
    return TermSyncText(found, entry, (long long)result.size, lines);
}

} // namespace

const char* TermSyncResultFile(int dialogId) {
    for (const ModeFile& mode : kModeFiles)
        if (mode.dialogId == dialogId) return mode.file;
    return nullptr;
}

// The scan goes on after a match, because a malformed line further down still makes the result -1.
// Of several lines for one file the last wins. An empty text gives 0, while a blank line is
// malformed.
int TermSyncFind(const std::string& collected, const std::string& file, TermSyncEntry* entry) {
    int found = 0;
    size_t at = 0;
    while (at < collected.size()) {
        size_t end = collected.find('\n', at);
        if (end == std::string::npos) return -1; // cut short: not as the host writes it
        std::string line = collected.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string name;
        TermSyncEntry parsed;
        if (!ParseLine(line, &name, &parsed)) return -1;
        if (name == file) {
            *entry = parsed;
            found = 1;
        }
    }
    return found;
}

std::string TermSyncText(int found, const TermSyncEntry& entry, long long fileSize,
                         long long linesAfter) {
    char text[96];
    // False for a file shorter than the host's offset: its lines are then reported as behind, or
    // nothing if it has none.
    bool current = found == 1 && entry.bytes <= fileSize;
    if (current && linesAfter == 0) {
        std::snprintf(text, sizeof text, "host: all %lld line%s", entry.lines,
                      entry.lines == 1 ? "" : "s");
        return text;
    }
    if (linesAfter == 0) return ""; // a new, still empty file, or one the host never saw
    if (found == 1)
        std::snprintf(text, sizeof text, "host: %lld line%s behind, %s", linesAfter,
                      linesAfter == 1 ? "" : "s", entry.time.c_str());
    else
        std::snprintf(text, sizeof text, "host: %lld line%s behind", linesAfter,
                      linesAfter == 1 ? "" : "s");
    return text;
}

std::string TermSyncLoad(int dialogId) {
    const char* file = TermSyncResultFile(dialogId);
    if (file == nullptr) return "";
    std::string folder = ProgramFolder();
    if (folder.empty()) return "";
    FileState collected, result;
    int collectedFd = OpenRegular(folder + "/collected.txt", &collected);
    int resultFd = OpenRegular(folder + "/" + file, &result);
    // Both files are opened and examined on every call, but their contents are read only on a
    // difference. An empty text is kept as well, so it too stands until a state or the mode
    // changes.
    if (cache.dialogId != dialogId || !SameState(cache.collected, collected) ||
        !SameState(cache.result, result)) {
        cache.dialogId = dialogId;
        cache.collected = collected;
        cache.result = result;
        cache.text = Compute(collectedFd, collected, resultFd, result, file);
    }
    if (collectedFd >= 0) close(collectedFd);
    if (resultFd >= 0) close(resultFd);
    return cache.text;
}
