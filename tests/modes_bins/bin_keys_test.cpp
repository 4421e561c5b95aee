// Enter and Tab in the two scan fields of both bin modes. The modes act on the
// key's release, which arrives at the field that has the focus after the
// dialog's navigation: Tab pressed in Location is released in Pack No, and
// Shift+Tab pressed in Pack No is released in Location. In Pack No, Bins After
// Storage submits the Location field's text and Physical Balance the Pack No
// field's own.
#include "bin_device.h"

#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>

namespace {

enum Setup {
    kTypedNoBin, // "Z-99" typed into Location
    kTypedBin,   // "B-02" typed into Location, never scanned
    kAfterPack,  // A-01 scanned, then P-1 accepted there
};

enum Keys { kEnterInLocation, kTabFromLocation, kEnterInPackNo, kShiftTabFromPackNo };

struct Outcome {
    const char* box;   // the notice shown, or null
    const char* atBin; // field 320 afterwards
};

struct Case {
    Setup setup;
    Keys keys;
    Outcome binUpdate;
    Outcome balance;
};

const char kInvalid[] = "Invalid Bin Location";
const char kNoBin[] = "Please select valid bin location before scanning pack.";
const char kScanned[] = "This pack is already scanned at A-01";

const Case kCases[] = {
    {kTypedNoBin, kEnterInLocation, {kInvalid, "    0"}, {kInvalid, "    0"}},
    {kTypedNoBin, kShiftTabFromPackNo, {kInvalid, "    0"}, {kInvalid, "    0"}},
    // Physical Balance submits the empty Pack No field: no pack, ignored.
    {kTypedNoBin, kEnterInPackNo, {kNoBin, ""}, {nullptr, ""}},
    {kTypedNoBin, kTabFromLocation, {kNoBin, ""}, {nullptr, ""}},
    {kTypedBin, kEnterInLocation, {nullptr, "    0"}, {nullptr, "    0"}},
    // Bins After Storage takes the Location text as a scanned bin label;
    // Physical Balance submits the empty Pack No field, which is ignored.
    {kTypedBin, kEnterInPackNo, {nullptr, "    0"}, {nullptr, ""}},
    {kTypedBin, kTabFromLocation, {nullptr, "    0"}, {nullptr, ""}},
    {kAfterPack, kEnterInPackNo, {nullptr, "    1"}, {kScanned, "    1"}},
    {kAfterPack, kShiftTabFromPackNo, {nullptr, "    1"}, {nullptr, "    1"}},
};

void PlaySetup(Storeman& storeman, Setup setup) {
    switch (setup) {
    case kTypedNoBin:
        storeman.Tap(318).Type("Z-99");
        break;
    case kTypedBin:
        storeman.Tap(318).Type("B-02");
        break;
    case kAfterPack:
        storeman.Scan("A-01").Scan("P-1");
        break;
    }
}

void PlayKeys(Storeman& storeman, Keys keys) {
    switch (keys) {
    case kEnterInLocation:
        storeman.Tap(318).Press(VK_RETURN);
        break;
    case kTabFromLocation:
        storeman.Tap(318).Press(VK_TAB);
        break;
    case kEnterInPackNo:
        storeman.Tap(316).Press(VK_RETURN);
        break;
    case kShiftTabFromPackNo:
        storeman.Tap(316).PressShifted(VK_TAB);
        break;
    }
}

} // namespace

TEST_P(BinModeTest, EnterAndTabInTheScanFields) {
    const bool balance = Mode().command == kBalanceMode.command;
    for (size_t i = 0; i < std::size(kCases); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        const Case& c = kCases[i];
        const Outcome& expected = balance ? c.balance : c.binUpdate;
        BinDevice::RemoveFiles({Mode().resultFile});
        Storeman storeman;
        PlaySetup(storeman, c.setup);
        PlayKeys(storeman, c.keys);
        if (expected.box != nullptr) storeman.Answer(IDOK);
        storeman.ExpectField(320, expected.atBin);
        std::vector<std::string> shown = Run(storeman);
        std::vector<std::string> boxes;
        for (const std::string& line : shown) {
            if (line.rfind("box ", 0) == 0) boxes.push_back(line);
        }
        if (expected.box != nullptr) {
            EXPECT_THAT(boxes, ::testing::ElementsAre(Box(expected.box)));
        } else {
            EXPECT_THAT(boxes, ::testing::IsEmpty());
        }
        std::string written = c.setup == kAfterPack ? ResultLine(Mode(), "A-01", "P-1") : "";
        EXPECT_EQ(Result(), written) << "keys record nothing";
    }
}
