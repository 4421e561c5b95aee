// What only Physical Balance does: the date and time of each scan, read once
// per pack from the clock, and the balance record's layout.
#include "bin_device.h"

#include "modes/physical_balance.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

class BalanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BinDevice::Start();
        BinDevice::RemoveFiles({"bin.txt", "q4pbl.txt"});
        BinDevice::WriteFile("bin.txt", "A-01\nB-02\n");
    }
    void TearDown() override { BinDevice::ReleaseClock(); }
    std::vector<std::string> Run(Storeman& storeman) { return storeman.Run(kBalanceMode.command); }
};

} // namespace

// Two packs in one second carry the same stamp; the next one the clock's new
// moment. Day and month are zero-filled, the time on the 24-hour clock.
TEST_F(BalanceTest, EachPackCarriesTheMomentOfItsScan) {
    BinDevice::SetClock(2026, 3, 4, 9, 5, 3);
    Storeman storeman;
    storeman.Scan("A-01").Scan("P-1").Scan("P-2");
    storeman.Do([] { BinDevice::SetClock(2027, 12, 31, 23, 59, 58); }).Scan("P-3");
    Run(storeman);
    EXPECT_EQ(BinDevice::ReadFile("q4pbl.txt"), "A-01,P-1,04/03/2026,09:05:03\r\n"
                                                "A-01,P-2,04/03/2026,09:05:03\r\n"
                                                "A-01,P-3,31/12/2027,23:59:58\r\n");
}

TEST_F(BalanceTest, KeptPackIsRefusedWhateverItsStoredDate) {
    BinDevice::SetClock(2026, 3, 4, 9, 5, 3);
    BinDevice::WriteFile("q4pbl.txt", "B-02,P-OLD,01/01/2020,00:00:00\r\nB-02,P-UNDATED\r\n");
    Storeman storeman;
    storeman.Answer(IDYES)
        .ExpectField(315, "    2")
        .Scan("A-01")
        .Scan("P-OLD")
        .Answer(IDOK)
        .Scan("P-UNDATED")
        .Answer(IDOK);
    std::vector<std::string> shown = Run(storeman);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "box This pack is already scanned at B-02"),
              2);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "accept"), 0);
}

TEST(BalanceRecord, BlankFillsEveryFieldAndEndsEachWithNul) {
    char record[99];
    std::memset(record, 'x', sizeof record);
    BlankBalanceRecord(record);
    const int widths[] = {50, 25, 10, 10};
    int at = 0;
    for (int width : widths) {
        EXPECT_EQ(std::string(record + at, static_cast<size_t>(width)), std::string(width, ' '));
        EXPECT_EQ(record[at + width], '\0');
        at += width + 1;
    }
    EXPECT_EQ(at, static_cast<int>(sizeof record));
}
