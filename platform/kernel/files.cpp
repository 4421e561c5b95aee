// File services: CreateFileW, ReadFile, WriteFile, SetFilePointer,
// SetEndOfFile, FlushFileBuffers, GetFileSize, GetFileInformationByHandle,
// CloseHandle, DeleteFileW, MoveFileW, MoveFileExW, GetDiskFreeSpaceExW and
// the folder hold HoldFolderAlone.
//
// Promises (design rules 2 and 3):
//  - share modes hold between processes: an open with share read+write takes a
//    shared open file description lock over the file, any other share mode an
//    exclusive one; a conflict fails with ERROR_SHARING_VIOLATION (32). A
//    delete fails with 32 too while any handle holds the file;
//  - WriteFile writes every byte before it reports success; when it fails it
//    puts the bytes it overwrote, the file's length and its position back as
//    they were (in the cache: the caller's flush makes that durable);
//  - FlushFileBuffers is the one sync of a handle: the data (fdatasync) when
//    the handle wrote or truncated since its last flush, then the directory
//    when the handle created the file and its entry was not synced yet. So a
//    caller that flushes after each change pays one sync per change;
//  - deleting or renaming a file syncs its directory;
//  - a path is taken from the root, as the terminal has no current directory;
//  - a name that no file has takes the one file of its folder whose name
//    matches it ignoring case (KernelMatchName); two such files fail with
//    ERROR_DUP_NAME (52); a new file gets the name as given;
//  - a write at the end (the OVERLAPPED end marker) goes where the file ends
//    at the moment of the write (O_APPEND), however another process changed
//    its length meanwhile; a failed one takes back what it wrote;
//  - an open with no access asks the path once (one stat) and holds no
//    descriptor: GetFileInformationByHandle answers from that stat;
//  - every host call goes through the fault seam (kernelFs), but the name
//    lookup of KernelMatchName, which changes nothing.
//
// File handles are small numbers: kFirstHandle plus the slot in the table.
#include "fileops.h"
#include "kernel.h"

#include <cerrno>
#include <mutex>
#include <string>

namespace {

enum { kMaxFiles = 256, kFirstHandle = 0x100, kQueryFd = -2 };

struct OpenFile {
    int fd;                // -1: free slot (unless query)
    bool query;            // an open with no access: no descriptor, only info
    bool atEnd;            // the descriptor writes at the end (O_APPEND)
    struct stat info;      // of a query handle, from its open
    bool dirty;            // written or truncated since the last flush
    bool entryUnsynced;    // created by this handle; its directory not synced yet
    std::string directory; // host directory of a created file
};

std::mutex tableLock;
OpenFile table[kMaxFiles] = {};
bool tableReady;

void PrepareTable() {
    if (tableReady) return;
    for (OpenFile& f : table) f.fd = -1;
    tableReady = true;
}

bool SlotFree(const OpenFile& f) {
    return f.fd < 0 && !f.query;
}

HANDLE AddFile(int fd, bool dirty, bool created, const std::string& host,
               const struct stat* queried = nullptr) {
    std::lock_guard<std::mutex> hold(tableLock);
    PrepareTable();
    for (int i = 0; i < kMaxFiles; i++) {
        if (SlotFree(table[i])) {
            table[i].fd = fd;
            table[i].query = queried != nullptr;
            if (queried) table[i].info = *queried;
            table[i].atEnd = false;
            table[i].dirty = dirty;
            table[i].entryUnsynced = created;
            table[i].directory = created ? KernelHostDirectory(host) : std::string();
            return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(kFirstHandle + i));
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The descriptor of a file handle, or -1 (and ERROR_INVALID_HANDLE).
int FdOf(HANDLE file) {
    uintptr_t value = reinterpret_cast<uintptr_t>(file);
    std::lock_guard<std::mutex> hold(tableLock);
    PrepareTable();
    if (value >= kFirstHandle && value < kFirstHandle + kMaxFiles) {
        int fd = table[value - kFirstHandle].fd;
        if (fd >= 0) return fd;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
}

// The table entry of an open file handle, or null (and ERROR_INVALID_HANDLE).
// Only the program's one thread uses a handle's flags.
OpenFile* EntryOf(HANDLE file) {
    uintptr_t value = reinterpret_cast<uintptr_t>(file);
    std::lock_guard<std::mutex> hold(tableLock);
    PrepareTable();
    if (value >= kFirstHandle && value < kFirstHandle + kMaxFiles &&
        table[value - kFirstHandle].fd >= 0) {
        return &table[value - kFirstHandle];
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

void MarkDirty(HANDLE file) {
    if (OpenFile* entry = EntryOf(file)) entry->dirty = true;
}

// Frees the slot of a handle and gives its descriptor, or -1.
int TakeFd(HANDLE file) {
    uintptr_t value = reinterpret_cast<uintptr_t>(file);
    std::lock_guard<std::mutex> hold(tableLock);
    PrepareTable();
    if (value < kFirstHandle || value >= kFirstHandle + kMaxFiles) return -1;
    OpenFile& entry = table[value - kFirstHandle];
    if (entry.query) {
        entry.query = false;
        return kQueryFd;
    }
    int fd = entry.fd;
    entry.fd = -1;
    return fd;
}

// The stat a query handle was opened with, or null.
const struct stat* QueriedInfo(HANDLE file) {
    uintptr_t value = reinterpret_cast<uintptr_t>(file);
    std::lock_guard<std::mutex> hold(tableLock);
    PrepareTable();
    if (value < kFirstHandle || value >= kFirstHandle + kMaxFiles) return nullptr;
    const OpenFile& entry = table[value - kFirstHandle];
    return entry.query ? &entry.info : nullptr;
}

int OpenFlags(DWORD access) {
    bool read = access & GENERIC_READ;
    bool write = access & GENERIC_WRITE;
    int mode = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    return mode | O_CLOEXEC;
}

enum { kNoOffset = -1, kAtEnd = -2 };

// The offset an OVERLAPPED names: kAtEnd for the end marker (both halves
// 0xFFFFFFFF), kNoOffset without one (the file's position).
off_t OffsetOf(const void* overlapped) {
    if (!overlapped) return kNoOffset;
    const OVERLAPPED* at = static_cast<const OVERLAPPED*>(overlapped);
    if (at->Offset == 0xFFFFFFFFu && at->OffsetHigh == 0xFFFFFFFFu) return kAtEnd;
    uint64_t offset = (static_cast<uint64_t>(at->OffsetHigh) << 32) | at->Offset;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return kNoOffset;
    return static_cast<off_t>(offset);
}

// Opens or creates by disposition; *created tells whether a new file was made.
int OpenByDisposition(const std::string& host, int flags, DWORD disposition, bool* created) {
    *created = false;
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        return kernelFs.open(host.c_str(), flags, 0);
    }
    int fd = kernelFs.open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        *created = true;
        return fd;
    }
    if (errno != EEXIST || disposition == CREATE_NEW) return -1;
    return kernelFs.open(host.c_str(), flags, 0);
}

void CloseQuietly(int fd) {
    int saved = errno;
    kernelFs.close(fd);
    errno = saved;
}

// Takes the share lock; false with errno when another open conflicts.
bool TakeShareLock(int fd, DWORD access, DWORD shareMode) {
    bool shared =
        (shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == (FILE_SHARE_READ | FILE_SHARE_WRITE);
    short type = F_WRLCK;
    if (shared) type = (access & GENERIC_READ) || !(access & GENERIC_WRITE) ? F_RDLCK : F_WRLCK;
    // An open without sharing holds the file against both kinds of lock a
    // POSIX program can try (fcntl and flock), so that another program on
    // this host can ask whether it is held (a host delivering a file).
    if (kernelFs.lock(fd, type) == 0 && (shared || kernelFs.lockWhole(fd) == 0)) return true;
    if (errno == EACCES || errno == EWOULDBLOCK) errno = EAGAIN; // lock held elsewhere
    return false;
}

// The file a platform path names, letter case ignored as on the terminal;
// false with the last error set when there is none to take. The terminal
// has no current directory: a path that does not begin with a backslash is
// taken from the root, never from the host's current directory.
bool NamedFile(LPCWSTR fileName, std::string* host) {
    if (!KernelHostPath(fileName, host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if ((*host)[0] != '/') host->insert(0, 1, '/');
    if (KernelMatchName(host) == kNameAmbiguous) {
        SetLastError(ERROR_DUP_NAME);
        return false;
    }
    return true;
}

// A folder opens for writing nowhere and, as on the terminal, for reading
// neither: the host lets a read-only open of one succeed.
bool IsFolder(int fd, DWORD access) {
    struct stat st;
    return !(access & GENERIC_WRITE) && kernelFs.stat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// An open that only asks about the file: one stat of the path as given (the
// usual case), the folder listed only when no file has the exact name.
HANDLE OpenQuery(LPCWSTR fileName) {
    std::string host;
    if (!KernelHostPath(fileName, &host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (host[0] != '/') host.insert(0, 1, '/');
    struct stat st;
    if (kernelFs.statPath(host.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            KernelFailFromErrno(kCallOpen, host.c_str());
            return INVALID_HANDLE_VALUE;
        }
        KernelNameMatch match = KernelMatchName(&host);
        if (match == kNameAmbiguous) {
            SetLastError(ERROR_DUP_NAME);
            return INVALID_HANDLE_VALUE;
        }
        if (match == kNameAsGiven || kernelFs.statPath(host.c_str(), &st) != 0) {
            if (match == kNameAsGiven) errno = ENOENT;
            KernelFailFromErrno(kCallOpen, host.c_str());
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE handle = AddFile(-1, false, false, host, &st);
    SetLastError(handle == INVALID_HANDLE_VALUE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_SUCCESS);
    return handle;
}

} // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, void* security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0 && disposition == OPEN_EXISTING) {
        return OpenQuery(fileName);
    }
    std::string host;
    if (!NamedFile(fileName, &host)) return INVALID_HANDLE_VALUE;
    bool created = false;
    int fd = OpenByDisposition(host, OpenFlags(access), disposition, &created);
    if (fd < 0) {
        KernelFailFromErrno(kCallOpen, host.c_str());
        return INVALID_HANDLE_VALUE;
    }
    if (IsFolder(fd, access)) {
        CloseQuietly(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Emptying and creating are made durable by the caller's FlushFileBuffers.
    bool empty = !created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    if (!TakeShareLock(fd, access, shareMode) || (empty && kernelFs.truncate(fd, 0) != 0)) {
        DWORD code = KernelErrorOfErrno(errno, kCallOpen, host.c_str());
        CloseQuietly(fd);
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = AddFile(fd, empty, created, host);
    if (handle == INVALID_HANDLE_VALUE) {
        CloseQuietly(fd);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    bool existed = !created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    int fd = FdOf(file);
    if (fd < 0) return FALSE;
    if (toRead > 0 && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With an OVERLAPPED the read is at its offset and the position stays;
    // it ends at its first short read, which a file gives only at its end
    // (so that a read that reaches the end costs one call, not two).
    off_t at = OffsetOf(overlapped);
    if (at == kAtEnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toRead) {
        char* into = static_cast<char*>(buffer) + done;
        ssize_t n = at >= 0 ? kernelFs.readAt(fd, into, toRead - done, at + done)
                            : kernelFs.read(fd, into, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            KernelFailFromErrno(kCallRead);
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
        if (at >= 0) break;
    }
    if (read) *read = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// Writes all count bytes at the position, or at offset (the position then
// stays); false with errno set when a write fails.
bool WriteAll(int fd, const char* bytes, DWORD count, off_t offset = kNoOffset) {
    DWORD done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? kernelFs.write(fd, bytes + done, count - done)
                               : kernelFs.writeAt(fd, bytes + done, count - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<DWORD>(n);
    }
    return true;
}

// The bytes a write at position will overwrite (those before the file's end),
// read so that a failed write can put them back; false with errno when the
// read fails. A handle without read access saves nothing (only the length can
// then be put back); a file that ended early saves what there was. The file
// stays at position.
bool SaveOverwritten(int fd, off_t position, off_t length, DWORD count, std::string* old) {
    off_t end = position + static_cast<off_t>(count) < length ? position + count : length;
    old->assign(end > position ? static_cast<size_t>(end - position) : 0, '\0');
    size_t done = 0;
    while (done < old->size()) {
        off_t at = position + static_cast<off_t>(done);
        ssize_t n = kernelFs.readAt(fd, old->data() + done, old->size() - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EBADF) done = 0; // opened for writing only
        if (n < 0 && errno != EBADF) return false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    old->resize(done);
    return true;
}

// Puts a file back as it was before a failed write: the overwritten bytes,
// its length and its position.
void Restore(int fd, off_t length, off_t position, const std::string& old) {
    int saved = errno;
    if (!old.empty() && kernelFs.seek(fd, position, SEEK_SET) == position) {
        WriteAll(fd, old.data(), static_cast<DWORD>(old.size()));
    }
    struct stat st;
    if (kernelFs.stat(fd, &st) == 0 && st.st_size > length) kernelFs.truncate(fd, length);
    kernelFs.seek(fd, position, SEEK_SET);
    errno = saved;
}

} // namespace

namespace {

// Switches the descriptor between writing at its end and at its position,
// only when it is not that way already (one call the first time).
bool WriteWhere(OpenFile* entry, bool atEnd) {
    if (entry->atEnd == atEnd) return true;
    if (kernelFs.appendMode(entry->fd, atEnd) != 0) return false;
    entry->atEnd = atEnd;
    return true;
}

// Takes back the part of a failed write at the end: done bytes ended where
// the descriptor now stands. The file is cut there only while it is longer
// (another process may have emptied it meanwhile: a cut never lengthens it).
void TakeBackAppended(int fd, DWORD done) {
    if (done == 0) return;
    int saved = errno;
    off_t after = kernelFs.seek(fd, 0, SEEK_CUR);
    off_t begin = after - static_cast<off_t>(done);
    struct stat st;
    if (after >= 0 && begin >= 0 && kernelFs.stat(fd, &st) == 0 && st.st_size > begin) {
        kernelFs.truncate(fd, begin);
    }
    errno = saved;
}

// Writes all count bytes at the file's end; false with errno set.
bool AppendAll(OpenFile* entry, const char* bytes, DWORD count) {
    if (!WriteWhere(entry, true)) return false;
    DWORD done = 0;
    while (done < count) {
        ssize_t n = kernelFs.write(entry->fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            TakeBackAppended(entry->fd, done);
            return false;
        }
        done += static_cast<DWORD>(n);
    }
    return true;
}

} // namespace

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    OpenFile* entry = EntryOf(file);
    if (!entry) return FALSE;
    int fd = entry->fd;
    if (toWrite == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t at = OffsetOf(overlapped);
    if (at == kAtEnd) {
        entry->dirty = true;
        if (!AppendAll(entry, static_cast<const char*>(buffer), toWrite)) {
            KernelFailFromErrno(kCallWrite);
            return FALSE;
        }
        if (written) *written = toWrite;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (!WriteWhere(entry, false)) {
        KernelFailFromErrno(kCallWrite);
        return FALSE;
    }
    // A single byte is written whole or not at all, so there is nothing to
    // put back after it: a status byte rewritten in place costs one call.
    bool undoable = toWrite > 1;
    struct stat st = {};
    off_t position = at >= 0 ? at : undoable ? kernelFs.seek(fd, 0, SEEK_CUR) : 0;
    std::string old;
    if (undoable && (position < 0 || kernelFs.stat(fd, &st) != 0 ||
                     !SaveOverwritten(fd, position, st.st_size, toWrite, &old))) {
        KernelFailFromErrno(kCallWrite);
        return FALSE;
    }
    MarkDirty(file);
    const char* bytes = static_cast<const char*>(buffer);
    if (!WriteAll(fd, bytes, toWrite, at)) {
        DWORD code = KernelErrorOfErrno(errno, kCallWrite);
        if (undoable) Restore(fd, st.st_size, position, old);
        SetLastError(code);
        return FALSE;
    }
    if (written) *written = toWrite;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    int fd = FdOf(file);
    if (fd < 0) return INVALID_SET_FILE_POINTER;
    int64_t offset = distance;
    if (distanceHigh) {
        offset = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
            static_cast<uint32_t>(distance));
    }
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t result = kernelFs.seek(fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : KernelErrorOfErrno(errno, kCallOther));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(result) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
    int fd = FdOf(file);
    if (fd < 0) return FALSE;
    off_t position = kernelFs.seek(fd, 0, SEEK_CUR);
    MarkDirty(file);
    if (position < 0 || kernelFs.truncate(fd, position) != 0) {
        KernelFailFromErrno(kCallWrite);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    OpenFile* entry = EntryOf(file);
    if (!entry) return FALSE;
    if (entry->dirty) {
        if (kernelFs.sync(entry->fd) != 0) {
            KernelFailFromErrno(kCallWrite);
            return FALSE;
        }
        entry->dirty = false;
    }
    if (entry->entryUnsynced) {
        if (kernelFs.syncDir(entry->directory.c_str()) != 0) {
            KernelFailFromErrno(kCallWrite);
            return FALSE;
        }
        entry->entryUnsynced = false;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    int fd = FdOf(file);
    if (fd < 0) return INVALID_FILE_SIZE;
    struct stat st;
    if (kernelFs.stat(fd, &st) != 0) {
        KernelFailFromErrno(kCallOther);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    struct stat st;
    if (const struct stat* queried = QueriedInfo(file)) {
        st = *queried;
    } else {
        int fd = FdOf(file);
        if (fd < 0) return FALSE;
        if (kernelFs.stat(fd, &st) != 0) {
            KernelFailFromErrno(kCallOther);
            return FALSE;
        }
    }
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = {};
    info->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    uint64_t device = static_cast<uint64_t>(st.st_dev);
    uint64_t index = static_cast<uint64_t>(st.st_ino);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    int fd = TakeFd(object);
    if (fd == kQueryFd) return TRUE;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (kernelFs.close(fd) != 0) {
        KernelFailFromErrno(kCallOther);
        return FALSE;
    }
    return TRUE;
}

namespace {
// True when some open handle (of any process) holds the file; a file we may
// not open for writing cannot be checked and counts as free.
bool HeldElsewhere(const std::string& host) {
    int fd = kernelFs.open(host.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool held = kernelFs.lock(fd, F_WRLCK) != 0;
    CloseQuietly(fd);
    return held;
}

// Syncs the directory that holds host, so that a removed or renamed entry
// survives a power cut.
BOOL SyncEntryOf(const std::string& host) {
    if (kernelFs.syncDir(KernelHostDirectory(host).c_str()) != 0) {
        KernelFailFromErrno(kCallWrite);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

BOOL DeleteFileW(LPCWSTR fileName) {
    std::string host;
    if (!NamedFile(fileName, &host)) return FALSE;
    if (HeldElsewhere(host)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (kernelFs.unlink(host.c_str()) != 0) {
        KernelFailFromErrno(kCallOpen, host.c_str());
        return FALSE;
    }
    return SyncEntryOf(host);
}

namespace {
// The host path of a platform path as given (no letter case folded); false
// with ERROR_PATH_NOT_FOUND.
bool HostPathOf(LPCWSTR path, std::string* host) {
    if (!path || !KernelHostPath(path, host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if ((*host)[0] != '/') host->insert(0, 1, '/');
    return true;
}
} // namespace

// The folder's own descriptor, locked (flock) and kept until the process
// ends: a lock on the folder itself, which no change to its entries can
// take away, and which the system drops when the process ends.
BOOL HoldFolderAlone(LPCWSTR folder, LPCWSTR lockFileName) {
    (void)lockFileName; // a POSIX file can be deleted while open: the folder is held
    std::string host;
    if (!HostPathOf(folder, &host)) return FALSE;
    int fd = kernelFs.open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        KernelFailFromErrno(kCallOpen, host.c_str());
        return FALSE;
    }
    if (kernelFs.lockWhole(fd) != 0) {
        DWORD code = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION
                                          : KernelErrorOfErrno(errno, kCallOpen, host.c_str());
        CloseQuietly(fd);
        SetLastError(code);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE; // the descriptor stays open, and locked, until the process ends
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeToCaller,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFree) {
    std::string host;
    if (!HostPathOf(directoryName, &host)) return FALSE;
    struct statvfs fs;
    if (kernelFs.statFs(host.c_str(), &fs) != 0) {
        KernelFailFromErrno(kCallOpen, host.c_str());
        return FALSE;
    }
    unsigned long long unit = fs.f_frsize;
    if (freeToCaller) freeToCaller->QuadPart = fs.f_bavail * unit;
    if (totalBytes) totalBytes->QuadPart = fs.f_blocks * unit;
    if (totalFree) totalFree->QuadPart = fs.f_bfree * unit;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// REPLACE_EXISTING: one rename, which puts the file in the other's place in
// one step; without it, as MoveFileW. The folder is synced either way, so
// WRITE_THROUGH is what this platform always does.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(existingName, newName);
    std::string from, to;
    if (!NamedFile(existingName, &from) || !NamedFile(newName, &to)) return FALSE;
    if (kernelFs.rename(from.c_str(), to.c_str()) != 0) {
        KernelFailFromErrno(kCallOpen, from.c_str());
        return FALSE;
    }
    return SyncEntryOf(to);
}

// Fails when newName exists, in any letter case (as on the terminal's file
// system); the directory is synced so that the rename survives a power cut.
BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
    std::string from, to;
    if (!NamedFile(existingName, &from) || !NamedFile(newName, &to)) return FALSE;
    struct stat st;
    if (kernelFs.statPath(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (kernelFs.rename(from.c_str(), to.c_str()) != 0) {
        KernelFailFromErrno(kCallOpen, from.c_str());
        return FALSE;
    }
    return SyncEntryOf(to);
}
