// The journal beside a bin mode's scanning: a journal that fails part-way
// (the disk full for its line) or cannot be opened at all leaves the packs,
// signals and result file exactly as without it, and is told once, when the
// form has ended.
#include "bin_device.h"
#include "display/display.h"
#include "forms/journal.h"
#include "platform/testhooks.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

using ::testing::ElementsAre;

namespace {

const char kJournalNotice[] = "box journal.txt could not be written. Scanning goes on without it.";

class BinJournalTest : public BinModeTest {
  protected:
    void SetUp() override {
        BinModeTest::SetUp();
        BinDevice::RemoveFiles({"journal.txt", "journal.old"});
        JournalSetEnabled(true);
        JournalReset(0);
    }
    void TearDown() override {
        JournalSetEnabled(false);
        rmdir(BinDevice::Path("journal.txt").c_str());
        BinModeTest::TearDown();
    }

    // Three packs at A-01; fault, when given, is armed after the first.
    std::vector<std::string> ScanThreePacks(const OstraFault* fault) {
        Storeman storeman;
        storeman.Scan("A-01").Scan("P-0").Do([fault] { OstraFaultSet(fault); });
        storeman.Scan("P-1").Scan("P-2").Press(VK_ESCAPE).Answer(IDOK);
        return Run(storeman);
    }
    std::string ThreeLines() const {
        return ResultLine(Mode(), "A-01", "P-0") + ResultLine(Mode(), "A-01", "P-1") +
               ResultLine(Mode(), "A-01", "P-2");
    }
};

// The next write after P-0 is P-1's own line, the one after it the journal's
// line for P-1: that one meets a full disk.
TEST_P(BinJournalTest, FullDiskForTheJournalLeavesScanningAsWithoutIt) {
    const OstraFault journalLine = {kOstraOpWrite, 2, kOstraFaultOnce, 112, 0};
    EXPECT_THAT(ScanThreePacks(&journalLine),
                ElementsAre(Form(), "accept", "accept", "accept", End(), kJournalNotice));
    EXPECT_TRUE(OstraFaultStruck());
    EXPECT_EQ(Result(), ThreeLines());
    // The journal keeps whole lines only: up to P-0's, nothing after the failure.
    std::optional<std::string> journal = BinDevice::ReadFile("journal.txt");
    ASSERT_TRUE(journal.has_value());
    EXPECT_THAT(*journal, ::testing::EndsWith("\r\n"));
    EXPECT_NE(journal->find(",scan,P-0,accepted,"), std::string::npos);
    EXPECT_EQ(journal->find("P-1"), std::string::npos);
}

TEST_P(BinJournalTest, JournalThatCannotBeOpenedIsToldOnceAndScanningGoesOn) {
    ASSERT_EQ(mkdir(BinDevice::Path("journal.txt").c_str(), 0755), 0);
    Storeman storeman;
    storeman.Answer(IDOK).Scan("A-01").Scan("P-0").Scan("P-1").Scan("P-2");
    EXPECT_THAT(Run(storeman),
                ElementsAre(kJournalNotice, Form(), "accept", "accept", "accept", End()));
    EXPECT_EQ(Result(), ThreeLines());
    // A second form tries the journal again but does not tell again.
    Storeman again;
    again.Answer(IDYES).Scan("A-01").Scan("P-3");
    EXPECT_THAT(Run(again), ElementsAre(Form(), Box(Mode().question), "accept", End()));
}

// An empty pack text, scanned before a bin and after one, is journaled as
// ignored: nothing recorded, no notice.
TEST_P(BinJournalTest, EmptyPackTextIsJournaledAsIgnored) {
    Storeman storeman;
    storeman.Scan("").Scan("A-01").Scan("  ").Press(VK_ESCAPE);
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), End()));
    std::optional<std::string> journal = BinDevice::ReadFile("journal.txt");
    ASSERT_TRUE(journal.has_value());
    size_t first = journal->find(",scan, ,ignored,nothing recorded,");
    ASSERT_NE(first, std::string::npos) << *journal;
    EXPECT_NE(journal->find(",scan, ,ignored,nothing recorded,", first + 1), std::string::npos)
        << *journal;
    EXPECT_EQ(journal->find("notice"), std::string::npos) << *journal;
}

// Reads the display refused before the program saw them (an incomplete one,
// and a device read while the screen was too small): each gets the refuse
// signal through the driver and an unread line with why, and the scan
// handled next is journaled as its own (accepted, not taken as refused).
TEST_P(BinJournalTest, ReadsTheDisplayRefusedAreSignalledAndJournaled) {
    Storeman storeman;
    storeman.Scan("A-01")
        .Do([] {
            DisplayScanRefused(u"P-9", REFUSED_SCAN_INCOMPLETE);
            DisplayScanRefused(u"", REFUSED_SCAN_TOO_SMALL);
        })
        .Scan("P-0")
        .Press(VK_ESCAPE);
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), "refuse", "refuse", "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-0"));
    std::optional<std::string> journal = BinDevice::ReadFile("journal.txt");
    ASSERT_TRUE(journal.has_value());
    size_t incomplete = journal->find(",unread,P-9,refused,incomplete scan, , \r\n");
    size_t small = journal->find(",unread, ,refused,terminal too small, , \r\n");
    size_t accepted = journal->find(",scan,P-0,accepted,");
    ASSERT_NE(incomplete, std::string::npos) << *journal;
    ASSERT_NE(small, std::string::npos) << *journal;
    ASSERT_NE(accepted, std::string::npos) << *journal;
    EXPECT_LT(incomplete, small);
    EXPECT_LT(small, accepted);
}

// An incomplete last line a cut write left in the result file: taken out at
// opening (synced), its bytes recorded in the journal's files line, nothing
// shown; its pack was never signalled, so scanning it again is accepted and
// written whole. A file that ends with its line end is left as it is.
TEST_P(BinJournalTest, IncompleteLastLineIsTakenOutAtOpeningAndJournaled) {
    struct Case {
        const char* what;
        std::string fragment; // after the kept line
        const char* journaled; // in the files line ("" none)
    } cases[] = {
        {"a pack cut short", "A-01,P-", "incomplete last line taken out: A-01\\x2CP-"},
        {"a line cut before its LF", "A-01,P-1\r", "incomplete last line taken out: A-01\\x2CP-1\\x0D"},
        {"no fragment", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinDevice::RemoveFiles({"journal.txt"});
        std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
        BinDevice::WriteFile(Mode().resultFile, kept + c.fragment);
        OstraFileOpCountReset();
        Storeman storeman;
        storeman.Answer(IDYES).Scan("A-01").Scan("P-1").Press(VK_ESCAPE);
        EXPECT_THAT(Run(storeman), ElementsAre(Form(), Box(Mode().question), "accept", End()));
        EXPECT_EQ(Result(), kept + ResultLine(Mode(), "A-01", "P-1"));
        std::optional<std::string> journal = BinDevice::ReadFile("journal.txt");
        ASSERT_TRUE(journal.has_value());
        std::string files = journal->substr(journal->find(",files,"));
        files = files.substr(0, files.find("\r\n"));
        EXPECT_NE(files.find(std::string(Mode().resultFile) + " 1 lines"), std::string::npos)
            << files;
        if (*c.journaled) {
            EXPECT_NE(files.find(c.journaled), std::string::npos) << files;
        } else {
            EXPECT_EQ(files.find("taken out"), std::string::npos) << files;
        }
    }
}

// The cut is made durable at once: the truncate is followed by its sync
// before anything else is written (the journal's open line comes before it).
TEST_P(BinJournalTest, TheCutIsSyncedBeforeTheFirstAppend) {
    BinDevice::WriteFile(Mode().resultFile, ResultLine(Mode(), "B-02", "P-KEPT") + "A-01,P-");
    static std::string ops;
    ops.clear();
    OstraFileOpLogSet([](OstraFileOp op, long) {
        if (op == kOstraOpTruncate) ops += 't';
        if (op == kOstraOpSync) ops += 's';
        if (op == kOstraOpWrite) ops += 'w';
    });
    Storeman storeman;
    storeman.Answer(IDYES);
    Run(storeman);
    OstraFileOpLogSet(nullptr);
    size_t cut = ops.find('t');
    ASSERT_NE(cut, std::string::npos) << ops;
    EXPECT_EQ(ops.substr(cut, 2), "ts") << ops;
    EXPECT_EQ(Result(), ResultLine(Mode(), "B-02", "P-KEPT"));
}

// A full journal replaces journal.old in one rename (never a moment with
// neither file, no delete first), written through: the folder is synced
// right after it, before the new journal's first line. Both files stay whole.
TEST_P(BinJournalTest, RotationReplacesTheOlderJournalInOneWrittenThroughMove) {
    BinDevice::WriteFile("journal.old", "OLD\r\n");
    JournalReset(700);
    static std::string ops;
    ops.clear();
    OstraFileOpLogSet([](OstraFileOp op, long) {
        if (op == kOstraOpUnlink) ops += 'u'; // a delete or a rename
        if (op == kOstraOpDirSync) ops += 'd';
        if (op == kOstraOpWrite) ops += 'w';
    });
    Storeman storeman;
    storeman.Scan("A-01");
    for (int i = 0; i < 8; i++) storeman.Scan("P-" + std::to_string(i));
    storeman.Press(VK_ESCAPE);
    Run(storeman);
    OstraFileOpLogSet(nullptr);
    ASSERT_NE(ops.find('u'), std::string::npos) << "no rotation: " << ops;
    for (size_t at = ops.find('u'); at != std::string::npos; at = ops.find('u', at + 1)) {
        EXPECT_EQ(ops.substr(at, 2), "ud") << "the move is not synced at once: " << ops;
    }
    EXPECT_EQ(ops.find("udu"), std::string::npos) << "journal.old deleted before the move: " << ops;
    std::optional<std::string> older = BinDevice::ReadFile("journal.old");
    std::optional<std::string> newer = BinDevice::ReadFile("journal.txt");
    ASSERT_TRUE(older.has_value() && newer.has_value());
    EXPECT_EQ(older->find("OLD"), std::string::npos) << "journal.old was not replaced";
    EXPECT_THAT(*older, ::testing::EndsWith("\r\n"));
    EXPECT_THAT(*newer, ::testing::EndsWith("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(BothModes, BinJournalTest, ::testing::Values(kBinUpdateMode, kBalanceMode),
                         BinModeName);

} // namespace
