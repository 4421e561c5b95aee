/* Sync probe for the load benchmark, preloaded into the program under test
 * (LD_PRELOAD): after each fdatasync or fsync of a regular file that
 * succeeded, it writes one line "<CLOCK_MONOTONIC nanoseconds> <file size>\n"
 * to the file or FIFO named by OSTRA_SYNC_PROBE, so that the benchmark learns
 * the moment each appended line was on disk. It changes nothing else: the
 * real call runs first and its result and errno are given back untouched.
 * Lines are shorter than PIPE_BUF, so each reaches a FIFO whole. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef int (*SyncFn)(int);

static int probe = -1;

static void Report(int fd) {
    struct timespec now;
    struct stat info;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (probe < 0) {
        const char* name = getenv("OSTRA_SYNC_PROBE");
        if (!name) return;
        probe = open(name, O_WRONLY | O_CLOEXEC);
        if (probe < 0) return;
    }
    char line[64];
    int length = snprintf(line, sizeof line, "%lld %lld\n",
                          (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                          (long long)info.st_size);
    if (write(probe, line, (size_t)length) != length) {
        /* A probe that cannot report must not pass for one that saw nothing. */
        abort();
    }
}

static int Probed(const char* name, int fd) {
    SyncFn real = (SyncFn)dlsym(RTLD_NEXT, name);
    int result = real(fd);
    int saved = errno;
    if (result == 0) Report(fd);
    errno = saved;
    return result;
}

int fdatasync(int fd) {
    return Probed("fdatasync", fd);
}

int fsync(int fd) {
    return Probed("fsync", fd);
}
