// The data files of the device that a test runs on: the folder of the
// running test executable, which the program takes as its own directory.
//
// Tests of one executable share that folder, so each test starts by removing
// the files it uses (DeviceFilesRemove) and writes the ones it needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The host path of the program's directory (no trailing '/').
std::string DeviceFolder();

// The host path of a data file in the program's directory.
std::string DevicePath(const std::string& name);

// Writes the file with exactly these bytes.
void DeviceFileWrite(const std::string& name, const std::string& bytes);

// The file's bytes, or nothing when there is no such file.
std::optional<std::string> DeviceFileRead(const std::string& name);

void DeviceFilesRemove(const std::vector<std::string>& names);

// Runs the lock holder on the file: it opens the file without sharing in a
// second process and keeps it open until DeviceLockRelease.
struct DeviceLock {
    int pid = -1;
    int toChild = -1;
};
DeviceLock DeviceLockHold(const std::string& holderPath, const std::string& name);
void DeviceLockRelease(DeviceLock* lock);
