// The host's sync state on the status row: what a hand-written collected.txt
// says of the open mode's result file, against that file as it is now, and
// that anything else in collected.txt's place shows nothing.
#include "display/terminal_sync.h"

#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fields are name, line count, byte offset and stamp. data.txt sits in the middle, so a search
// must step over a line before it and still has one to check after it.
const char kCollected[] =
    "binpack.txt,412,9888,2024-05-06 12:03:41\r\n"
    "data.txt,3,45,2024-05-06 11:58:00\r\n"
    "journal.txt,1200,90000,2024-05-06 12:03:41\r\n";

// The result has three values: 1 for a line found, 0 for sound text without the name, -1 for
// garbled text. One bad line spoils the whole text: data.txt's good line inside kCollected still
// gives -1 when garbage follows it, so a match can't be returned before the rest is checked. The
// overlong number has 22 digits, more than a 64-bit integer holds.
TEST(TermSyncFind, TakesTheFilesLineAndRefusesAnythingGarbled) {
    struct Case {
        const char* what;
        std::string text;
        const char* file;
        int found;
        long long lines, bytes;
        const char* time;
    } cases[] = {
        {"its line", kCollected, "data.txt", 1, 3, 45, "11:58"},
        {"another's line", kCollected, "binpack.txt", 1, 412, 9888, "12:03"},
        {"no line for it", kCollected, "LR.TXT", 0, 0, 0, ""},
        {"an empty file", "", "data.txt", 0, 0, 0, ""},
        {"LF ends", "data.txt,3,45,2024-05-06 11:58:00\n", "data.txt", 1, 3, 45, "11:58"},
        {"the case of the name counts", kCollected, "DATA.TXT", 0, 0, 0, ""},
        {"cut short", "data.txt,3,45,2024-05-06 11:5", "data.txt", -1, 0, 0, ""},
        {"a count that is no number", "data.txt,3x,45,2024-05-06 11:58:00\r\n", "data.txt", -1, 0, 0, ""},
        {"a negative offset", "data.txt,3,-45,2024-05-06 11:58:00\r\n", "data.txt", -1, 0, 0, ""},
        {"a field missing", "data.txt,3,2024-05-06 11:58:00\r\n", "data.txt", -1, 0, 0, ""},
        {"no stamp", "data.txt,3,45,\r\n", "data.txt", -1, 0, 0, ""},
        {"another line garbled", std::string(kCollected) + "\x01\x02garbage\r\n", "data.txt", -1, 0, 0, ""},
        {"an empty line", std::string(kCollected) + "\r\n", "data.txt", -1, 0, 0, ""},
        {"a number too long", "data.txt,3,1234567890123456789012,2024-05-06 11:58:00\r\n",
         "data.txt", -1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Start values that no expected row has, so a field the search leaves unset shows up as a
        // mismatch.
        TermSyncEntry entry = {-1, -1, "?"};
        EXPECT_EQ(TermSyncFind(c.text, c.file, &entry), c.found) << c.what;
        // For 0 and -1 the zeros in the table are only fillers; the entry's contents are not
        // checked then.
        if (c.found != 1) continue;
        EXPECT_EQ(entry.lines, c.lines) << c.what;
        EXPECT_EQ(entry.bytes, c.bytes) << c.what;
        EXPECT_EQ(entry.time, c.time) << c.what;
    }
}

TEST(TermSyncText, AllOrHowManyLinesBehindAndSince) {
    // Also passed in the rows with found 0, whose texts show no time: the entry must not be used
    // there.
    TermSyncEntry held = {412, 9888, "12:03"};
    struct Case {
        const char* what;
        int found;
        long long size, after;
        const char* text;
    } cases[] = {
        {"everything held", 1, 9888, 0, "host: all 412 lines"},
        {"a partial line after it", 1, 9900, 0, "host: all 412 lines"},
        {"three written since", 1, 9950, 3, "host: 3 lines behind, 12:03"},
        {"one written since", 1, 9920, 1, "host: 1 line behind, 12:03"},
        {"a new file, shorter than the offset", 1, 40, 2, "host: 2 lines behind, 12:03"},
        {"a new, empty file", 1, 0, 0, ""},
        {"a file the host has not seen", 0, 300, 7, "host: 7 lines behind"},
        {"an empty file the host has not seen", 0, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TermSyncText(c.found, held, c.size, c.after), c.text) << c.what;
    // The singular has to hold in the "all" form too, not only in "1 line behind".
    TermSyncEntry one = {1, 10, "08:00"};
    EXPECT_EQ(TermSyncText(1, one, 10, 0), "host: all 1 line");
}

TEST(TermSyncResultFile, EachModesResultFile) {
    EXPECT_STREQ(TermSyncResultFile(113), "binpack.txt");
    EXPECT_STREQ(TermSyncResultFile(114), "LR.TXT");
    EXPECT_STREQ(TermSyncResultFile(115), "q4pbl.txt");
    EXPECT_STREQ(TermSyncResultFile(116), "data.txt");
    // Null marks a mode without a result file, so a caller has to test for it before using the
    // name.
    EXPECT_EQ(TermSyncResultFile(105), nullptr); // the About box
    EXPECT_EQ(TermSyncResultFile(0), nullptr);
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next load. Binary mode keeps CR LF as given, which the byte offsets rely on.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of the device folder (--device), read again as they change; a
// FIFO or a folder in collected.txt's place is no collected.txt.
TEST(TermSyncLoad, ReadsTheDeviceFolderAsItChanges) {
    // A writable array, because mkdtemp puts the real name over the X's.
    char folder[] = "/tmp/ostra-term-sync-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string problem;
    ASSERT_TRUE(KernelSetDeviceFolder(folder, &problem)) << problem;
    const std::string collected = std::string(folder) + "/collected.txt";
    const std::string data = std::string(folder) + "/data.txt";
    EXPECT_EQ(TermSyncLoad(116), "") << "neither file";
    Write(data, "P1,L1\r\nP2,L1\r\n");
    EXPECT_EQ(TermSyncLoad(116), "") << "no host";
    Write(collected, "binpack.txt,0,0,2024-05-06 11:50:00\r\n");
    EXPECT_EQ(TermSyncLoad(116), "host: 2 lines behind") << "a host that has not seen it yet";
    // Each data line, such as P1,L1 with its CR LF, takes 7 bytes, so offset 14 is exactly the end
    // of the second.
    Write(collected, "data.txt,2,14,2024-05-06 11:58:00\r\n");
    EXPECT_EQ(TermSyncLoad(116), "host: all 2 lines");
    EXPECT_EQ(TermSyncLoad(113), "") << "Bin Update: no binpack.txt";
    EXPECT_EQ(TermSyncLoad(105), "") << "no mode";
    // Past offset 14 come three whole lines and a lone P; without its line end the P is not
    // counted.
    Write(data, "P1,L1\r\nP2,L1\r\nP3,L1\r\nP4,L1\r\nP5,L1\r\nP");
    EXPECT_EQ(TermSyncLoad(116), "host: 3 lines behind, 11:58");
    Write(collected, "data.txt,2,14,2024-05-06 11:58:00\r\ngarbled\r\n");
    EXPECT_EQ(TermSyncLoad(116), "") << "garbled";
    unlink(collected.c_str());
    // Opening a FIFO to read normally blocks until a writer comes, so a plain open here would hang
    // the test.
    ASSERT_EQ(mkfifo(collected.c_str(), 0600), 0);
    EXPECT_EQ(TermSyncLoad(116), "") << "a FIFO, never waited on";
    unlink(collected.c_str());
    ASSERT_EQ(mkdir(collected.c_str(), 0700), 0);
    EXPECT_EQ(TermSyncLoad(116), "") << "a folder";
    rmdir(collected.c_str());
    unlink(data.c_str());
    rmdir(folder);
    // The device folder outlives this test within the process, so it is pointed away from the
    // directory just removed.
    std::string own = KernelHostDirectory(KernelExecutablePath());
    ASSERT_TRUE(KernelSetDeviceFolder(own.c_str(), &problem)) << problem;
}

} // namespace
