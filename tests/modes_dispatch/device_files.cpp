// The device folder of a test executable, and a second process that holds a
// file there without sharing. See device_files.h.
#include "device_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The link text from readlink carries no terminating NUL, so the string is built from the returned
// length; a failed call gives an empty folder.
std::string DeviceFolder() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

std::string DevicePath(const std::string& name) {
    return DeviceFolder() + "/" + name;
}

// ASSERT_TRUE leaves only this function, so the calling test runs on after a failed write.
void DeviceFileWrite(const std::string& name, const std::string& bytes) {
    std::ofstream out(DevicePath(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

// An empty file gives an empty string, distinct from nullopt.
std::optional<std::string> DeviceFileRead(const std::string& name) {
    std::ifstream in(DevicePath(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names that don't exist are passed over; std::remove also takes away an empty folder.
void DeviceFilesRemove(const std::vector<std::string>& names) {
    for (const std::string& name : names) std::remove(DevicePath(name).c_str());
}

// True when path names an ELF program (not a script).
static bool IsProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    return in && std::string(magic, 4) == "\x7f" "ELF";
}

// The holder prints one line once the file is held, and lets it go when its
// standard input ends.
DeviceLock DeviceLockHold(const std::string& holderPath, const std::string& name) {
    int toChild[2];
    int fromChild[2];
    DeviceLock lock;
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return lock;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        std::string path = DevicePath(name);
        // A program of this build goes through OSTRA_RUNNER when it is set
        // (qemu-arm for the ARM build); a script runs as it is.
        const char* runner = getenv("OSTRA_RUNNER");
        if (runner != nullptr && *runner != 0 && IsProgram(holderPath)) {
            execl("/bin/sh", "sh", "-c", "exec $OSTRA_RUNNER \"$0\" \"$1\"", holderPath.c_str(),
                  path.c_str(), static_cast<char*>(nullptr));
        }
        execl(holderPath.c_str(), holderPath.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    // Its line may come in more than one piece (a script's print writes the
    // text and its end apart): read up to the line's end or the pipe's.
    std::string answer;
    char c = 0;
    while (answer.size() < 16 && read(fromChild[0], &c, 1) == 1) {
        answer.push_back(c);
        if (c == '\n') break;
    }
    close(fromChild[0]);
    EXPECT_FALSE(answer.empty()) << "the lock holder did not start";
    EXPECT_EQ(answer, "held\n");
    lock.pid = pid;
    lock.toChild = toChild[1];
    return lock;
}

void DeviceLockRelease(DeviceLock* lock) {
    if (lock->pid < 0) return;
    // Closing comes before waitpid: the holder ends on end of input, so the reverse order would
    // deadlock.
    close(lock->toChild);
    int status = 0;
    waitpid(lock->pid, &status, 0);
    lock->pid = -1;
}
