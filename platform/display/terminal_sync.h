// The host's sync state on the status row: what collected.txt (written by
// ostrascan-host into the device folder after each of its commits) says of
// the open mode's result file, against that file as it is now:
// "host: all 412 lines" or "host: 3 lines behind, 12:03".
//
// collected.txt holds one line per file the host collects, CR LF ends,
//     FILE,LINES,BYTES,STAMP        (STAMP: YYYY-MM-DD HH:MM:SS, local time)
// LINES complete lines held, up to byte offset BYTES of the file at that
// path now.
//
// Promises: the files are only read, never written or locked, and never
// block (a FIFO in their place is no file); scanning never depends on any
// of it: a missing, unreadable or garbled collected.txt shows nothing and is
// no error. The reading is pure apart from TermSyncLoad's file reads, so it
// is tested without a terminal or a file.
#pragma once

#include <string>

// The result file of the mode whose form was made from template dialogId
// (binpack.txt, q4pbl.txt, data.txt, LR.TXT), or null for any other dialog.
const char* TermSyncResultFile(int dialogId);

// What the host says of file: found 1 with lines, bytes and the stamp's
// "HH:MM"; 0 when collected.txt has no line for file. -1 when the text is
// not a collected.txt (any line malformed): nothing is to be shown.
struct TermSyncEntry {
    long long lines;
    long long bytes;
    std::string time; // "HH:MM"
};
int TermSyncFind(const std::string& collected, const std::string& file, TermSyncEntry* entry);

// The status row's text from the host's entry (found as TermSyncFind says)
// and the device file now: its size and the complete lines after the
// entry's byte offset (after 0 when the file is shorter than that offset: a
// new file the host has not read yet; all of them without an entry). Empty
// when there is nothing to say.
std::string TermSyncText(int found, const TermSyncEntry& entry, long long fileSize,
                         long long linesAfter);

// The text for the open mode's result file in the program's folder (where
// GetModuleFileNameW points: the device folder with --device), read afresh
// only when one of the two files changed since the last call. Empty for a
// dialog that is no mode's, without a collected.txt (no host), or when
// nothing is to be shown.
std::string TermSyncLoad(int dialogId);
