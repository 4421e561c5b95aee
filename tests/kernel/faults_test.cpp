// The fault seam: failed, short and cut writes, the operation counter, the
// environment switch, and what WriteFile and FlushFileBuffers promise under
// each of them.
#include "tempdir.h"
#include "windows.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Arms a fault in the file layer, runs file calls against a temporary file, then compares the
// result, GetLastError and the bytes left on disk. OpenAtEnd supplies the usual starting point and
// Arm describes which operation fails, at which occurrence and how. The armed fault and the
// operation counters live outside the fixture, so tests open their file before arming a write
// fault or resetting the counters, and clear or replace a fault that would spoil later steps.
class Faults : public TempDir {
  protected:
    // A file holding "base" and open for writing at its end.
    HANDLE OpenAtEnd(const std::string& name) {
        Put(name, "base");
        HANDLE h = CreateFileW(PlatformPath(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // An existing file opens at offset 0, so without this seek the tests' writes would
        // overwrite "base".
        SetFilePointer(h, 0, nullptr, FILE_END);
        return h;
    }
    // The occurrence n counts from 1. The byte count says how much of a short or crashing write
    // gets through; tests that do not cut a write leave it at -1.
    static void Arm(OstraFileOp op, long n, OstraFaultMode mode, DWORD error, long bytes = -1) {
        OstraFault fault = {op, n, mode, error, bytes};
        OstraFaultSet(&fault);
    }
};

TEST_F(Faults, FailedWriteIsReportedAndLeavesTheFileAsItWas) {
    // In the short case 3 bytes are let through before the error, so WriteFile has to take them
    // back: the file must not stay at "base012".
    struct Case {
        const char* what;
        OstraFileOp op;
        OstraFaultMode mode;
        DWORD injected;
        DWORD reported;
    } cases[] = {
        {"disk full", kOstraOpWrite, kOstraFaultOnce, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {"write fault", kOstraOpWrite, kOstraFaultOnce, ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        {"access denied", kOstraOpWrite, kOstraFaultOnce, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"short, then disk full", kOstraOpWrite, kOstraFaultShort, ERROR_DISK_FULL,
         ERROR_DISK_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE h = OpenAtEnd("f.txt");
        Arm(c.op, 1, c.mode, c.injected, 3);
        // A value no write here could return, so the check for 0 shows that the failed call stored
        // the count itself.
        DWORD n = 99;
        EXPECT_FALSE(WriteFile(h, "0123456789", 10, &n, nullptr));
        EXPECT_EQ(GetLastError(), c.reported);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(OstraFaultStruck());
        // Cleared before the retry below, and after OstraFaultStruck has been asked about it.
        OstraFaultSet(nullptr);
        EXPECT_EQ(Get("f.txt"), "base");
        // The position is back too: the next write lands where the failed one began.
        ASSERT_TRUE(WriteFile(h, "+", 1, &n, nullptr));
        EXPECT_EQ(Get("f.txt"), "base+");
        CloseHandle(h);
    }
}

TEST_F(Faults, FailedFlushIsReportedAndTheNextFlushSyncsAgain) {
    HANDLE h = OpenAtEnd("f.txt");
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    // Reset after the write, so the count below covers the two flushes alone.
    OstraFileOpCountReset();
    Arm(kOstraOpSync, 1, kOstraFaultOnce, ERROR_WRITE_FAULT);
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    // The data is still unsynced: the next flush must not skip it.
    EXPECT_TRUE(FlushFileBuffers(h));
    // The failed sync counts too. A total of 1 would mean the second flush took the data for
    // already synced.
    EXPECT_EQ(OstraFileOpCount(kOstraOpSync), 2);
    CloseHandle(h);
}

TEST_F(Faults, WriteOnlyHandleWritesAndStillRestoresTheLength) {
    Put("w.txt", "xyz12");
    HANDLE h = CreateFileW(PlatformPath("w.txt").c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // The handle starts at offset 0, so "abc" replaces "xyz" and the last two bytes stay.
    EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
    EXPECT_EQ(Get("w.txt"), "abc12");
    SetFilePointer(h, 0, nullptr, FILE_END);
    // The write begins at the end of the file, so undoing its 2 bytes takes only cutting the
    // length back to 5. No old bytes need reading, which this handle has no access for.
    Arm(kOstraOpWrite, 1, kOstraFaultShort, ERROR_DISK_FULL, 2);
    EXPECT_FALSE(WriteFile(h, "more", 4, &n, nullptr));
    OstraFaultSet(nullptr);
    EXPECT_EQ(Get("w.txt"), "abc12");
    CloseHandle(h);
}

TEST_F(Faults, ShortWriteThatRecoversStillWritesEverything) {
    HANDLE h = OpenAtEnd("s.txt");
    // With error 0 the short write is merely partial: 4 bytes go in, WriteFile carries on with the
    // other 6, and the caller sees all 10.
    Arm(kOstraOpWrite, 1, kOstraFaultShort, 0, 4);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(Get("s.txt"), "base0123456789");
    CloseHandle(h);
}

TEST_F(Faults, FailOnceStrikesOnlyTheNthOperation) {
    HANDLE h = OpenAtEnd("n.txt");
    Arm(kOstraOpWrite, 2, kOstraFaultOnce, ERROR_DISK_FULL);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "a", 1, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "b", 1, &n, nullptr));
    EXPECT_TRUE(WriteFile(h, "c", 1, &n, nullptr));
    EXPECT_EQ(Get("n.txt"), "baseac");
    // Arming starts the count afresh: occurrence 1 is the next write, although three were made
    // before. In this mode the fault keeps striking until it is cleared.
    Arm(kOstraOpWrite, 1, kOstraFaultAlways, ERROR_DISK_FULL);
    EXPECT_FALSE(WriteFile(h, "d", 1, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "e", 1, &n, nullptr));
    OstraFaultSet(nullptr);
    EXPECT_EQ(Get("n.txt"), "baseac");
    CloseHandle(h);
}

TEST_F(Faults, CounterCountsEveryKindOfOperation) {
    HANDLE h = OpenAtEnd("c.txt");
    // Reset after the open, so the total below leaves out the operations that prepared the file.
    OstraFileOpCountReset();
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(OstraFileOpCount(kOstraOpWrite), 1);
    EXPECT_EQ(OstraFileOpCount(kOstraOpSync), 0); // the caller's flush syncs
    ASSERT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(OstraFileOpCount(kOstraOpSync), 1);
    CloseHandle(h);
    EXPECT_EQ(OstraFileOpCount(kOstraOpClose), 1);
    // write, sync, close: a single byte cannot be half written, so nothing
    // of the file is saved for an undo first.
    EXPECT_EQ(OstraFileOpCount(kOstraOpAny), 3);
    DeleteFileW(PlatformPath("c.txt").c_str());
    EXPECT_EQ(OstraFileOpCount(kOstraOpUnlink), 1);
    // Deleting syncs the directory by itself, with no flush by the caller.
    EXPECT_EQ(OstraFileOpCount(kOstraOpDirSync), 1);
}

TEST_F(Faults, FailedOpenAndDeleteReportTheInjectedError) {
    Put("o.txt", "x");
    Arm(kOstraOpOpen, 1, kOstraFaultOnce, ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileW(PlatformPath("o.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Replaces the open fault. The delete has to fail without removing the file, as the last check
    // shows.
    Arm(kOstraOpUnlink, 1, kOstraFaultOnce, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(PlatformPath("o.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists("o.txt"));
}

TEST_F(Faults, CrashCutsTheProcessAfterTheFirstBytesOfTheNthWrite) {
    // The crash mode ends the process, so it runs in a child, and arming it there leaves the
    // parent's state alone.
    pid_t pid = fork();
    if (pid == 0) {
        Arm(kOstraOpWrite, 2, kOstraFaultCrash, 0, 3);
        HANDLE h = CreateFileW(PlatformPath("cut.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, "first;", 6, &n, nullptr);
        WriteFile(h, "second", 6, &n, nullptr);
        // Reached only if the fault did not strike; exit code 0 then fails the comparison with
        // kOstraCrashExitCode.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOstraCrashExitCode);
    // The first write survives whole without a flush, and 3 bytes of the second follow it.
    EXPECT_EQ(Get("cut.txt"), "first;sec");
}

TEST_F(Faults, EnvironmentArmsTheFault) {
    HANDLE h = OpenAtEnd("e.txt");
    // The fields are operation, occurrence, mode and error code, so the second write fails with
    // 112, which is ERROR_DISK_FULL.
    setenv("OSTRA_FAULT", "write:2:once:112", 1);
    OstraFaultFromEnvironment();
    unsetenv("OSTRA_FAULT");
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "1", 1, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "2", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_TRUE(WriteFile(h, "3", 1, &n, nullptr));
    EXPECT_EQ(Get("e.txt"), "base13");
    // Text that does not parse arms nothing, so the next write goes through.
    setenv("OSTRA_FAULT", "nonsense", 1);
    OstraFaultFromEnvironment();
    unsetenv("OSTRA_FAULT");
    EXPECT_TRUE(WriteFile(h, "4", 1, &n, nullptr));
    CloseHandle(h);
}

} // namespace
