// The fault seam of the kernel services: every file system call of the
// platform goes through the one table kernelFs, which counts operations and
// lets the test hooks (testhooks.h) fail, shorten or cut the N-th one.
//
// The entries behave as the host calls they stand for: -1 (or short counts)
// with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <fcntl.h>

struct KernelFileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    off_t (*seek)(int fd, off_t offset, int whence);
    int (*sync)(int fd); // data to stable storage
    int (*truncate)(int fd, off_t length);
    int (*close)(int fd);
    int (*unlink)(const char* path);
    int (*syncDir)(const char* dirPath); // the directory entry to stable storage
    int (*stat)(int fd, struct stat* st);
    int (*statPath)(const char* path, struct stat* st);
    int (*lock)(int fd, short type); // open file description lock, no wait
    int (*rename)(const char* from, const char* to); // counted as an unlink
    ssize_t (*readAt)(int fd, void* buffer, size_t count, off_t offset); // counted as a read
    ssize_t (*writeAt)(int fd, const void* buffer, size_t count, off_t offset); // as a write
    // Writes at the file's end from now on (O_APPEND), or where the file's
    // position is again; counted as a seek.
    int (*appendMode)(int fd, bool atEnd);
    // An exclusive lock on the whole of an open file or folder (flock), no
    // wait; counted as a lock.
    int (*lockWhole)(int fd);
    // The file system of path (statvfs); counted as a stat.
    int (*statFs)(const char* path, struct statvfs* fs);
};

extern const KernelFileOps kernelFs;
