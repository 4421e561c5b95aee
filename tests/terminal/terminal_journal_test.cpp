// The journal overlay's reading: which lines of journal.txt it shows, how a
// line reads (unescaped, in the code page) and which rows fit the box.
#include "display/terminal_journal.h"

#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A day: a session of Physical Balance, then two of Bins After Storage, the
// later one with a refusal, escapes and a byte of the code page beyond ASCII.
const char kDay[] =
    "06/05/2024,07:50:00,Physical Balance,open,Physical Balance, , , , \r\n"
    "06/05/2024,07:50:09,Physical Balance,scan,P9,accepted,q4pbl.txt: B01\\x2CP9,318=B01, \r\n"
    "06/05/2024,07:51:00,Physical Balance,close,Physical Balance, , , , \r\n"
    "06/05/2024,07:55:00,Bins After Storage,open,Bins After Storage, , , , \r\n"
    "06/05/2024,07:55:02,Bins After Storage,close,Bins After Storage, , , , \r\n"
    "06/05/2024,08:00:00,Bins After Storage,open,Bins After Storage, , , , \r\n"
    "06/05/2024,08:00:00,Bins After Storage,files, , ,binpack.txt 0 lines; bin.txt 2 "
    "lines, , \r\n"
    "a line that is not one\r\n"
    "06/05/2024,08:00:03,Bins After Storage,scan,P1,accepted,binpack.txt: B01\\x2CP1,318=B01, "
    "\r\n"
    "06/05/2024,08:00:07,Bins After Storage,notice,This pack is already scanned at B01,ok, , "
    ", \r\n"
    "06/05/2024,08:00:07,Bins After Storage,scan,P1,refused,This pack is already scanned at "
    "B01,318=B01, \r\n"
    "06/05/2024,08:00:09,Bins After Storage,typed,\xDC-9\\\\9\\x0D,ignored,nothing "
    "recorded,318=\xDC-9\\\\9\\x0D,318 enter\r\n";

TEST(TermJournalRead, TheLatestSessionOfTheLastModeUnescaped) {
    TermJournalShown shown;
    TermJournalRead(kDay, 1, &shown);
    EXPECT_EQ(shown.title, u"Journal: Bins After Storage");
    const std::vector<std::u16string> expected = {
        u"08:00:00 open Bins After Storage",
        u"08:00:00 files: binpack.txt 0 lines; bin.txt 2 lines",
        u"08:00:03 scan P1 accepted: binpack.txt: B01,P1",
        u"08:00:07 notice This pack is already scanned at B01 ok",
        u"08:00:07 scan P1 refused: This pack is already scanned at B01",
        u"08:00:09 typed \u00dc-9\\9? ignored: nothing recorded",
    };
    EXPECT_EQ(shown.entries, expected);
}

// The tail of a large journal starts inside a line, one that may even have
// the journal's columns by chance; without an "open" line in the tail, the
// last mode's lines that are there are shown.
TEST(TermJournalRead, ATailLeavesOutItsPartialFirstLine) {
    std::string day = kDay;
    std::string tail = day.substr(day.find("5/2024,08:00:03")); // "5/2024" would pass as a date
    TermJournalShown shown;
    TermJournalRead(tail, 0, &shown);
    ASSERT_EQ(shown.entries.size(), 3u);
    EXPECT_EQ(shown.entries[0], u"08:00:07 notice This pack is already scanned at B01 ok");
    TermJournalRead(tail, 1, &shown);
    EXPECT_EQ(shown.entries.size(), 4u) << "from the start the first line counts";
}

TEST(TermJournalRead, NothingToShowIsSaid) {
    const char* const cases[] = {"", "\r\n", "not a journal\r\nat all, nor, this\r\n",
                                 "06/05/2024,08:00:00,Bins After Storage,open"};
    for (const char* bytes : cases) {
        TermJournalShown shown;
        shown.entries = {u"stale"};
        TermJournalRead(bytes, 1, &shown);
        EXPECT_EQ(shown.title, u"Journal") << bytes;
        EXPECT_EQ(shown.entries, std::vector<std::u16string>{u"No journal lines yet."}) << bytes;
    }
}

TEST(TermJournalRows, WrapsAndKeepsTheNewestThatFit) {
    struct Case {
        const char* what;
        std::vector<std::u16string> entries;
        int width, rows;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"short entries, all fit", {u"one", u"two"}, 10, 5, {u"one", u"two"}},
        {"broken at the last blank that fits, continued indented",
         {u"08:00:07 scan P1 refused: This pack"},
         16,
         5,
         {u"08:00:07 scan P1", u"  refused: This", u"  pack"}},
        {"a word longer than the width is cut", {u"ABCDEFGHIJKL"}, 5, 5,
         {u"ABCDE", u"  FGH", u"  IJK", u"  L"}},
        {"the oldest whole entries go first", {u"a1 a2", u"b1 b2", u"c1 c2"}, 4, 5,
         {u"b1", u"  b2", u"c1", u"  c2"}},
        {"the newest alone too long: its start", {u"a", u"b1 b2 b3 b4"}, 4, 2, {u"b1", u"  b2"}},
        {"too narrow to indent", {u"ab cd"}, 2, 5, {u"ab", u"cd"}},
        {"nothing", {}, 10, 5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TermJournalRows(c.entries, c.width, c.rows), c.expected) << c.what;
}

// The journal is read from the program's folder, which a device folder
// (--device) moves; what stands in its place is said, never waited on.
TEST(TermJournalLoad, ReadsTheProgramFoldersJournalWhateverStandsThere) {
    char folder[] = "/tmp/ostra-term-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string problem;
    ASSERT_TRUE(KernelSetDeviceFolder(folder, &problem)) << problem;
    const std::string journal = std::string(folder) + "/journal.txt";
    // A long day: the session shown is at the end, far past the tail's start.
    std::string longDay;
    while (longDay.size() < 200 * 1024)
        longDay += "06/05/2024,07:00:00,Physical Balance,scan,P9,ignored,nothing recorded, , \r\n";
    longDay += kDay;
    struct Case {
        const char* what;
        int kind; // 0 nothing there, 1 a file, 2 a directory, 3 a FIFO
        std::string bytes;
        std::u16string title;
        size_t entries;
        std::u16string first;
    } cases[] = {
        {"no journal", 0, "", u"Journal", 1, u"No journal yet: journal.txt is not there."},
        {"a short day", 1, kDay, u"Journal: Bins After Storage", 6,
         u"08:00:00 open Bins After Storage"},
        {"a long day", 1, longDay, u"Journal: Bins After Storage", 6,
         u"08:00:00 open Bins After Storage"},
        {"an empty journal", 1, "", u"Journal", 1, u"No journal lines yet."},
        {"a directory", 2, "", u"Journal", 1, u"journal.txt cannot be read: it is not a file."},
        {"a FIFO", 3, "", u"Journal", 1, u"journal.txt cannot be read: it is not a file."},
    };
    for (const Case& c : cases) {
        unlink(journal.c_str());
        rmdir(journal.c_str());
        if (c.kind == 1) std::ofstream(journal, std::ios::binary) << c.bytes;
        if (c.kind == 2) {
            ASSERT_EQ(mkdir(journal.c_str(), 0700), 0);
        }
        if (c.kind == 3) {
            ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
        }
        TermJournalShown shown;
        TermJournalLoad(&shown);
        EXPECT_EQ(shown.title, c.title) << c.what;
        ASSERT_EQ(shown.entries.size(), c.entries) << c.what;
        EXPECT_EQ(shown.entries[0], c.first) << c.what;
    }
    unlink(journal.c_str());
    rmdir(journal.c_str());
    rmdir(folder);
    std::string own = KernelHostDirectory(KernelExecutablePath());
    ASSERT_TRUE(KernelSetDeviceFolder(own.c_str(), &problem)) << problem;
}

} // namespace
