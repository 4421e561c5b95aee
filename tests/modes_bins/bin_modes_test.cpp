// What Bins After Storage and Physical Balance do alike, run on both: the bin
// list, the result file and its append question, the counts, the refusals,
// and the two guards that keep a refused or unwritten pack out of the record.
#include "../kernel/tempdir.h"
#include "bin_device.h"

#include "app/appcontext.h"
#include "display/headless.h"
#include "testhooks.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sys/stat.h>

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {
const char kNoBin[] = "Please select valid bin location before scanning pack.";
const char kUnstorable[] = "Pack number contains a character that cannot be stored.";
} // namespace

TEST_P(BinModeTest, MissingBinListEndsTheFormAfterItsNotice) {
    BinDevice::RemoveFiles({"bin.txt"});
    Storeman storeman;
    storeman.Answer(IDOK);
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), Box("Missing bin.txt file"), End()));
    EXPECT_FALSE(Result().has_value()) << "the result file is not touched";
}

// A bin list that is there but does not open is named with the reason; the
// form ends as for a missing one and the result file is not touched.
TEST_P(BinModeTest, BinListThatDoesNotOpenIsNamedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void()> deliver;
        const char* notice;
    } cases[] = {
        {"a folder", [] { mkdir(BinDevice::Path("bin.txt").c_str(), 0755); },
         "bin.txt cannot be opened: access denied"},
        {"two names in other letters",
         [] {
             BinDevice::WriteFile("BIN.TXT", "A-01\n");
             BinDevice::WriteFile("Bin.Txt", "B-02\n");
         },
         "bin.txt cannot be opened: more than one file has this name in other letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinDevice::RemoveFiles({"bin.txt", "BIN.TXT", "Bin.Txt"});
        c.deliver();
        Storeman storeman;
        storeman.Answer(IDOK);
        EXPECT_THAT(Run(storeman), ElementsAre(Form(), Box(c.notice), End()));
        EXPECT_FALSE(Result().has_value()) << "the result file is not touched";
    }
    BinDevice::RemoveFiles({"bin.txt", "BIN.TXT", "Bin.Txt"});
}

// Two result files whose names differ only in letter case and none of the
// exact name: which one the host meant cannot be known, so the form does not
// open; the reason is given and neither file is touched.
TEST_P(BinModeTest, ResultFileOfTwoNamesIsNamedWithTheReason) {
    std::string upper = Mode().resultFile, capital = Mode().resultFile;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    capital[0] = static_cast<char>(toupper(static_cast<unsigned char>(capital[0])));
    std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
    BinDevice::WriteFile(upper, kept);
    BinDevice::WriteFile(capital, kept);
    Storeman storeman;
    storeman.Answer(IDOK);
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), Box(std::string(Mode().resultFile) +
                                        " cannot be opened: more than one file has this name "
                                        "in other letters"),
                            End()));
    EXPECT_EQ(BinDevice::ReadFile(upper), kept);
    EXPECT_EQ(BinDevice::ReadFile(capital), kept);
    EXPECT_FALSE(Result().has_value()) << "no file of the exact name is made";
    BinDevice::RemoveFiles({upper, capital});
}

// bin.txt is only read: on storage where it may not be written (here: made
// read-only, or immutable for root) the mode runs as usual.
TEST_P(BinModeTest, BinListThatMayNotBeWrittenIsRead) {
    std::string path = BinDevice::Path("bin.txt");
    if (!MakeUnwritable(path)) GTEST_SKIP() << "cannot make a file unwritable here";
    Storeman storeman;
    storeman.Scan("A-01").Scan("P-1");
    Lines shown = Run(storeman);
    MakeWritable(path);
    EXPECT_THAT(shown, ElementsAre(Form(), "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-1"));
}

// A host that delivers the files in capitals: the bin list is read and the
// kept result file asked about and appended to under the host's spelling;
// no second result file appears.
TEST_P(BinModeTest, FilesDeliveredInOtherLetterCaseAreUsed) {
    std::string upper = Mode().resultFile;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    BinDevice::RemoveFiles({"bin.txt"});
    BinDevice::WriteFile("BIN.TXT", "A-01\nB-02\n");
    std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
    BinDevice::WriteFile(upper, kept);
    Storeman storeman;
    storeman.Answer(IDYES).ExpectField(315, "    1").Scan("A-01").Scan("P-1").Scan("P-KEPT");
    storeman.Answer(IDOK);
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), Box(Mode().question), "accept",
                            "refuse", Box("This pack is already scanned at B-02"), End()));
    EXPECT_EQ(BinDevice::ReadFile(upper), kept + ResultLine(Mode(), "A-01", "P-1"));
    EXPECT_FALSE(Result().has_value()) << "no file in the program's spelling beside it";
    BinDevice::RemoveFiles({"BIN.TXT", upper});
}

// A NUL byte inside a bin of bin.txt ends the bin there: the bin label
// scanned as the text before it is a valid location, and a pack kept in the
// result file with a NUL after its number is still a duplicate.
TEST_P(BinModeTest, TextsEndAtANulByte) {
    BinDevice::WriteFile("bin.txt", std::string("A-01\0old\nB-02\n", 14));
    BinDevice::WriteFile(Mode().resultFile, std::string("B-02,P-KEPT\0x\r\n", 15));
    Storeman storeman;
    storeman.Answer(IDYES).Scan("A-01").ExpectField(318, "A-01").Scan("P-1").Scan("P-KEPT");
    storeman.Answer(IDOK);
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), Box(Mode().question), "accept",
                            "refuse", Box("This pack is already scanned at B-02"), End()));
    EXPECT_EQ(Result(), std::string("B-02,P-KEPT\0x\r\n", 15) + ResultLine(Mode(), "A-01", "P-1"));
}

TEST_P(BinModeTest, NewResultFileIsCreatedWithoutAQuestion) {
    Storeman storeman;
    storeman.ExpectField(315, "    0").ExpectField(320, "").ExpectField(318, "");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), End()));
    EXPECT_EQ(Result(), "");
}

// The kept file holds a pack at B-02; the storeman then scans it again.
TEST_P(BinModeTest, AppendQuestionKeepsTheFileUnlessAnsweredNo) {
    struct Case {
        int answer;
        const char* total;
        bool keptPackRefused;
    };
    const Case cases[] = {
        {IDYES, "    1", true}, {IDCANCEL, "    1", true}, {IDNO, "    0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
        BinDevice::WriteFile(Mode().resultFile, kept);
        ViewMessageBox question;
        Storeman storeman;
        storeman.Do([&] { HeadlessBox(&question); })
            .Answer(c.answer)
            .ExpectField(315, c.total)
            .Scan("A-01")
            .Scan("P-KEPT");
        if (c.keptPackRefused) storeman.Answer(IDOK);
        Lines shown = Run(storeman);
        EXPECT_EQ(question.defaultButton, IDYES);
        if (c.keptPackRefused) {
            EXPECT_THAT(shown,
                        ElementsAre(Form(), Box(Mode().question),
                                    "refuse", Box("This pack is already scanned at B-02"), End()));
            EXPECT_EQ(Result(), kept);
        } else {
            EXPECT_THAT(shown, ElementsAre(Form(), Box(Mode().question), "accept", End()));
            EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-KEPT"));
        }
    }
}

TEST_P(BinModeTest, BinLabelThenPacksAreRecordedAtThatBin) {
    Storeman storeman;
    storeman.Scan("A-01")
        .ExpectField(318, "A-01")
        .ExpectField(320, "    0")
        .Scan("P-1")
        .ExpectField(316, "P-1")
        .ExpectField(315, "    1")
        .ExpectField(320, "    1")
        .Do([&] { EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-1")) << "on disk at once"; })
        .Scan("P-2")
        .ExpectField(316, "P-2")
        .ExpectField(315, "    2")
        .ExpectField(320, "    2");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), "accept", "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-1") + ResultLine(Mode(), "A-01", "P-2"));
}

TEST_P(BinModeTest, DuplicateIsRefusedWithTheBinItWasRecordedAt) {
    std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
    BinDevice::WriteFile(Mode().resultFile, kept);
    Storeman storeman;
    storeman.Answer(IDYES)
        .Scan("A-01")
        .Scan("P-1")
        .Scan("P-1")
        .Answer(IDOK)
        .Scan("P-KEPT")
        .Answer(IDOK)
        .ExpectField(316, "P-1")
        .ExpectField(315, "    2")
        .ExpectField(320, "    1");
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), Box(Mode().question), "accept",
                            "refuse", Box("This pack is already scanned at A-01"),
                            "refuse", Box("This pack is already scanned at B-02"), End()));
    EXPECT_EQ(Result(), kept + ResultLine(Mode(), "A-01", "P-1"));
}

TEST_P(BinModeTest, PackWithoutAValidLocationIsRefused) {
    Storeman storeman;
    storeman.Scan("P-1")
        .Answer(IDOK)
        .Tap(318)
        .Type("Z-99")
        .Scan("P-1")
        .Answer(IDOK)
        .ExpectField(316, "")
        .ExpectField(315, "    0");
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), "refuse", Box(kNoBin), "refuse", Box(kNoBin), End()));
    EXPECT_EQ(Result(), "");
}

// An empty or all-blank pack text is no pack, with or without a bin chosen,
// scanned or sent with Enter from Pack No: nothing asked, told, signalled or
// written.
TEST_P(BinModeTest, EmptyPackTextIsIgnored) {
    Storeman storeman;
    storeman.Scan("").Scan("   ").Scan("A-01").Scan("").Scan("  ");
    storeman.Tap(316).Press(VK_RETURN).ExpectField(315, "    0"); // Pack No; Total
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), End()));
    EXPECT_EQ(Result(), "");
}

TEST_P(BinModeTest, CountFollowsTheBinAcrossSwitches) {
    BinDevice::WriteFile(Mode().resultFile, ResultLine(Mode(), "A-01", "P-KEPT"));
    Storeman storeman;
    storeman.Answer(IDYES)
        .Scan("A-01")
        .ExpectField(320, "    1")
        .Scan("P-1")
        .Scan("B-02")
        .ExpectField(318, "B-02")
        .ExpectField(320, "    0")
        .Scan("P-2")
        .ExpectField(320, "    1")
        .Scan("A-01")
        .ExpectField(320, "    2")
        .Scan("B-02")
        .ExpectField(320, "    1")
        .ExpectField(315, "    3");
    Run(storeman);
}

TEST_P(BinModeTest, PackNumberEqualToABinIsTakenAsTheBin) {
    Storeman storeman;
    storeman.Scan("A-01").Scan("B-02").ExpectField(318, "B-02").ExpectField(315, "    0");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), End()));
    EXPECT_EQ(Result(), "");
}

TEST_P(BinModeTest, LongPackNumberIsRecordedByItsFirst25Characters) {
    const std::string first25 = "PACK-0123456789-ABCDEFGHI";
    Storeman storeman;
    storeman.Scan("A-01")
        .Scan(first25 + "-TAIL")
        .ExpectField(316, first25 + "-TAIL")
        .Scan(first25 + "-OTHER")
        .Answer(IDOK);
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), "accept", "refuse", Box("This pack is already scanned at A-01"),
                            End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", first25));
}

TEST_P(BinModeTest, TrailingBlanksAreNotWritten) {
    Storeman storeman;
    storeman.Scan("A-01   ").ExpectField(318, "A-01   ").Scan("P-7  ").ExpectField(316, "P-7  ");
    Run(storeman);
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-7"));
}

TEST_P(BinModeTest, EmptyLineInBinListMakesTheBlankLocationValid) {
    BinDevice::WriteFile("bin.txt", "A-01\n\nB-02\n");
    Storeman storeman;
    storeman.Scan("P-9").ExpectField(320, "    1");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), " ", "P-9"));
}

// Every kept line counts into the Total, also a repeated pack and an empty
// line; the repeat is not a second pack at its bin.
TEST_P(BinModeTest, KeptLinesAllCountIntoTheTotal) {
    std::string line = ResultLine(Mode(), "A-01", "P-1");
    BinDevice::WriteFile(Mode().resultFile, line + line + "\n" + ResultLine(Mode(), "B-02", "P-2"));
    Storeman storeman;
    storeman.Answer(IDYES).ExpectField(315, "    4").Scan("A-01").ExpectField(320, "    1");
    Run(storeman);
}

// A pack whose line could not be written is not accepted: notice, the refuse
// signal, counters and fields as they were, and it can be scanned again.
TEST_P(BinModeTest, PackIsNotAcceptedWhenItsLineCannotBeWritten) {
    const std::string notice =
        std::string("Could not write ") + Mode().resultFile + ". Pack not recorded.";
    OstraFault diskFull = {kOstraOpWrite, 1, kOstraFaultOnce, 112, 0};
    Storeman storeman;
    storeman.Scan("A-01")
        .Scan("P-0")
        .Do([&] { OstraFaultSet(&diskFull); })
        .Scan("P-1")
        .Answer(IDOK)
        .Do([] { EXPECT_TRUE(OstraFaultStruck()); })
        .ExpectField(316, "P-0")
        .ExpectField(315, "    1")
        .ExpectField(320, "    1")
        .Scan("P-1")
        .ExpectField(315, "    2");
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), "accept", "refuse", Box(notice), "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "A-01", "P-0") + ResultLine(Mode(), "A-01", "P-1"));
}

// A result file that can be neither opened nor created (here a folder of its
// name): every pack is refused with the notice instead of being lost silently.
TEST_P(BinModeTest, PackIsNotAcceptedWhenTheResultFileCannotBeMade) {
    ASSERT_EQ(mkdir(BinDevice::Path(Mode().resultFile).c_str(), 0755), 0);
    const std::string notice =
        std::string("Could not write ") + Mode().resultFile + ". Pack not recorded.";
    Storeman storeman;
    storeman.Scan("A-01").Scan("P-1").Answer(IDOK).ExpectField(315, "    0").ExpectField(316, "");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), "refuse", Box(notice), End()));
}

TEST_P(BinModeTest, PackNumberThatTheLineFormatCannotHoldIsRefused) {
    const char* const packs[] = {"P,1", "P\a1", "P\"1", "P\n1"};
    for (const char* pack : packs) {
        SCOPED_TRACE(::testing::PrintToString(pack));
        BinDevice::RemoveFiles({Mode().resultFile});
        Storeman storeman;
        storeman.Scan("A-01").Scan(pack).Answer(IDOK).ExpectField(315, "    0");
        EXPECT_THAT(Run(storeman), ElementsAre(Form(), "refuse", Box(kUnstorable), End()));
        EXPECT_EQ(Result(), "");
    }
}

// A CR never comes through the scanner link (it ends the read), so the
// handler is given one directly while the form runs.
TEST_P(BinModeTest, PackNumberWithCarriageReturnIsRefused) {
    Storeman storeman;
    storeman.Scan("A-01")
        .Do([&] { Mode().handleScan(appContext.currentForm, "P\r1"); })
        .Answer(IDOK) // played inside the handler's notice
        .ExpectField(315, "    0");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), "refuse", Box(kUnstorable), End()));
    EXPECT_EQ(Result(), "");
}

// Both modes ignore a pack number of blanks at a chosen bin: no line, no signal.
TEST_P(BinModeTest, BlankPackNumber) {
    Storeman storeman;
    storeman.Scan("A-01").Scan("   ").ExpectField(315, "    0");
    EXPECT_THAT(Run(storeman), ElementsAre(Form(), End()));
    EXPECT_EQ(Result(), "");
}

// A bin typed into the Location field without Enter is where the next pack
// goes: Loc then shows that bin's count, not the count of the bin before it
// plus one.
TEST_P(BinModeTest, LocCountAfterATypedBinIsThatBinsCount) {
    BinDevice::WriteFile(Mode().resultFile, ResultLine(Mode(), "B-02", "P-KEPT"));
    Storeman storeman;
    storeman.Answer(IDYES)
        .Scan("A-01")
        .Scan("P-1")
        .Scan("P-2")
        .ExpectField(320, "    2")
        .Tap(318)
        .Press(VK_END);
    for (int i = 0; i < 4; i++) storeman.Press(VK_BACK);
    storeman.Type("B-02")
        .Scan("P-3")
        .ExpectField(318, "B-02")
        .ExpectField(320, "    2")
        .ExpectField(315, "    4");
    EXPECT_THAT(Run(storeman),
                ElementsAre(Form(), Box(Mode().question), "accept", "accept", "accept", End()));
    EXPECT_EQ(Result(), ResultLine(Mode(), "B-02", "P-KEPT") + ResultLine(Mode(), "A-01", "P-1") +
                            ResultLine(Mode(), "A-01", "P-2") + ResultLine(Mode(), "B-02", "P-3"));
}

// A second scan that comes while a notice of the first (or of a typed entry)
// is open is not handled: it gives the refuse signal and nothing else, the
// notice stays, and nothing of it is recorded or shown once the notice is
// answered.
TEST_P(BinModeTest, ScanBehindAnOpenNoticeIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Storeman&)> lead; // ends with the notice open
        const char* notice;
        const char* behind;   // scanned while the notice is open
        bool firstPackStored; // P-1 accepted at A-01 by the lead
        const char* location; // field 318 afterwards
        bool binUpdateOnly;   // Physical Balance ignores its empty Pack No
    };
    auto duplicate = [](Storeman& s) { s.Scan("A-01").Scan("P-1").Scan("P-1"); };
    auto typedBadBin = [](Storeman& s) { s.Tap(318).Type("Z-99").Press(VK_RETURN); };
    auto enterInPackNo = [](Storeman& s) { s.Tap(318).Type("Z-99").Tap(316).Press(VK_RETURN); };
    const Case cases[] = {
        {"pack behind a duplicate", duplicate, "This pack is already scanned at A-01", "P-2", true,
         "A-01", false},
        {"bin behind a duplicate", duplicate, "This pack is already scanned at A-01", "B-02", true,
         "A-01", false},
        {"bin behind no bin", [](Storeman& s) { s.Scan("P-1"); }, kNoBin, "A-01", false, "", false},
        {"bin behind a typed bad bin", typedBadBin, "Invalid Bin Location", "A-01", false, "Z-99", false},
        {"pack behind Enter in Pack No", enterInPackNo, kNoBin, "P-9", false, "Z-99", true},
    };
    for (const Case& c : cases) {
        if (c.binUpdateOnly && Mode().command == kBalanceMode.command) continue;
        SCOPED_TRACE(c.name);
        BinDevice::RemoveFiles({Mode().resultFile});
        Storeman storeman;
        c.lead(storeman);
        storeman.Scan(c.behind).Do([&] {
            ViewMessageBox box;
            ASSERT_TRUE(HeadlessBox(&box)) << "the notice stays open";
            EXPECT_EQ(BinDevice::FieldText(318), c.location);
        });
        storeman.Answer(IDOK)
            .ExpectField(318, c.location)
            .ExpectField(315, c.firstPackStored ? "    1" : "    0")
            .ExpectField(316, c.firstPackStored ? "P-1" : "");
        Lines expected = {Form()};
        if (c.firstPackStored) expected.push_back("accept");
        expected.insert(expected.end(), {"refuse", Box(c.notice), "refuse", End()});
        EXPECT_EQ(Run(storeman), expected);
        EXPECT_EQ(Result(), c.firstPackStored ? ResultLine(Mode(), "A-01", "P-1") : "");
    }
}

// Both modes' cases of this suite (also those in bin_keys_test.cpp).
INSTANTIATE_TEST_SUITE_P(BothModes, BinModeTest, ::testing::Values(kBinUpdateMode, kBalanceMode),
                         BinModeName);
