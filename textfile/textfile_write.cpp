// Delimited text file, writing: a record appended as a line, and one cell
// overwritten in place at its remembered offset.
//
// Promises:
//  - AppendRecord gives 1 only when the whole line is on disk. The line (with
//    the CR LF that first ends a last line lacking its LF) goes out in one
//    platform write, which either writes all of it or leaves the file's length
//    as it was: a failed append leaves no partial line behind;
//  - WriteCell writes only inside the file, at an offset that a load found.
#include "textfile.h"
#include "textfile_io.h"

#include <cstring>

namespace {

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
        if (length - start + 1 + kept + 2 > kTextFileLineLimit - 1) return -1;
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

int AppendRecord(TextFile* file, const char* record) {
    if (file->state != kTextFileOpen) return -1;
    long end = TextFileSeekEnd(file);
    const char* prefix = "";
    if (end < 0 || !LineEndBefore(file, end, &prefix)) return -1;
    char line[kTextFileLineLimit + 2];
    int length = BuildLine(file, record, prefix, line);
    if (length < 0) return -1;
    int status = kIoOk;
    WriteAt(file, length, line, &status, end);
    if (status != kIoOk) return -1;
    size_t skip = strlen(prefix);
    NoteWrite(file, -1, line + skip, length - static_cast<long>(skip));
    return 1;
}

int WriteCell(TextFile* file, int row, int column, const char* text) {
    if (row < 0 || row >= file->LineCount || column < 0 || column >= file->columnCount) return 0;
    long offset = TextFileCellOffset(file, row, column);
    if (offset < 0 || file->state != kTextFileOpen) return -1;
    long count = static_cast<long>(strlen(text));
    long end = TextFileSeekEnd(file);
    if (end < 0 || offset + count > end) return -1; // never past the file's end
    int status = kIoOk;
    WriteAt(file, count, text, &status, offset);
    if (status != kIoOk) return -1;
    NoteWrite(file, row, text, count);
    return 1;
}
