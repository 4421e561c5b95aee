// The journal beside a bin mode's scanning: a journal that fails part-way
// (the disk full for its line) or cannot be opened at all leaves the packs,
// signals and result file exactly as without it, and is told once, when the
// form has ended.
#include "bin_device.h"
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

INSTANTIATE_TEST_SUITE_P(BothModes, BinJournalTest, ::testing::Values(kBinUpdateMode, kBalanceMode),
                         BinModeName);

} // namespace
