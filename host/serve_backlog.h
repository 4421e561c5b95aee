// How far the host is behind a device: the complete lines of its result
// files beyond what the database holds (the checkpoint's offset). The page
// only looks: it opens the files read-only and never changes them.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The checkpoint the database holds for the file now at a path.
struct BacklogCheckpoint {
    std::uint64_t device = 0, inode = 0; // the file's identity
    std::uint64_t offset = 0;            // bytes the host holds of it
};

struct Backlog {
    long long lines = 0;  // complete lines (ending in LF) beyond the checkpoint
    long long bytes = 0;  // bytes beyond the checkpoint, a last incomplete line included
    bool partial = false; // more than the reading limit lay beyond: lines is a lower bound
    std::string problem;  // the file could not be looked at (empty when it could)
};

// The backlog of `path`. `checkpoint` is the one the database holds for the
// file of that identity, or null when it holds none (a new file: all its
// lines are behind). A missing file has no backlog. At most `limit` bytes
// are read.
Backlog BacklogOfFile(const std::string& path, const BacklogCheckpoint* checkpoint,
                      std::uint64_t limit = 16u << 20);

// Whether the file at `path` is the one of a checkpoint's identity (false
// when there is none there).
bool BacklogSameFile(const std::string& path, std::uint64_t device, std::uint64_t inode);

} // namespace host
