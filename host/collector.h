// Collects one device folder: every complete line of its result files and
// journal, and of those files moved into its archive folder or to another
// name in it, each read from its checkpoint to its end (see commit.cpp for
// the rule that makes it exactly once). A pass never writes a device file
// except collected.txt, the sync state the terminal shows.
#pragma once

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "generation.h"

namespace host {

struct DeviceSpec {
    std::string name;
    std::string folder;
    std::string archive;  // the archive folder the host watches
};

// NAME=FOLDER, or FOLDER (named after its last part); the archive folder is
// `archive` (absolute, or relative to the device folder) .
DeviceSpec DeviceParse(const std::string& arg, const std::string& archive = "archive");

class Collector {
public:
    Collector(Db& db, DeviceSpec spec) : db_(db), spec_(std::move(spec)) {}

    // Reads everything there is now; the number of lines and status changes
    // committed. Throws DbError (a conflict with another host included: the
    // copy of the checkpoints is then dropped and read again next time).
    int64_t Pass();
    // Drops the copy of the checkpoints (after a database failure).
    void Forget();

    const DeviceSpec& spec() const { return spec_; }
    // Why the folder could not be read at the last pass ("" when it could).
    const std::string& folderError() const { return folderError_; }
    // The open generations at the given relative path now, for archive.
    std::vector<Generation*> AtPaths(const std::set<std::string>& paths);
    // Marks a generation archived (read to its end after its move), with
    // what was left unread, if anything.
    void Archive(Generation& gen, const std::string& problem = "");
    // The generation followed for this file identity, if any.
    Generation* ByIdentity(int64_t dev, int64_t ino);
    // The generation at path now, if the host follows it.
    const Generation* At(const std::string& path) const;

private:
    // A file is known by its inode number within the device (the same on every
    // machine that mounts a share, unlike the file system's device number).
    using Key = int64_t;
    void Load();
    void Visit(const std::string& rel, const std::string& full, bool inArchive);
    Generation* Find(int fd, int64_t dev, Key key, FileKind kind, const std::string& head,
                     const std::string& rel);
    bool Rewritten(Generation& gen, int fd);
    void Follow(Generation& gen, int fd, const struct ::stat& st, const std::string& rel);
    void Shrunk(Generation& gen, int fd, const struct ::stat& st, const std::string& rel,
                const std::string& head, int64_t cutAt = -1);
    void ScanStatus(Generation& gen, int fd, const std::string& rel);
    void LoadSlots(Generation& gen);
    void ReportFolder(const std::string& error);
    void WriteCollected();

    Db& db_;
    DeviceSpec spec_;
    bool loaded_ = false;
    std::map<Key, Generation> open_;
    std::set<std::pair<Key, std::string>> done_;  // archived: nothing more to take
    std::string folderError_;
    bool folderErrorStored_ = false;
    int64_t committed_ = 0;
    std::string lastCollected_;
};

}  // namespace host
