// Internal block I/O of the delimited text file, shared by its reading and
// writing units. Not for use outside textfile/.
#pragma once

#include "textfile.h"

// Bytes kept beyond the end of the line buffer and of the arena's used part,
// so that the splitter and the row filler may move text in whole 8-byte words.
enum { kTextFileSlack = 8 };

// Status values of ReadAt / WriteAt.
enum { kIoOk = 0, kIoShort = 3, kIoFailed = 11 };

// Moves the file to offset from its start; the new offset, or -1.
long TextFileSeek(TextFile* file, long offset);

// The file's end offset (moving the file there), or -1.
long TextFileSeekEnd(TextFile* file);

// Reads up to count bytes at offset into dst without touching the line
// reader's state; the count read, or -1 on failure.
long TextFileReadBlock(TextFile* file, long offset, char* dst, long count);

// Reads up to count bytes at offset in one platform read at that offset,
// whatever the handle's position (which it leaves undefined: not for the
// line reader's passes); a small read is kept as the file's seen bytes. The
// count read, or -1 on failure.
long TextFileReadAt(TextFile* file, long offset, char* dst, long count);

// Writes count bytes at offset (-1: the tracked position), which becomes the
// tracked position, advanced by what was written. The count written, or -1
// (status kIoFailed) when the platform reports failure.
long WriteAt(TextFile* file, long count, const char* src, int* status, long offset);

// Opens the path anew (creating the file when it is missing), flushed so that
// a created file's directory entry is durable, and closes the old handle; the
// old handle stays when the open fails. 1 / -1.
int TextFileReopen(TextFile* file);
