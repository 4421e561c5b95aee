// The running sums of packs per bin (bin_list.h) against the walk over every
// pack, on both bin modes, in random sessions: a bin list with a blank bin, a
// result file that repeats packs and names locations the bin list lacks (and
// one longer than its 50 characters), then bin labels, new packs and typed
// locations that are no bin. After every action the sums of every location
// equal the walk's, and the field of the last counted location shows the
// walk's count. BIN_COUNTS_SEED replays one seed.
#include "bin_device.h"

#include "app/appcontext.h"
#include "forms/scanform.h"
#include "modes/bin_list.h"
#include "util/textutil.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Valid bins come from the first kBinPool; the others are locations only a
// kept result file names.
const std::vector<std::string> kLocations = {
    "A-01", "A-02", "B-01", "B-02", "C-07", "", "OLD-1", "OLD-2",
    "LONG-" + std::string(50, 'x') + "-CUT"};
const size_t kBinPool = 6;

std::string Fitted(const std::string& text) {
    char out[kBinLocationWidth + 1];
    return FitWidth(text.c_str(), kBinLocationWidth, out);
}

std::string Shown(int count) {
    return FormatAmount(count, 5, 0);
}

class BinCountsTest : public BinModeTest {
  protected:
    // Every location's sum against the walk.
    void CheckSums(unsigned seed, int action) {
        ScanForm* form = appContext.currentForm;
        ASSERT_NE(form, nullptr);
        for (const std::string& location : kLocations) {
            std::string fitted = Fitted(location);
            EXPECT_EQ(BinCountOf(form, fitted.c_str()), CountBinPacksWalk(form, fitted.c_str()))
                << "'" << location << "', seed " << seed << ", action " << action;
        }
    }

    // The count shown is the walk's for the location counted last.
    void CheckShown(const std::string& location, unsigned seed, int action) {
        ScanForm* form = appContext.currentForm;
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(BinDevice::FieldText(kBinFieldAtBin),
                  Shown(CountBinPacksWalk(form, Fitted(location).c_str())))
            << "'" << location << "', seed " << seed << ", action " << action;
    }

    void RunSession(unsigned seed) {
        std::mt19937 random(seed);
        std::string bins;
        for (size_t i = 0; i < kBinPool; ++i) {
            if (random() % 4 != 0) bins += kLocations[i] + "\n";
        }
        bins += "B-02\n"; // one valid bin at least
        BinDevice::WriteFile("bin.txt", bins);
        std::string kept;
        int rows = static_cast<int>(random() % 60);
        std::string at;
        for (int i = 0; i < rows; ++i) {
            // In runs: the packs of one bin one after the other, as scanned.
            if (!runs_ || i == 0 || random() % 4 == 0) at = kLocations[random() % kLocations.size()];
            kept += ResultLine(Mode(), at, "P" + std::to_string(random() % 30));
        }
        BinDevice::RemoveFiles({Mode().resultFile});
        if (rows > 0) BinDevice::WriteFile(Mode().resultFile, kept);

        Storeman storeman;
        if (rows > 0) storeman.Answer(IDYES);
        storeman.Do([=, this] { CheckSums(seed, 0); });
        storeman.Scan("B-02"); // a bin to scan into
        int newPack = 0;
        for (int action = 1; action <= 30; ++action) {
            std::string location = kLocations[random() % kLocations.size()];
            int kind = static_cast<int>(random() % 3);
            bool valid = bins.find(location + "\n") == 0 ||
                         bins.find("\n" + location + "\n") != std::string::npos;
            if (kind == 0 && valid && !location.empty()) {
                // A bin label: the bin becomes the current one, its count shown.
                storeman.Scan(location).Do([=, this] { CheckShown(location, seed, action); });
                current_ = location;
            } else if (kind == 1 && !valid) {
                // A typed location that is no bin: refused, and its count shown.
                std::string back = current_;
                storeman.Do([=] { SetFieldText(appContext.currentForm, kBinFieldLocation, location.c_str()); })
                    .Tap(kBinFieldLocation)
                    .Press(VK_RETURN)
                    .Answer(IDOK)
                    .Do([=, this] { CheckShown(location, seed, action); })
                    .Do([=] { SetFieldText(appContext.currentForm, kBinFieldLocation, back.c_str()); });
            } else {
                // A new pack at the current bin.
                std::string pack = "N" + std::to_string(newPack++);
                std::string at = current_;
                storeman.Scan(pack).Do([=, this] { CheckShown(at, seed, action); });
            }
            storeman.Do([=, this] { CheckSums(seed, action); });
        }
        Run(storeman);
    }

    void RunSessions() {
        std::vector<unsigned> seeds;
        if (const char* replay = std::getenv("BIN_COUNTS_SEED")) {
            seeds.push_back(static_cast<unsigned>(std::strtoul(replay, nullptr, 10)));
        } else {
            for (unsigned seed = 1; seed <= 12; ++seed) seeds.push_back(seed);
        }
        for (unsigned seed : seeds) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " (BIN_COUNTS_SEED)");
            current_ = "B-02";
            RunSession(seed);
            if (HasFailure()) break;
        }
    }

    std::string current_ = "B-02";
    bool runs_ = false; // the kept file's rows in runs of one location
};

TEST_P(BinCountsTest, RunningSumsEqualTheWalkInRandomSessions) {
    RunSessions();
}

// The kept file as scanning leaves it: a bin's packs one after the other
// (repeated packs among them), counted a run at a time as it is loaded.
TEST_P(BinCountsTest, RunningSumsEqualTheWalkWhenTheFileComesInRuns) {
    runs_ = true;
    RunSessions();
}

// Files longer than the lines read in one batch: every row counts in the
// Total, a pack repeated in a later batch counts at its first bin only, and
// a bin of the last batch of bin.txt is a bin.
TEST_P(BinCountsTest, FilesLongerThanABatchAreCountedWhole) {
    std::string bins;
    char text[32];
    for (int i = 0; i <= 12000; ++i) {
        std::snprintf(text, sizeof text, "B%05d\n", i);
        bins += text;
    }
    BinDevice::WriteFile("bin.txt", bins);
    std::string kept;
    for (int i = 0; i < 25000; ++i) {
        std::snprintf(text, sizeof text, "B%05d", i % 24000 % 7);
        kept += ResultLine(Mode(), text, "P" + std::to_string(i % 24000));
    }
    BinDevice::WriteFile(Mode().resultFile, kept);
    Storeman storeman;
    storeman.Answer(IDYES)
        .ExpectField(315, "25000")
        .Scan("B00003")
        .ExpectField(320, " 3429") // i < 24000 with i % 7 == 3
        .Scan("B12000")
        .ExpectField(320, "    0")
        .Scan("P23999") // first at B00003
        .Answer(IDOK);
    EXPECT_THAT(Run(storeman), ::testing::ElementsAre(Form(), Box(Mode().question), "refuse",
                                                      Box("This pack is already scanned at B00003"),
                                                      End()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, BinCountsTest, ::testing::Values(kBinUpdateMode, kBalanceMode),
                         BinModeName);

} // namespace
