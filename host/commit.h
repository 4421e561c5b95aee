// The transactions of collection (see commit.cpp for the rule they keep).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "generation.h"
#include "line_reader.h"
#include "records.h"

namespace host {

struct TakenLine {
    int64_t lineNo;
    int64_t offset;
    std::string raw;
    Record rec;
};

struct StatusChange {
    size_t slot;  // index in the generation's slots
    char to;
};

struct Problem {
    int64_t offset;
    std::string what;
};

// One step of a generation: lines taken up to a new checkpoint, status
// changes seen, a new path or state, and what was odd on the way.
struct Batch {
    std::string device;
    Generation* gen = nullptr;
    int64_t toOffset = 0, toLines = 0;
    std::string path;   // where the file is now
    std::string state;  // the generation's state after it
    std::vector<TakenLine> lines;
    std::vector<StatusChange> changes;
    std::vector<Problem> problems;
};

// The host's clock as stored: local time, `YYYY-MM-DD HH:MM:SS.mmm`.
std::string HostNow();

// Commits a batch; on success the generation's copy is brought up to it.
// DbError with conflict set when another host moved the checkpoint first.
void CommitBatch(Db& db, Batch& batch);

// Makes sure the device and a generation of this identity exist (another host
// may have made them a moment before); the caller reads the row back.
void CommitGeneration(Db& db, const std::string& device, const std::string& folder,
                      const Generation& gen);

// A generation that shrank or whose first bytes changed: no longer followed,
// told in problems; `next` (when it has an id of 0 and a head) is made as its
// successor in the same transaction.
void CommitShrink(Db& db, const std::string& device, Generation& old, const std::string& what,
                  const Generation* next);

// The device's folder reachable again (error empty) or not.
void CommitDeviceState(Db& db, const std::string& device, const std::string& folder,
                       const std::string& error);

}  // namespace host
