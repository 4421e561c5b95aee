// report.lock tried with flock, as docs/files.md tells a POSIX host to.
#include "report_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

ReportLock::~ReportLock() {
    if (fd_ >= 0) close(fd_);  // lets go of the lock
}

ReportLock::Result ReportLock::Try() {
    if (fd_ < 0) {
        std::string path = folder_ + "/report.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
            error_ = "cannot open " + path + ": " + std::strerror(errno);
            return Failed;
        }
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Held;
    if (errno == EWOULDBLOCK) return Busy;
    error_ = "cannot lock " + folder_ + "/report.lock: " + std::strerror(errno);
    return Failed;
}

}  // namespace host
