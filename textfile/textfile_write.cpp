// Delimited text file, writing: a record appended as a line, and one cell
// overwritten in place at its remembered offset.
//
// Promises:
//  - AppendRecord gives 1 only when the whole line is on disk. The line (with
//    the CR LF that first ends a last line lacking its LF) goes out in one
//    platform write at the file's end as it is at that moment (so a file
//    another program emptied meanwhile gets the line at its new start, never
//    after a hole) and one flush; when either fails the file is cut back to
//    where that write began and that is flushed too: a failed append leaves
//    no partial line behind, not even after a power cut;
//  - an append asks the file system only what the program cannot know: the
//    path's file (one look), the write and its flush. The open file's
//    identity and how its last line ends are asked once per handle;
//  - TextFileCutIncompleteLine cuts only the bytes after the last LF;
//  - WriteCell writes only inside the file, at an offset that a load found,
//    and puts the overwritten bytes back when the write or its flush fails;
//  - neither writes into a file that its path no longer names (see
//    textfile.h for what happens instead).
#include "textfile.h"
#include "textfile_io.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

enum PathVerdict { kPathElsewhere = 0, kPathSame = 1, kPathUnknown = -1 };

// How the open file's last line ends (TextFile::lastLineEnd).
enum LineEnd { kEndUnknown = -1, kEndClean = 0, kEndNeedsCrLf = 1, kEndNeedsLf = 2 };

// The open file's identity, asked once per handle: it cannot change while
// the handle is open.
bool KnowOpenFile(TextFile* file) {
    if (file->identityKnown) return true;
    BY_HANDLE_FILE_INFORMATION open;
    if (!GetFileInformationByHandle(file->handle, &open)) return false;
    file->volume = open.dwVolumeSerialNumber;
    file->indexHigh = open.nFileIndexHigh;
    file->indexLow = open.nFileIndexLow;
    file->identityKnown = true;
    return true;
}

// Whether the path still names the open file: it may have been moved,
// deleted or replaced by another program since it was opened. The path is
// opened only to ask what it names (no access: one look on POSIX). Unknown
// when either file cannot be asked.
PathVerdict PathNamesOpenFile(TextFile* file) {
    if (!KnowOpenFile(file)) return kPathUnknown;
    HANDLE probe = CreateFileW(file->path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return gone ? kPathElsewhere : kPathUnknown;
    }
    BY_HANDLE_FILE_INFORMATION named;
    bool asked = GetFileInformationByHandle(probe, &named);
    CloseHandle(probe);
    if (!asked) return kPathUnknown;
    bool same = named.dwVolumeSerialNumber == file->volume &&
                named.nFileIndexHigh == file->indexHigh && named.nFileIndexLow == file->indexLow;
    return same ? kPathSame : kPathElsewhere;
}

// Makes sure the next write goes into the file the path names: a result file
// about to gain a line is opened anew there (mayReopen), any other write is
// refused. 1 / -1.
int FollowPath(TextFile* file, bool mayReopen) {
    if (file->batch && file->batchChecked) return 1; // TextFileEndBatch looks again
    PathVerdict verdict = PathNamesOpenFile(file);
    if (verdict == kPathUnknown) return -1;
    if (verdict == kPathSame) {
        file->batchChecked = file->batch;
        return 1;
    }
    if (!file->resultFile || !mayReopen) {
        file->changedElsewhere = true;
        return -1;
    }
    return TextFileReopen(file);
}

// Puts back what a failed write at offset changed in a file that was end
// bytes long (the overwritten bytes, then the length) and flushes that, so
// that no part of the write outlives a power cut.
void UndoWrite(TextFile* file, long offset, const std::vector<char>& old, long end) {
    int status = kIoOk;
    if (!old.empty()) WriteAt(file, static_cast<long>(old.size()), old.data(), &status, offset);
    if (TextFileSeek(file, end) == end) SetEndOfFile(file->handle);
    FlushFileBuffers(file->handle);
    file->filePos = end;
}

// Copies count bytes at offset from the bytes the last read at an offset
// brought, when they cover them (nothing was written since); false if not.
bool TakeSeen(const TextFile* file, long offset, long count, char* dst) {
    long from = offset - file->seenOffset;
    if (file->seenOffset < 0 || from < 0 || from + count > file->seenLength) return false;
    memcpy(dst, file->seen + from, static_cast<size_t>(count));
    return true;
}

// Writes count bytes at offset of a file end bytes long and flushes them
// (unless the owner flushes a batch itself: TextFileDeferFlush,
// TextFileBeginBatch); 1, or -1 after the failed write was undone.
int WriteDurably(TextFile* file, long offset, const char* src, long count, long end) {
    int status = kIoOk;
    if (file->deferFlush || file->batch) {
        // A failed write puts back what it overwrote by itself (WriteFile);
        // only a failed flush needs the old bytes, and a batch's owner flushes.
        WriteAt(file, count, src, &status, offset);
        return status == kIoOk ? 1 : -1;
    }
    long kept = offset + count < end ? count : end - offset;
    std::vector<char> old(static_cast<size_t>(kept > 0 ? kept : 0));
    if (!old.empty() && !TakeSeen(file, offset, kept, old.data()) &&
        TextFileReadAt(file, offset, old.data(), kept) != kept)
        return -1;
    WriteAt(file, count, src, &status, offset);
    if (status == kIoOk && FlushFileBuffers(file->handle)) return 1;
    UndoWrite(file, offset, old, end);
    return -1;
}

long long Position(DWORD low, LONG high) {
    return static_cast<long long>((static_cast<unsigned long long>(static_cast<DWORD>(high)) << 32) |
                                  low);
}

// Takes back an append of count bytes whose flush (or write) failed: the file
// is cut where that write began (the handle stands at its end), only while
// it is longer than that, since another program may have emptied it
// meanwhile and a cut must never lengthen it; then flushed.
void TakeBackAppend(TextFile* file, long count) {
    LONG high = 0;
    DWORD low = SetFilePointer(file->handle, 0, &high, FILE_CURRENT);
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file->handle, &sizeHigh);
    bool known = !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) &&
                 !(sizeLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS);
    long long begin = Position(low, high) - count;
    long long size = Position(sizeLow, static_cast<LONG>(sizeHigh));
    if (count > 0 && known && begin >= 0 && size > begin && TextFileSeek(file, begin) == begin)
        SetEndOfFile(file->handle);
    FlushFileBuffers(file->handle);
    file->knownEnd = -1;
}

// Appends count bytes at the file's end as it is at the moment of the write
// and flushes them (unless the owner flushes itself); 1, or -1 after the
// failed append was taken back.
int AppendDurably(TextFile* file, const char* src, long count) {
    OVERLAPPED atEnd = {};
    atEnd.Offset = 0xFFFFFFFFu;
    atEnd.OffsetHigh = 0xFFFFFFFFu;
    DWORD written = 0;
    file->seenOffset = -1;
    bool wrote = WriteFile(file->handle, src, static_cast<DWORD>(count), &written, &atEnd);
    if (wrote && (file->deferFlush || file->batch || FlushFileBuffers(file->handle))) return 1;
    TakeBackAppend(file, wrote ? count : static_cast<long>(written));
    return -1;
}

// The line end to put before an appended line: none when the file is empty or
// ends with LF, LF after a lone CR, else CR LF. The last byte is read once per
// handle; afterwards every append of the program ends its line. A file
// emptied meanwhile reads as empty. false when it cannot be read.
bool LineEndBefore(TextFile* file, const char** prefix) {
    if (file->lastLineEnd == kEndUnknown) {
        long end = TextFileSeekEnd(file);
        if (end < 0) return false;
        char last = '\n';
        if (end > 0 && TextFileReadAt(file, end - 1, &last, 1) < 0) return false;
        file->lastLineEnd = last == '\r' ? kEndNeedsLf : last != '\n' ? kEndNeedsCrLf : kEndClean;
        if (file->knownEnd < 0) file->knownEnd = end;
    }
    *prefix = file->lastLineEnd == kEndNeedsLf ? "\n" : file->lastLineEnd == kEndNeedsCrLf ? "\r\n" : "";
    return true;
}

// Length of a field without its trailing blanks, one character kept (as
// TrimRight gives it).
size_t TrimmedLength(const char* field, int width) {
    size_t length = strnlen(field, static_cast<size_t>(width));
    while (length > 1 && field[length - 1] == ' ') length--;
    return length;
}

// The record as a line after prefix: fields without trailing blanks, commas,
// CR LF. Its length with the prefix, or -1 when the line itself would exceed
// the 2047 bytes of a line.
int BuildLine(const TextFile* file, const char* record, const char* prefix, char* line) {
    size_t start = strlen(prefix);
    memcpy(line, prefix, start);
    size_t length = start;
    const char* field = record;
    for (int i = 0; i < file->columnCount; i++) {
        int width = file->columns[i].width > 0 ? file->columns[i].width : 0;
        size_t kept = TrimmedLength(field, width);
        size_t comma = i > 0 ? 1 : 0;
        if (length - start + comma + kept + 2 > kTextFileLineLimit - 1) return -1;
        if (i > 0) line[length++] = ',';
        memcpy(line + length, field, kept);
        length += kept;
        field += width + 1;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    return static_cast<int>(length);
}

TextFileWriteNote lastWrite;

// Remembers a write that succeeded; line ends are left out.
void NoteWrite(const TextFile* file, int row, const char* bytes, long count) {
    while (count > 0 && (bytes[count - 1] == '\n' || bytes[count - 1] == '\r')) count--;
    if (count > kTextFileLineLimit) count = kTextFileLineLimit;
    const WCHAR* name = TextFileName(file);
    size_t n = 0;
    for (; name[n] != 0 && n + 1 < kTextFilePathLimit; n++) lastWrite.name[n] = name[n];
    lastWrite.name[n] = 0;
    lastWrite.row = row;
    lastWrite.length = static_cast<int>(count);
    memcpy(lastWrite.bytes, bytes, static_cast<size_t>(count));
    lastWrite.serial++;
}

} // namespace

const TextFileWriteNote* TextFileLastWrite() {
    return &lastWrite;
}

int AppendRecord(TextFile* file, const char* record) {
    file->changedElsewhere = false;
    if (file->state != kTextFileOpen || FollowPath(file, true) != 1) return -1;
    const char* prefix = "";
    if (!LineEndBefore(file, &prefix)) return -1;
    char line[kTextFileLineLimit + 2];
    int length = BuildLine(file, record, prefix, line);
    if (length < 0) return -1;
    size_t skip = strlen(prefix);
    if (AppendDurably(file, line, length) != 1) return -1;
    file->lastLineEnd = kEndClean;
    if (file->knownEnd >= 0) file->knownEnd += length;
    NoteWrite(file, -1, line + skip, length - static_cast<long>(skip));
    return 1;
}

long TextFileKnownEnd(TextFile* file) {
    if (file->knownEnd >= 0 || file->state != kTextFileOpen) return file->knownEnd;
    DWORD high = 0;
    DWORD low = GetFileSize(file->handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
    long long size = Position(low, static_cast<LONG>(high));
    if (size > std::numeric_limits<long>::max()) return -1;
    file->knownEnd = static_cast<long>(size);
    return file->knownEnd;
}

int WriteCell(TextFile* file, int row, int column, const char* text) {
    file->changedElsewhere = false;
    if (row < 0 || row >= file->LineCount || column < 0 || column >= file->columnCount) return 0;
    long offset = TextFileCellOffset(file, row, column);
    if (offset < 0 || file->state != kTextFileOpen) return -1;
    long count = static_cast<long>(strlen(text));
    // A cell's offset means nothing in a file made anew: only the same file
    // is rewritten, a result file too.
    if (FollowPath(file, false) != 1) return -1;
    long end = TextFileKnownEnd(file);
    if (end < 0 || offset + count > end) return -1; // never past the file's end
    if (WriteDurably(file, offset, text, count, end) != 1) return -1;
    NoteWrite(file, row, text, count);
    return 1;
}

int TextFileFlush(TextFile* file) {
    if (file->state != kTextFileOpen) return -1;
    return FlushFileBuffers(file->handle) ? 1 : -1;
}

void TextFileBeginBatch(TextFile* file) {
    file->batch = true;
    file->batchChecked = false;
}

int TextFileEndBatch(TextFile* file) {
    bool wrote = file->batchChecked;
    file->batch = false;
    file->batchChecked = false;
    if (file->state != kTextFileOpen) return -1;
    if (wrote) {
        PathVerdict verdict = PathNamesOpenFile(file);
        if (verdict != kPathSame) {
            file->changedElsewhere = verdict == kPathElsewhere;
            return -1;
        }
    }
    return TextFileFlush(file);
}

namespace {

// The offset just after the last LF before end (0 when there is none),
// reading back from end in blocks; -1 when a read fails.
long AfterLastLineEnd(TextFile* file, long end) {
    char block[2048];
    for (long stop = end; stop > 0;) {
        long start = stop > static_cast<long>(sizeof block) ? stop - static_cast<long>(sizeof block) : 0;
        long got = TextFileReadAt(file, start, block, stop - start);
        if (got != stop - start) return -1;
        for (long i = got - 1; i >= 0; i--)
            if (block[i] == '\n') return start + i + 1;
        stop = start;
    }
    return 0;
}

} // namespace

int TextFileCutIncompleteLine(TextFile* file) {
    file->cutFragment.clear();
    if (file->state != kTextFileOpen) return -1;
    long end = TextFileKnownEnd(file);
    if (end < 0) return -1;
    long begin = AfterLastLineEnd(file, end);
    if (begin < 0) return -1;
    if (begin == end) return 1;
    long limit = kTextFileLineLimit;
    long kept = end - begin < limit ? end - begin : limit;
    file->cutFragment.resize(static_cast<size_t>(kept));
    if (TextFileReadAt(file, begin, file->cutFragment.data(), kept) != kept) {
        file->cutFragment.clear();
        return -1;
    }
    file->seenOffset = -1;
    file->knownEnd = -1;
    if (TextFileSeek(file, begin) != begin || !SetEndOfFile(file->handle)) {
        file->cutFragment.clear(); // still in the file
        return -1;
    }
    if (!FlushFileBuffers(file->handle)) return -1;
    file->knownEnd = begin;
    file->lastLineEnd = kEndClean;
    return 1;
}
