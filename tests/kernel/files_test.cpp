// File services: open and create dispositions, error codes, share modes
// between processes, seeking, sizes, deletion.
#include "tempdir.h"
#include "windows.h"

#include <algorithm>
#include <dirent.h>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the Win32 file calls against real files in a temporary folder, which the tests prepare and
// inspect through the host's own calls. Open asks for both reading and writing, so its callers
// vary just the disposition and share mode; tests that need read access alone call CreateFileW
// themselves. For sharing between processes, HoldInChild has a forked child keep a file open, and
// Release must follow to end and reap that child. Errors are fetched right after the failing call,
// before another call can replace them.
class Files : public TempDir {
  protected:
    HANDLE Open(const std::string& name, DWORD disposition, DWORD share) {
        return CreateFileW(PlatformPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

// Lets other handles read and write but not delete, since FILE_SHARE_DELETE is left out.
// DeleteFileW therefore fails while a handle opened this way exists.
const DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST_F(Files, OpenErrorsGiveThePlatformCodes) {
    Put("plain", "x");
    mkdir(HostPath("sub").c_str(), 0755);
    // A missing last name and a missing folder before it have different codes. A plain file used
    // as a folder counts as a missing path, and CREATE_ALWAYS does not create folders on the way.
    // Opening a folder itself is denied.
    struct Case {
        const char* name;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {"missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nodir/missing.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"nodir/new.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"plain/below.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"sub", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"plain", CREATE_NEW, ERROR_FILE_EXISTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.name, c.disposition, kShared), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Files, ReadOnlyFileIsAccessDeniedForWriting) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    Put("ro.txt", "x");
    // Open asks for write access, which mode 0444 withholds even from the file's owner.
    chmod(HostPath("ro.txt").c_str(), 0444);
    EXPECT_EQ(Open("ro.txt", OPEN_EXISTING, kShared), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, CreateAlwaysEmptiesAnExistingFile) {
    Put("a.txt", "old contents");
    HANDLE h = Open("a.txt", CREATE_ALWAYS, kShared);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The call succeeded and still sets the last error, which is how a caller learns that the file
    // was there before. It has to be read before any other file call.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The size is 0 before anything is written: the open itself empties the file.
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "new", 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(Get("a.txt"), "new");
}

TEST_F(Files, ReadWriteAndSeekFromEachOrigin) {
    HANDLE h = Open("s.txt", CREATE_ALWAYS, kShared);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    // Relative to the position just set: 2 + 3 = 5, so the read below gets the last five of the
    // ten bytes although it asks for 16.
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
    // Zero-filled, so the five bytes read are followed by a NUL and compare as a string.
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buffer, "56789");
    // Reading at the end succeeds with a count of 0; callers must look at the count, not the
    // result, to find the end.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u); // end of file
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // SetEndOfFile cuts at the current position, so this seek decides the new length of 4. The
    // refused seek before it changed nothing that matters here.
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    ASSERT_TRUE(FlushFileBuffers(h));
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(Get("s.txt"), "0123");
}

// FlushFileBuffers syncs exactly what the handle changed: the data once it
// wrote or emptied the file, the directory once it created it; a second
// flush with nothing new syncs nothing.
TEST_F(Files, FlushSyncsWhatTheHandleChangedOnce) {
    Put("old.txt", "old");
    // The rows run in order on the same folder. The two created files need names of their own,
    // because a name made by an earlier row would be opened or emptied, not created, and no
    // directory sync would be due.
    struct Case {
        const char* what;
        const char* name;
        DWORD disposition;
        bool write;
        long syncs;
        long dirSyncs;
    } cases[] = {
        {"opened, nothing written", "old.txt", OPEN_EXISTING, false, 0, 0},
        {"opened and written", "old.txt", OPEN_EXISTING, true, 1, 0},
        {"emptied", "old.txt", CREATE_ALWAYS, false, 1, 0},
        {"created", "new1.txt", CREATE_ALWAYS, false, 0, 1},
        {"created and written", "new2.txt", OPEN_ALWAYS, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before the open, so a sync made by opening, emptying or writing would show in the
        // first check.
        OstraFileOpCountReset();
        HANDLE h = Open(c.name, c.disposition, kShared);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        if (c.write) {
            ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
        }
        // Nothing is synced until the caller flushes, whichever way the file was opened.
        EXPECT_EQ(OstraFileOpCount(kOstraOpSync) + OstraFileOpCount(kOstraOpDirSync), 0);
        ASSERT_TRUE(FlushFileBuffers(h));
        // The second flush finds nothing new; if it synced again, the counts below would be too
        // high.
        ASSERT_TRUE(FlushFileBuffers(h));
        EXPECT_EQ(OstraFileOpCount(kOstraOpSync), c.syncs);
        EXPECT_EQ(OstraFileOpCount(kOstraOpDirSync), c.dirSyncs);
        CloseHandle(h);
    }
}

// The file a handle holds is named by volume serial and file index, which a
// fresh open of its path shows to be the same until the path is moved away;
// a deleted file has no links.
TEST_F(Files, FileInformationTellsWhetherThePathStillNamesTheFile) {
    Put("f.txt", "12345");
    HANDLE held = Open("f.txt", OPEN_EXISTING, kShared);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto info = [](HANDLE h) {
        BY_HANDLE_FILE_INFORMATION i = {};
        EXPECT_TRUE(GetFileInformationByHandle(h, &i));
        return i;
    };
    // The index is one 64-bit number in two halves, and it identifies a file only within its
    // volume, so all three values must agree.
    auto same = [](const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
        return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
               a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    };
    BY_HANDLE_FILE_INFORMATION first = info(held);
    EXPECT_EQ(first.nNumberOfLinks, 1u);
    EXPECT_EQ(first.nFileSizeLow, 5u);
    HANDLE again = Open("f.txt", OPEN_EXISTING, kShared);
    EXPECT_TRUE(same(first, info(again)));
    CloseHandle(again);
    ASSERT_EQ(rename(HostPath("f.txt").c_str(), HostPath("g.txt").c_str()), 0);
    // The moved file still exists as g.txt, so the new f.txt cannot be given the same index.
    Put("f.txt", "other");
    again = Open("f.txt", OPEN_EXISTING, kShared);
    EXPECT_FALSE(same(first, info(again)));
    CloseHandle(again);
    EXPECT_TRUE(same(first, info(held))); // the handle still holds the moved file
    // The open handle keeps the file alive after its last name is gone, so its information can
    // still be read and shows 0 links.
    ASSERT_EQ(unlink(HostPath("g.txt").c_str()), 0);
    EXPECT_EQ(info(held).nNumberOfLinks, 0u);
    CloseHandle(held);
    BY_HANDLE_FILE_INFORMATION none = {};
    EXPECT_FALSE(GetFileInformationByHandle(held, &none));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, ClosedHandleFailsAndWritesNothing) {
    HANDLE h = Open("c.txt", CREATE_ALWAYS, kShared);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    // Starts nonzero, so the check below shows that a refused write still sets the count to 0.
    DWORD n = 7;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    // The file stays as CREATE_ALWAYS left it, present and empty.
    EXPECT_EQ(Get("c.txt"), "");
}

TEST_F(Files, DeleteRemovesAndReportsMissing) {
    Put("d.txt", "x");
    EXPECT_TRUE(DeleteFileW(PlatformPath("d.txt").c_str()));
    EXPECT_FALSE(Exists("d.txt"));
    EXPECT_FALSE(DeleteFileW(PlatformPath("d.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The folder's files as "name=bytes", sorted.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    DIR* listing = opendir(dir.c_str());
    // If the folder cannot be opened, the loop ends at once and the list is empty.
    while (const dirent* entry = listing ? readdir(listing) : nullptr) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Read through the host path, so the exact name on disk is used, without the case matching
        // under test.
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        names.push_back(name + "=" + bytes.str());
    }
    if (listing) closedir(listing);
    // The order of readdir is not defined. Sorting goes by byte value, so capitals come first:
    // "BIN.TXT" stands before "bin.txt" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A name no file has takes the one file whose name matches it ignoring
// case; an exact name wins; two matches are refused with 52 and touch
// nothing; a new file gets the name as given. Each present file holds its own
// name; a successful open writes "W" at the start of the file it opened.
TEST_F(Files, NamesMatchIgnoringCaseWhenNoFileHasTheExactName) {
    // The first four values go to CreateFileW as dispositions. Those are small numbers, 1 to 5, so
    // 100 for deletion cannot be mistaken for one.
    enum Op {
        kOpen = OPEN_EXISTING,
        kAlways = CREATE_ALWAYS,
        kNew = CREATE_NEW,
        kOpenAlways = OPEN_ALWAYS,
        kDelete = 100
    };
    // Opening BIN.TXT and writing "W" turns its contents into "WIN.TXT", while CREATE_ALWAYS
    // empties it first and leaves "W"; either way the old spelling of the name stays. A match
    // takes the whole name, so "BIN.TX" and "bin.txt.bak" do not count. The two UTF-8 forms of
    // e-acute, small and capital, are different names.
    struct Case {
        const char* name;
        std::vector<std::string> present;
        int op;
        DWORD error; // 0: succeeds
        std::vector<std::string> after;
    } cases[] = {
        {"bin.txt", {"BIN.TXT"}, kOpen, 0, {"BIN.TXT=WIN.TXT"}},
        {"bin.txt", {"bin.txt", "BIN.TXT"}, kOpen, 0, {"BIN.TXT=BIN.TXT", "bin.txt=Win.txt"}},
        {"bin.txt",
         {"BIN.TXT", "Bin.Txt"},
         kOpen,
         ERROR_DUP_NAME,
         {"BIN.TXT=BIN.TXT", "Bin.Txt=Bin.Txt"}},
        {"bin.txt",
         {"BIN.TX", "bin.txt.bak"},
         kOpen,
         ERROR_FILE_NOT_FOUND,
         {"BIN.TX=BIN.TX", "bin.txt.bak=bin.txt.bak"}},
        {"caf\xc3\xa9.txt",
         {"CAF\xc3\x89.TXT"},
         kOpen,
         ERROR_FILE_NOT_FOUND,
         {"CAF\xc3\x89.TXT=CAF\xc3\x89.TXT"}},
        {"bin.txt", {"BIN.TXT"}, kAlways, 0, {"BIN.TXT=W"}},
        {"bin.txt", {}, kAlways, 0, {"bin.txt=W"}},
        {"bin.txt",
         {"BIN.TXT", "Bin.Txt"},
         kAlways,
         ERROR_DUP_NAME,
         {"BIN.TXT=BIN.TXT", "Bin.Txt=Bin.Txt"}},
        {"bin.txt", {"BIN.TXT"}, kNew, ERROR_FILE_EXISTS, {"BIN.TXT=BIN.TXT"}},
        {"bin.txt", {"BIN.TXT"}, kOpenAlways, 0, {"BIN.TXT=WIN.TXT"}},
        {"LR.PRV", {"lr.prv"}, kDelete, 0, {}},
        {"LR.PRV", {"LR.PRV", "lr.prv"}, kDelete, 0, {"lr.prv=lr.prv"}},
        {"LR.PRV",
         {"lr.prv", "Lr.Prv"},
         kDelete,
         ERROR_DUP_NAME,
         {"Lr.Prv=Lr.Prv", "lr.prv=lr.prv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(c.op) + " among " +
                     std::to_string(c.present.size()));
        // Files of the previous case would change the matching. With -f, rm also succeeds when the
        // folder is already empty.
        ASSERT_EQ(system(("rm -f '" + dir_ + "'/*").c_str()), 0);
        for (const std::string& name : c.present) Put(name, name);
        std::u16string path = PlatformPath(c.name);
        HANDLE h = INVALID_HANDLE_VALUE;
        // A deletion leaves h invalid, so the write below is skipped for it.
        bool done = c.op == kDelete ? DeleteFileW(path.c_str())
                                    : (h = Open(c.name, static_cast<DWORD>(c.op), kShared)) !=
                                          INVALID_HANDLE_VALUE;
        // Taken before the write and the close, which may set an error of their own.
        DWORD error = done ? 0 : GetLastError();
        DWORD n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(WriteFile(h, "W", 1, &n, nullptr));
            CloseHandle(h);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Listing(dir_), c.after);
    }
}

// The terminal has no current directory: a path without its leading '\' is
// taken from the root, and a file of the host's current directory is not
// opened by its name alone.
TEST_F(Files, PathsWithoutTheRootAreTakenFromTheRoot) {
    Put("probe.txt", "x");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // Makes the folder with probe.txt the host's current directory, so the bare name would open if
    // it were looked up there. No ASSERT stands between here and the chdir back, since it would
    // return with the directory still changed.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    HANDLE alone = CreateFileW(u"probe.txt", GENERIC_READ, kShared, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // Saved now, because the second open may replace it.
    DWORD error = GetLastError();
    if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
    std::u16string full = PlatformPath("probe.txt");
    // Skips the leading '\' and keeps the rest of the path, which must reach the same file from
    // the root.
    HANDLE rooted = CreateFileW(full.c_str() + 1, GENERIC_READ, kShared, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(chdir(saved), 0);
    EXPECT_NE(rooted, INVALID_HANDLE_VALUE) << "the path without its first '\\'";
    if (rooted != INVALID_HANDLE_VALUE) CloseHandle(rooted);
    EXPECT_EQ(alone, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, FolderDoesNotOpenForReading) {
    mkdir(HostPath("bin.txt").c_str(), 0755);
    // The host lets a directory be opened for reading, though not for writing, so a read-only open
    // is the case where the refusal cannot be left to it.
    HANDLE h = CreateFileW(PlatformPath("bin.txt").c_str(), GENERIC_READ, kShared, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A folder whose name is not UTF-8 is reached through the platform path the
// conversion gives for it: the file lands in that folder, under its name.
TEST_F(Files, FolderNamedWithBytesThatAreNotUtf8) {
    // In UTF-8 the byte 0xE9 starts a three-byte sequence, which is not completed here.
    const std::string folder = "caf\xe9";
    ASSERT_EQ(mkdir(HostPath(folder).c_str(), 0755), 0);
    HANDLE h = Open(folder + "/new.txt", CREATE_ALWAYS, kShared);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(Get(folder + "/new.txt"), "x");
    EXPECT_TRUE(DeleteFileW(PlatformPath(folder + "/new.txt").c_str()));
    EXPECT_FALSE(Exists(folder + "/new.txt"));
}

TEST_F(Files, ShareModesHoldWithinOneProcess) {
    Put("w.txt", "x");
    HANDLE shared = Open("w.txt", OPEN_EXISTING, kShared);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    HANDLE second = Open("w.txt", OPEN_EXISTING, kShared);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // A share mode of 0 conflicts with handles already open, even in the same process.
    EXPECT_EQ(Open("w.txt", OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileW(PlatformPath("w.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(shared);
    CloseHandle(second);
    // Both earlier handles are closed, so nothing stands against an exclusive open now.
    HANDLE alone = Open("w.txt", OPEN_EXISTING, 0);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE);
    CloseHandle(alone);
}

// A second process opens the file with the given share mode and holds it until
// the parent closes the pipe. Returns the child's pid once it holds the file.
pid_t HoldInChild(const std::u16string& path, DWORD share, int* release) {
    // The child reports through ready whether its open worked. Nothing is sent through hold: its
    // closing is the signal to let go.
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child must drop its own copy of the writing end, or its read would never see the end
        // of the pipe and it would wait for ever.
        close(hold[1]);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        // Leaves without running the test program's exit handlers, which belong to the parent.
        _exit(ok == 'y' ? 0 : 1);
    }
    // With this copy closed, a child that dies before answering ends the read below instead of
    // blocking it.
    close(ready[1]);
    close(hold[0]);
    char ok = 0;
    // Blocks until the child has tried its open, so the caller cannot get ahead of it. An open
    // that failed gives -1, as a missing answer does.
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
    close(ready[0]);
    *release = hold[1];
    return pid;
}

void Release(pid_t pid, int release) {
    // Must come before waitpid: the child exits only once this end is closed, so the reverse order
    // would hang.
    close(release);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST_F(Files, FileHeldWithoutSharingByAnotherProcessGives32) {
    Put("held.txt", "x");
    int release = -1;
    pid_t pid = HoldInChild(PlatformPath("held.txt"), 0, &release);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Open("held.txt", OPEN_EXISTING, kShared), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // CREATE_ALWAYS would empty the file, so the share mode has to be checked before anything is
    // cut.
    EXPECT_EQ(Open("held.txt", CREATE_ALWAYS, kShared), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Get("held.txt"), "x"); // the refused create emptied nothing
    Release(pid, release);
    // Release has waited for the child to exit, which gave up its hold, so even an exclusive open
    // works.
    HANDLE h = Open("held.txt", OPEN_EXISTING, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Files, SharedOpenInAnotherProcessRefusesAnExclusiveOne) {
    Put("shared.txt", "x");
    int release = -1;
    pid_t pid = HoldInChild(PlatformPath("shared.txt"), kShared, &release);
    ASSERT_GT(pid, 0);
    HANDLE both = Open("shared.txt", OPEN_EXISTING, kShared);
    EXPECT_NE(both, INVALID_HANDLE_VALUE);
    // Closed first, so the refusal below is due to the child's handle alone.
    CloseHandle(both);
    EXPECT_EQ(Open("shared.txt", OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    Release(pid, release);
}

} // namespace
