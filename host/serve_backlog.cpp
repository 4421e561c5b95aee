// The lines of a device file beyond its checkpoint (see serve_backlog.h).
#include "serve_backlog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

// The file system's device number is not compared: the collector knows a file
// by its inode within the device (another machine mounting the same share
// sees another device number; generations.fs_dev is the first host's).
//
// Neither function goes through a symbolic link: the collector never reads
// one (whoever can write a device folder must not make the host read another
// file), so the lines behind a link are none the host will take.
bool BacklogSameFile(const std::string& path, std::uint64_t device, std::uint64_t inode) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && std::uint64_t(st.st_ino) == inode;
}

Backlog BacklogOfFile(const std::string& path, const BacklogCheckpoint* checkpoint,
                      std::uint64_t limit) {
    Backlog backlog;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP) backlog.problem = "a symbolic link, which the host does not collect";
        else if (errno != ENOENT) backlog.problem = std::strerror(errno);
        return backlog;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        backlog.problem = "not a regular file";
        return backlog;
    }
    std::uint64_t size = std::uint64_t(st.st_size), from = 0;
    if (checkpoint && std::uint64_t(st.st_ino) == checkpoint->inode)
        from = checkpoint->offset;
    if (from >= size) { // a file that shrank is the collector's to report
        close(fd);
        return backlog;
    }
    backlog.bytes = (long long)(size - from);
    std::uint64_t end = size;
    if (end - from > limit) {
        end = from + limit;
        backlog.partial = true;
    }
    char buffer[65536];
    for (std::uint64_t at = from; at < end;) {
        std::size_t want = std::size_t(std::min<std::uint64_t>(sizeof buffer, end - at));
        ssize_t n = pread(fd, buffer, want, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) backlog.problem = std::strerror(errno);
            break;
        }
        backlog.lines += std::count(buffer, buffer + n, '\n');
        at += std::uint64_t(n);
    }
    close(fd);
    return backlog;
}

} // namespace host
