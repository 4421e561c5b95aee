// The test variant's start-up hooks: linked into ostrascan-faults only, never
// into ostrascan. Before main it arms what the environment names, so that
// crash tests can cut or fail the real executable from outside:
//
//   OSTRA_FAULT=<op>:<n>:<mode>[:<arg>]  a fault of the seam (see testhooks.h)
//   OSTRA_CLOCK=YYYY-MM-DD HH:MM:SS      the local clock stands still there
//   OSTRA_FAULT_LOG=PATH                 one line "<op> <bytes>" per file
//                                        operation, in order, written as it
//                                        happens so that a cut loses none
#include "testhooks.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int logFd = -1;

const char* OpName(OstraFileOp op) {
    static const char* const names[kOstraOpKinds] = {"any",    "open",    "read",     "write",
                                                     "seek",   "sync",    "truncate", "close",
                                                     "unlink", "dirsync", "stat",     "lock"};
    return op >= 0 && op < kOstraOpKinds ? names[op] : "?";
}

// Straight to the descriptor, not through stdio: the line must be there even
// when the next operation ends the process.
void LogOperation(OstraFileOp op, long bytes) {
    char line[48];
    int length = std::snprintf(line, sizeof line, "%s %ld\n", OpName(op), bytes);
    if (length > 0 && ::write(logFd, line, static_cast<size_t>(length)) < 0) logFd = -1;
}

struct FaultActivation {
    FaultActivation() {
        OstraClockFromEnvironment();
        OstraFaultFromEnvironment();
        const char* path = std::getenv("OSTRA_FAULT_LOG");
        if (path == nullptr) return;
        logFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (logFd >= 0) OstraFileOpLogSet(LogOperation);
    }
};

const FaultActivation activation;

} // namespace
