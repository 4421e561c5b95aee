// Test support: a fresh host directory per test, with the platform's path of
// files in it and helpers to put and read whole files.
#pragma once

#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes the file refuse every open for writing: read-only for a user, made
// immutable for root (whom permissions do not stop). False when neither
// works here (a test then skips). MakeWritable undoes it.
inline void MakeWritable(const std::string& hostPath) {
    std::string command = "chattr -i '" + hostPath + "' 2>/dev/null";
    if (system(command.c_str()) != 0) {
        // not immutable, or no chattr: permissions alone were changed
    }
    chmod(hostPath.c_str(), 0644);
}

inline bool MakeUnwritable(const std::string& hostPath) {
    chmod(hostPath.c_str(), 0444);
    int fd = open(hostPath.c_str(), O_RDWR);
    if (fd < 0) return true;
    close(fd);
    std::string command = "chattr +i '" + hostPath + "' 2>/dev/null";
    if (system(command.c_str()) != 0) return false;
    fd = open(hostPath.c_str(), O_RDWR);
    if (fd < 0) return true;
    close(fd);
    MakeWritable(hostPath);
    return false;
}

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostra-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        OstraFaultSet(nullptr);
        std::string command = "chattr -R -i '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string HostPath(const std::string& name) const { return dir_ + "/" + name; }

    // The platform's path (backslashes, UTF-16) of a file in the directory.
    std::u16string PlatformPath(const std::string& name) const {
        WCHAR path[1024];
        EXPECT_GE(OstraHostToPlatformPath(HostPath(name).c_str(), path, 1024), 0);
        return std::u16string(path);
    }
    std::u16string PlatformDir() const {
        WCHAR path[1024];
        EXPECT_GE(OstraHostToPlatformPath(dir_.c_str(), path, 1024), 0);
        return std::u16string(path);
    }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(HostPath(name), std::ios::binary);
        out << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(HostPath(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool Exists(const std::string& name) const { return access(HostPath(name).c_str(), F_OK) == 0; }

    std::string dir_;
};
