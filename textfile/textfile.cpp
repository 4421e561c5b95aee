// Delimited text file: the path rules, construction and destruction, opening,
// creating, closing and removing, and the block I/O underneath (see textfile.h).
#include "textfile.h"
#include "textfile_io.h"

#include <cstring>
#include <limits>

namespace {

const WCHAR kModuleName[] = TEXT("Ostrascan");
const int kDefaultBlock = 20480;

int WideLength(const WCHAR* text) {
    int n = 0;
    while (text[n]) n++;
    return n;
}

bool HasBackslash(const WCHAR* text) {
    for (; *text; text++) {
        if (*text == u'\\') return true;
    }
    return false;
}

// The program's directory: the executable's path cut at its last backslash
// (the backslash removed); empty when there is none, or when the only one is
// the path's first character. False when the path cannot be had whole (too
// long for the path limit, or no module): a cut path would name another folder.
bool ProgramDirectory(WCHAR* dir) {
    WCHAR exe[kTextFilePathLimit];
    DWORD length = GetModuleFileNameW(GetModuleHandleW(kModuleName), exe, kTextFilePathLimit);
    dir[0] = 0;
    if (length == 0 || length >= kTextFilePathLimit) return false;
    int cut = -1;
    for (int i = 0; i < static_cast<int>(length); i++) {
        if (exe[i] == u'\\') cut = i;
    }
    if (cut <= 0) return true;
    memcpy(dir, exe, static_cast<size_t>(cut) * sizeof(WCHAR));
    dir[cut] = 0;
    return true;
}

// dst = a + "\" + b when it fits in the path limit, else the empty path.
void JoinPath(WCHAR* dst, const WCHAR* a, const WCHAR* b) {
    int la = WideLength(a);
    int lb = WideLength(b);
    dst[0] = 0;
    if (la + 1 + lb >= kTextFilePathLimit) return;
    memcpy(dst, a, static_cast<size_t>(la) * sizeof(WCHAR));
    dst[la] = u'\\';
    memcpy(dst + la + 1, b, (static_cast<size_t>(lb) + 1) * sizeof(WCHAR));
}

void BuildPath(TextFile* file, const WCHAR* folder, const WCHAR* name) {
    if (!name) name = TEXT("");
    if (folder && folder[0] != u' ') {
        JoinPath(file->path, folder, name);
        return;
    }
    WCHAR dir[kTextFilePathLimit];
    if (!ProgramDirectory(dir) && !HasBackslash(name)) {
        // The name alone would be opened in the current directory: the empty
        // path opens nothing and fails as a missing path.
        file->path[0] = 0;
        return;
    }
    if (HasBackslash(name) || dir[0] == 0) {
        int length = WideLength(name);
        file->path[0] = 0;
        if (length < kTextFilePathLimit) {
            memcpy(file->path, name, (static_cast<size_t>(length) + 1) * sizeof(WCHAR));
        }
        return;
    }
    JoinPath(file->path, dir, name);
}

HANDLE OpenHandle(TextFile* file, DWORD access, DWORD disposition, DWORD share) {
    return CreateFileW(file->path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

void TakeHandle(TextFile* file, HANDLE handle) {
    file->handle = handle;
    file->state = kTextFileOpen;
    file->filePos = 0;
    file->blockBase = 0;
    file->readPos = 0;
    file->validBytes = 0;
    file->identityKnown = false;
    file->lastLineEnd = -1;
    file->knownEnd = -1;
    file->seenOffset = -1;
}

// An OVERLAPPED naming offset (the handle stays synchronous).
OVERLAPPED At(long offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    return at;
}

// Opens the path with the access, disposition and share mode; 1, or -1 with
// the error.
int OpenPath(TextFile* file, DWORD access, DWORD disposition, DWORD share, DWORD* error) {
    if (file->state == kTextFileOpen) Close(file);
    HANDLE handle = OpenHandle(file, access, disposition, share);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return -1;
    }
    TakeHandle(file, handle);
    *error = 0;
    return 1;
}

} // namespace

TextFile::TextFile(const WCHAR* folder, const WCHAR* name, int blockSize)
    : path{}, handle(INVALID_HANDLE_VALUE), state(kTextFileNotOpened), columnsPrepared(false),
      blockSize(blockSize > 0 ? blockSize : kDefaultBlock), lineBuffer(nullptr), blockBase(0),
      readPos(0), validBytes(0), filePos(0), LineCount(0), columns{}, columnCount(0),
      rowsLoaded(-1), rowSlots(0), cellColumns(0), arenaUsed(0), cursor(0), readFailed(false),
      resultFile(false), changedElsewhere(false), deferFlush(false), batch(false), batchChecked(false),
      layoutStale(true), recordSize(0) {
    BuildPath(this, folder, name);
    lineBuffer = new char[static_cast<size_t>(this->blockSize) + 1 + kTextFileSlack]();
}

TextFile::~TextFile() {
    if (state == kTextFileOpen) Close(this);
    delete[] lineBuffer;
}

int OpenExisting(TextFile* file, int* error, bool exclusive) {
    DWORD code = 0;
    DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    int result = OpenPath(file, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, share, &code);
    if (error) *error = static_cast<int>(code);
    return result;
}

int OpenForReading(TextFile* file, int* error) {
    DWORD code = 0;
    int result =
        OpenPath(file, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE, &code);
    if (error) *error = static_cast<int>(code);
    return result;
}

int CreateOrTruncate(TextFile* file, int* error, bool closeAfter) {
    DWORD code = 0;
    int result = OpenPath(file, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &code);
    if (error) *error = 0;
    // The new or emptied file must stay so through a power cut.
    if (result == 1 && !FlushFileBuffers(file->handle)) {
        Close(file);
        return -1;
    }
    if (result == 1 && closeAfter) Close(file);
    return result;
}

int OpenHeldAlone(TextFile* file, int* error) {
    DWORD code = 0;
    int result = OpenPath(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0, &code);
    if (error) *error = static_cast<int>(code);
    return result;
}

int TextFileReopen(TextFile* file) {
    HANDLE handle = OpenHandle(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (file->state == kTextFileOpen) Close(file);
    TakeHandle(file, handle);
    return FlushFileBuffers(handle) ? 1 : -1;
}

int Close(TextFile* file) {
    if (file->handle != INVALID_HANDLE_VALUE) CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
    file->state = kTextFileClosed;
    return 1;
}

int Remove(TextFile* file) {
    if (file->state == kTextFileOpen) Close(file);
    return DeleteFileW(file->path);
}

// The 64-bit position the two halves name, as a long; -1 when it does not
// fit (long has 32 bits on some systems, where such files are refused).
static long PositionOf(LONG high, DWORD low) {
    unsigned long long position =
        (static_cast<unsigned long long>(static_cast<DWORD>(high)) << 32) | low;
    if (position > static_cast<unsigned long long>(std::numeric_limits<long>::max())) return -1;
    return static_cast<long>(position);
}

long TextFileSeek(TextFile* file, long offset) {
    LONG high = static_cast<LONG>(static_cast<unsigned long long>(offset) >> 32);
    DWORD low =
        SetFilePointer(file->handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
    return PositionOf(high, low);
}

long TextFileSeekEnd(TextFile* file) {
    LONG high = 0;
    DWORD low = SetFilePointer(file->handle, 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
    return PositionOf(high, low);
}

long TextFileReadBlock(TextFile* file, long offset, char* dst, long count) {
    DWORD read = 0;
    if (TextFileSeek(file, offset) < 0 ||
        !ReadFile(file->handle, dst, static_cast<DWORD>(count), &read, nullptr)) {
        file->readFailed = true;
        return -1;
    }
    return static_cast<long>(read);
}

long TextFileReadAt(TextFile* file, long offset, char* dst, long count) {
    DWORD read = 0;
    OVERLAPPED at = At(offset);
    // At or past the end a read at an offset may fail with ERROR_HANDLE_EOF
    // (Windows) where a plain read gives 0 bytes: the same answer.
    if (!ReadFile(file->handle, dst, static_cast<DWORD>(count), &read, &at)) {
        if (GetLastError() != ERROR_HANDLE_EOF) {
            file->readFailed = true;
            return -1;
        }
        read = 0;
    }
    file->seenOffset = -1;
    if (read <= sizeof file->seen) {
        memcpy(file->seen, dst, read);
        file->seenOffset = offset;
        file->seenLength = static_cast<int>(read);
    }
    return static_cast<long>(read);
}

long WriteAt(TextFile* file, long count, const char* src, int* status, long offset) {
    *status = kIoOk;
    file->seenOffset = -1;
    OVERLAPPED at = At(offset);
    if (offset != -1) file->filePos = offset;
    DWORD written = 0;
    if (!WriteFile(file->handle, src, static_cast<DWORD>(count), &written,
                   offset != -1 ? &at : nullptr)) {
        *status = kIoFailed;
        return -1;
    }
    file->filePos += static_cast<long>(written);
    return static_cast<long>(written);
}

const WCHAR* TextFileName(const TextFile* file) {
    const WCHAR* name = file->path;
    for (const WCHAR* at = file->path; *at; at++) {
        if (*at == u'\\') name = at + 1;
    }
    return name;
}
