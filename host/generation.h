// What the host knows of one followed file (a generation): its identity and
// its checkpoint as last committed. The database holds the truth; this is
// the collector's copy, dropped and read again after any database failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schema.h"

namespace host {

constexpr size_t kHeadBytes = 64;
constexpr size_t kLastLineBytes = 512;

// The status byte of one report line, where it is in the file.
struct StatusSlot {
    int64_t lineNo;
    int64_t fileOffset;
    char status;
    int64_t changes;
};

struct Generation {
    int64_t id = 0;
    FileKind kind = FileKind::Binpack;
    int64_t dev = 0, ino = 0;
    std::string head;
    int64_t reborn = 0, start = 0;
    std::string path;          // relative to the device folder
    int64_t offset = 0;        // checkpoint: the byte after the last line taken
    int64_t lines = 0;         // lines taken
    std::string state;         // open, shrunk, archived
    std::string lastCommit;    // host time of the last commit of lines (or first seen)
    // The last line taken (its last kLastLineBytes at most):
    // a file cut back and written again to the same length is told by it.
    int64_t lastStart = -1;
    std::string lastLine;
    bool lastLoaded = false;  // read back from the database after a restart
    // LR.TXT only: the status bytes, loaded when first needed.
    bool slotsLoaded = false;
    std::vector<StatusSlot> slots;
    int64_t scannedMtime = -1, scannedSize = -1;
};

// The head of a file from its first bytes: the first line up to its LF, or
// the first kHeadBytes bytes; empty while neither is there yet.
std::string HeadOf(const char* first, size_t n);

}  // namespace host
