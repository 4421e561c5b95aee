// Delimited text file, writing: a record appended as a line, and one cell
// overwritten in place at its remembered offset.
//
// Promises:
//  - AppendRecord gives 1 only when the whole line is on disk. The line (with
//    the CR LF that first ends a last line lacking its LF) goes out in one
//    platform write and one flush; when either fails the file is put back to
//    its length before the write and that is flushed too: a failed append
//    leaves no partial line behind, not even after a power cut;
//  - WriteCell writes only inside the file, at an offset that a load found,
//    and puts the overwritten bytes back when the write or its flush fails;
//  - neither writes into a file that its path no longer names (see
//    textfile.h for what happens instead).
#include "textfile.h"
#include "textfile_io.h"

#include <cstring>
#include <vector>

namespace {

enum PathVerdict { kPathElsewhere = 0, kPathSame = 1, kPathUnknown = -1 };

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the path still names the open file: it may have been moved,
// deleted or replaced by another program since it was opened. Unknown when
// either file cannot be asked.
PathVerdict PathNamesOpenFile(TextFile* file) {
    BY_HANDLE_FILE_INFORMATION open, named;
    if (!GetFileInformationByHandle(file->handle, &open)) return kPathUnknown;
    if (open.nNumberOfLinks == 0) return kPathElsewhere;
    HANDLE probe = CreateFileW(file->path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return gone ? kPathElsewhere : kPathUnknown;
    }
    bool asked = GetFileInformationByHandle(probe, &named);
    CloseHandle(probe);
    if (!asked) return kPathUnknown;
    return SameFile(open, named) ? kPathSame : kPathElsewhere;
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
    if (!old.empty() && TextFileReadBlock(file, offset, old.data(), kept) != kept) return -1;
    WriteAt(file, count, src, &status, offset);
    if (status == kIoOk && FlushFileBuffers(file->handle)) return 1;
    UndoWrite(file, offset, old, end);
    return -1;
}

// The line end to put before an appended line: none when the file is empty or
// ends with LF, LF after a lone CR, else CR LF. false when the last byte cannot
// be read.
bool LineEndBefore(TextFile* file, long end, const char** prefix) {
    *prefix = "";
    if (end == 0) return true;
    char last = 0;
    if (TextFileReadBlock(file, end - 1, &last, 1) != 1) return false;
    if (last == '\r')
        *prefix = "\n";
    else if (last != '\n')
        *prefix = "\r\n";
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
    lastWrite.file = file;
    lastWrite.row = row;
    lastWrite.length = static_cast<int>(count);
    memcpy(lastWrite.bytes, bytes, static_cast<size_t>(count));
    lastWrite.serial++;
}

} // namespace

const TextFileWriteNote* TextFileLastWrite() {
    return &lastWrite;
}

void TextFileForgetWrites(const TextFile* file) {
    if (lastWrite.file == file) lastWrite.file = nullptr;
}

int AppendRecord(TextFile* file, const char* record) {
    file->changedElsewhere = false;
    if (file->state != kTextFileOpen || FollowPath(file, true) != 1) return -1;
    long end = TextFileSeekEnd(file);
    const char* prefix = "";
    if (end < 0 || !LineEndBefore(file, end, &prefix)) return -1;
    char line[kTextFileLineLimit + 2];
    int length = BuildLine(file, record, prefix, line);
    if (length < 0) return -1;
    size_t skip = strlen(prefix);
    if (WriteDurably(file, end, line, length, end) != 1) return -1;
    NoteWrite(file, -1, line + skip, length - static_cast<long>(skip));
    return 1;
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
    long end = TextFileSeekEnd(file);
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
