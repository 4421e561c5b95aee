// The floors that the dock modes are measured against, in the same run:
// reading a data file with a plain block reader into std::map, and one
// durable append or one-byte rewrite on the same disk.
#pragma once

#include <map>
#include <string>
#include <vector>

// Calls line(user, cells) for every line of the file (CR dropped, cells split
// at "," and BEL, quotes dropped), reading
// it in blocks of 20480 bytes. false when the file cannot be read.
bool FloorReadLines(const std::string& path,
                    void (*line)(void* user, const std::vector<std::string>& cells), void* user);

// Packs For Dispatch's tables as std::map, keyed as the mode keys them.
struct FloorBookEntry {
    std::string serial; // 5 characters
    std::string weight; // the pack's weight text
    bool loaded;
};
struct FloorLoadedEntry {
    std::string location; // 2 characters
    std::string weight;
};
struct FloorDispatch {
    std::map<std::string, int> requirements; // material + batch + grade, 50 each
    std::map<std::string, FloorBookEntry> book;
    std::map<std::string, FloorLoadedEntry> loaded;
};

// Reads book.txt and data.txt as the mode does, into the maps.
void FloorDispatchLoad(FloorDispatch* floor, const std::string& bookPath,
                       const std::string& dataPath);

// Reads LR.TXT into a map of pack number to line index.
void FloorReportLoad(std::map<std::string, int>* report, const std::string& path);

// A file in the device folder that takes durable writes: an appended line,
// or one byte rewritten in place, each on stable storage before it returns.
struct FloorDisk {
    int fd = -1;
};
bool FloorDiskOpen(FloorDisk* disk, const std::string& path, const std::string& content);
void FloorDiskAppend(FloorDisk* disk, const std::string& line);
void FloorDiskRewrite(FloorDisk* disk, long offset, char byte);
void FloorDiskClose(FloorDisk* disk);
