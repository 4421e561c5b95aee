// The fault seam: the one table of file system operations, its operation
// counters and the armed fault of the test hooks (see testhooks.h).
//
// Invariants:
//  1. Every entry counts itself before it runs, whether or not it fails.
//  2. With no fault armed an entry is exactly its host call.
//  3. An injected failure of close still releases the descriptor, so that a
//     test never leaks one.
//  4. Nothing here reads the environment by itself: OSTRA_FAULT arms a fault
//     only when a test build calls OstraFaultFromEnvironment, so the program
//     as shipped cannot be made to fail from outside.
#include "fileops.h"
#include "testhooks.h"
#include "winbase.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

long opCounts[kOstraOpKinds];

struct ArmedFault {
    OstraFault fault;
    long seen; // operations of the kind since arming
    bool struck;
    bool armed;
};
ArmedFault armed;
OstraFileOpLogger opLogger;

int ErrnoOfPlatformCode(DWORD code) {
    switch (code) {
    case ERROR_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_PATH_NOT_FOUND:
        return ENOTDIR;
    case ERROR_SHARING_VIOLATION:
        return EAGAIN;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

OstraFileOp OpOfName(const char* name, size_t length) {
    static const char* const names[kOstraOpKinds] = {"any",    "open",    "read",     "write",
                                                     "seek",   "sync",    "truncate", "close",
                                                     "unlink", "dirsync", "stat",     "lock"};
    for (int i = 0; i < kOstraOpKinds; i++) {
        if (strlen(names[i]) == length && strncmp(names[i], name, length) == 0) {
            return static_cast<OstraFileOp>(i);
        }
    }
    return kOstraOpKinds;
}

OstraFaultMode ModeOfName(const char* name) {
    if (strncmp(name, "once", 4) == 0) return kOstraFaultOnce;
    if (strncmp(name, "always", 6) == 0) return kOstraFaultAlways;
    if (strncmp(name, "short", 5) == 0) return kOstraFaultShort;
    if (strncmp(name, "crash", 5) == 0) return kOstraFaultCrash;
    if (strncmp(name, "empty", 5) == 0) return kOstraFaultEmpty;
    return kOstraFaultNone;
}

// OSTRA_FAULT=<op>:<n>:<mode>[:<arg>]; a malformed value arms nothing.
void ReadEnvironment() {
    const char* text = getenv("OSTRA_FAULT");
    if (!text) return;
    const char* colon = strchr(text, ':');
    if (!colon) return;
    OstraFault fault = {};
    fault.op = OpOfName(text, static_cast<size_t>(colon - text));
    char* end = nullptr;
    fault.n = strtol(colon + 1, &end, 10);
    if (fault.op == kOstraOpKinds || fault.n < 1 || *end != ':') return;
    fault.mode = ModeOfName(end + 1);
    const char* arg = strchr(end + 1, ':');
    long value = arg ? strtol(arg + 1, nullptr, 10) : -1;
    if (fault.mode == kOstraFaultOnce || fault.mode == kOstraFaultAlways) {
        fault.error = value > 0 ? static_cast<DWORD>(value) : ERROR_WRITE_FAULT;
    } else if (fault.mode == kOstraFaultShort) {
        fault.bytes = value;
        fault.error = ERROR_DISK_FULL;
    } else if (fault.mode == kOstraFaultCrash) {
        fault.bytes = value > 0 ? value : 0;
    } else if (fault.mode == kOstraFaultEmpty) {
        fault.op = kOstraOpWrite;
    } else {
        return;
    }
    OstraFaultSet(&fault);
}

enum Verdict { kRun, kFail, kShort, kCrash, kEmpty };

// Counts one operation of kind op (moving bytes, for a read or write) and
// decides what the armed fault makes of it.
Verdict Check(OstraFileOp op, size_t bytes = 0) {
    opCounts[op]++;
    opCounts[kOstraOpAny]++;
    if (opLogger) opLogger(op, static_cast<long>(bytes));
    if (!armed.armed || (armed.fault.op != kOstraOpAny && armed.fault.op != op)) return kRun;
    long index = ++armed.seen;
    const OstraFault& f = armed.fault;
    if (index < f.n) return kRun;
    if (index == f.n) {
        armed.struck = true;
        switch (f.mode) {
        case kOstraFaultOnce:
        case kOstraFaultAlways:
            return kFail;
        case kOstraFaultShort:
            return (op == kOstraOpWrite || op == kOstraOpRead) ? kShort : kFail;
        case kOstraFaultCrash:
            return kCrash;
        case kOstraFaultEmpty:
            return op == kOstraOpWrite ? kEmpty : kRun;
        default:
            return kRun;
        }
    }
    bool persists = f.mode == kOstraFaultAlways || (f.mode == kOstraFaultShort && f.error != 0);
    return persists ? kFail : kRun;
}

int FailWith() {
    errno = ErrnoOfPlatformCode(armed.fault.error ? armed.fault.error : ERROR_WRITE_FAULT);
    return -1;
}

[[noreturn]] void Crash() {
    _exit(kOstraCrashExitCode);
}

size_t ShortCount(size_t count) {
    long bytes = armed.fault.bytes;
    if (bytes < 0) return count / 2;
    return static_cast<size_t>(bytes) < count ? static_cast<size_t>(bytes) : count;
}

int SeamOpen(const char* path, int flags, mode_t mode) {
    Verdict v = Check(kOstraOpOpen);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::open(path, flags, mode);
}

ssize_t SeamRead(int fd, void* buffer, size_t count) {
    Verdict v = Check(kOstraOpRead, count);
    if (v == kCrash) Crash();
    if (v == kFail) return FailWith();
    if (v == kShort) count = ShortCount(count);
    return ::read(fd, buffer, count);
}

// A read at an offset, leaving the file position where it was; it fails,
// shortens and cuts as a read does.
ssize_t SeamReadAt(int fd, void* buffer, size_t count, off_t offset) {
    Verdict v = Check(kOstraOpRead, count);
    if (v == kCrash) Crash();
    if (v == kFail) return FailWith();
    if (v == kShort) count = ShortCount(count);
    return ::pread(fd, buffer, count, offset);
}

ssize_t SeamWrite(int fd, const void* buffer, size_t count) {
    Verdict v = Check(kOstraOpWrite, count);
    if (v == kCrash) {
        size_t cut = ShortCount(count);
        if (cut > 0) {
            ssize_t ignored = ::write(fd, buffer, cut);
            (void)ignored;
        }
        Crash();
    }
    if (v == kFail) return FailWith();
    if (v == kShort) count = ShortCount(count);
    if (v == kEmpty && ::ftruncate(fd, 0) != 0) return -1; // as another process would
    return ::write(fd, buffer, count);
}

// A write at an offset, leaving the file position where it was; it fails,
// shortens, cuts and meets an emptying as a write does.
ssize_t SeamWriteAt(int fd, const void* buffer, size_t count, off_t offset) {
    Verdict v = Check(kOstraOpWrite, count);
    if (v == kCrash) {
        size_t cut = ShortCount(count);
        if (cut > 0) {
            ssize_t ignored = ::pwrite(fd, buffer, cut, offset);
            (void)ignored;
        }
        Crash();
    }
    if (v == kFail) return FailWith();
    if (v == kShort) count = ShortCount(count);
    if (v == kEmpty && ::ftruncate(fd, 0) != 0) return -1;
    return ::pwrite(fd, buffer, count, offset);
}

off_t SeamSeek(int fd, off_t offset, int whence) {
    Verdict v = Check(kOstraOpSeek);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::lseek(fd, offset, whence);
}

int SeamSync(int fd) {
    Verdict v = Check(kOstraOpSync);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::fdatasync(fd);
}

int SeamTruncate(int fd, off_t length) {
    Verdict v = Check(kOstraOpTruncate);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::ftruncate(fd, length);
}

int SeamClose(int fd) {
    Verdict v = Check(kOstraOpClose);
    if (v == kCrash) Crash();
    int result = ::close(fd);
    if (v != kRun) return FailWith();
    return result;
}

int SeamUnlink(const char* path) {
    Verdict v = Check(kOstraOpUnlink);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::unlink(path);
}

int SeamSyncDir(const char* dirPath) {
    Verdict v = Check(kOstraOpDirSync);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    int fd = ::open(dirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int result = ::fsync(fd);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

int SeamStat(int fd, struct stat* st) {
    Verdict v = Check(kOstraOpStat);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::fstat(fd, st);
}

int SeamStatPath(const char* path, struct stat* st) {
    Verdict v = Check(kOstraOpStat);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::stat(path, st);
}

int SeamLock(int fd, short type) {
    Verdict v = Check(kOstraOpLock);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

int SeamAppendMode(int fd, bool atEnd) {
    Verdict v = Check(kOstraOpSeek);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, atEnd ? flags | O_APPEND : flags & ~O_APPEND);
}

int SeamLockWhole(int fd) {
    Verdict v = Check(kOstraOpLock);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

int SeamStatFs(const char* path, struct statvfs* fs) {
    Verdict v = Check(kOstraOpStat);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::statvfs(path, fs);
}

// A rename takes a name away from the directory as an unlink does, and
// fails or is cut as one.
int SeamRename(const char* from, const char* to) {
    Verdict v = Check(kOstraOpUnlink);
    if (v == kCrash) Crash();
    if (v != kRun) return FailWith();
    return ::rename(from, to);
}

} // namespace

const KernelFileOps kernelFs = {
    SeamOpen,  SeamRead,   SeamWrite,   SeamSeek, SeamSync,     SeamTruncate,
    SeamClose, SeamUnlink, SeamSyncDir, SeamStat, SeamStatPath, SeamLock,
    SeamRename, SeamReadAt, SeamWriteAt, SeamAppendMode, SeamLockWhole, SeamStatFs,
};

void OstraFaultSet(const OstraFault* fault) {
    armed = {};
    if (fault && fault->mode != kOstraFaultNone && fault->op < kOstraOpKinds) {
        armed.fault = *fault;
        armed.armed = true;
    }
}

void OstraFaultFromEnvironment(void) {
    OstraFaultSet(nullptr);
    ReadEnvironment();
}

bool OstraFaultStruck(void) {
    return armed.struck;
}

long OstraFileOpCount(OstraFileOp op) {
    return op < kOstraOpKinds ? opCounts[op] : 0;
}

void OstraFileOpCountReset(void) {
    memset(opCounts, 0, sizeof opCounts);
}

void OstraFileOpLogSet(OstraFileOpLogger logger) {
    opLogger = logger;
}
