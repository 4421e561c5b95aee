// Scenario tests of Packs For Dispatch: whole forms driven through the
// headless display as an operator would, with book.txt and data.txt in the
// program's directory, checking what the screen shows, which notices came,
// which scans were accepted or refused, and what data.txt holds.
#include "../kernel/tempdir.h"
#include "device_files.h"
#include "dock_person.h"

#include "modes/dispatch.h"
#include "resources/resource.h"
#include "testhooks.h"
#include "windows.h"
#include "forms/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The eight counter fields, Packs row then Weight row: Total, Loc, Mat, Req.
const int kCounterIds[8] = {IDC_TOTAL_PACKS,  IDC_LOC_PACKS,  IDC_MAT_PACKS,  IDC_REQ_PACKS,
                            IDC_TOTAL_WEIGHT, IDC_LOC_WEIGHT, IDC_MAT_WEIGHT, IDC_REQ_WEIGHT};

using Counters = std::array<int, 8>;

// A counter as the form shows it: a whole number right-aligned in 5.
std::string Shown(int value) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits;
}

void ExpectCounters(const Counters& expected, const std::string& when) {
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(DockFieldText(kCounterIds[i]), Shown(expected[i]))
            << "counter field " << kCounterIds[i] << " " << when;
    }
}

std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

const char kBox100[] = ",MAT1,B1,G1,100,\n"
                       "P1,MAT1,B1,G1,40,\n"
                       "P2,MAT1,B1,G1,40,\n"
                       "P3,MAT1,B1,G1,40,\n"
                       "P4,MAT1,B1,G1,20,\n";

class DispatchTest : public ::testing::Test {
  protected:
    // The fault tests count the mode's own file operations: no journal lines.
    static void SetUpTestSuite() {
        DockDeviceOpen();
        JournalSetEnabled(false);
    }
    static void TearDownTestSuite() { DockDeviceClose(); }
    void SetUp() override { DeviceFilesRemove({"book.txt", "data.txt"}); }
    void TearDown() override { OstraFaultSet(nullptr); }
};

TEST_F(DispatchTest, MissingBookingIsToldAndTheFormDoesNotRun) {
    DockPerson person;
    person.Answer(IDOK);
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("box Missing File book.txt"));
    EXPECT_FALSE(DeviceFileRead("data.txt"));
}

// A booking that is there but does not open is named with the reason, and
// the form does not run.
TEST_F(DispatchTest, BookingThatDoesNotOpenIsNamedWithTheReason) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // written, each holding the booking
        bool folder;                    // book.txt is a folder
        const char* notice;
    } cases[] = {
        {"a folder", {}, true, "box book.txt cannot be opened: access denied"},
        {"two names in other letters",
         {"BOOK.TXT", "Book.txt"},
         false,
         "box book.txt cannot be opened: more than one file has this name in other letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFilesRemove({"book.txt", "BOOK.TXT", "Book.txt", "data.txt"});
        if (c.folder) mkdir(DevicePath("book.txt").c_str(), 0755);
        for (const std::string& name : c.files) DeviceFileWrite(name, kBox100);
        DockPerson person;
        person.Answer(IDOK);
        EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre(c.notice));
        EXPECT_FALSE(DeviceFileRead("data.txt"));
    }
    DeviceFilesRemove({"book.txt", "BOOK.TXT", "Book.txt"});
}

// data.txt in two names of other letters and none of the exact name: named
// with the reason, the form does not run, neither file is touched.
TEST_F(DispatchTest, ResultFileOfTwoNamesIsNamedWithTheReason) {
    DeviceFilesRemove({"data.txt"});
    DeviceFileWrite("book.txt", kBox100);
    DeviceFileWrite("DATA.TXT", "P2,A1\r\n");
    DeviceFileWrite("Data.txt", "P2,A1\r\n");
    DockPerson person;
    person.Answer(IDOK);
    EXPECT_THAT(person.Run(StartDispatchForm),
                ElementsAre("box data.txt cannot be opened: more than one file has this name in "
                            "other letters"));
    EXPECT_EQ(DeviceFileRead("DATA.TXT"), "P2,A1\r\n");
    EXPECT_EQ(DeviceFileRead("Data.txt"), "P2,A1\r\n");
    EXPECT_FALSE(DeviceFileRead("data.txt"));
    DeviceFilesRemove({"DATA.TXT", "Data.txt"});
}

// An incomplete last line in data.txt (a cut write: its pack never
// signalled) is taken out at opening, silently: the pack it names is not
// loaded, its location is not the one kept (the kept line's A1 is), and
// scanning the pack is accepted and written whole after the kept line.
TEST_F(DispatchTest, IncompleteLastLineOfDataIsTakenOut) {
    DeviceFileWrite("book.txt", kBox100);
    DeviceFileWrite("data.txt", "P2,A1\r\nP1,A");
    DockPerson person;
    person.Scan("P1");
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P2,A1\r\nP1,A1\r\n");
}

// book.txt is only read: one that may not be written (read-only, or
// immutable for root), or one the host delivered as BOOK.TXT, is read and its
// packs load as usual.
TEST_F(DispatchTest, BookingThatMayNotBeWrittenOrInCapitalsIsRead) {
    for (bool capitals : {false, true}) {
        SCOPED_TRACE(capitals ? "BOOK.TXT" : "unwritable");
        DeviceFilesRemove({"book.txt", "BOOK.TXT", "data.txt"});
        std::string name = capitals ? "BOOK.TXT" : "book.txt";
        DeviceFileWrite(name, kBox100);
        if (!capitals && !MakeUnwritable(DevicePath(name))) continue;
        DockPerson person;
        person.Scan("P1");
        EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
        if (!capitals) MakeWritable(DevicePath(name));
        EXPECT_EQ(DeviceFileRead("data.txt"), "P1, \r\n");
        EXPECT_EQ(DeviceFileRead(name), kBox100) << "the booking is not changed";
        EXPECT_FALSE(capitals && DeviceFileRead("book.txt")) << "no second booking";
    }
    DeviceFilesRemove({"BOOK.TXT"});
}

// A booking with no pack line opens; every scan is ignored without a word.
class DispatchNoPacksTest : public DispatchTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(DispatchNoPacksTest, OpensAndIgnoresEveryScan) {
    DeviceFileWrite("book.txt", GetParam());
    DockPerson person;
    person.Look([] {
              ExpectCounters({0, 0, 0, 0, 0, 0, 0, 0}, "after opening");
          })
        .Scan("P1")
        .Scan("");
    EXPECT_THAT(person.Run(StartDispatchForm), IsEmpty());
    EXPECT_EQ(DeviceFileRead("data.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Bookings, DispatchNoPacksTest,
                         ::testing::Values("", ",MAT1,B1,G1,100,\n,MAT2,B2,G2,50,\n"));

// A pack number that is not in the booking (one holding a separator cannot
// be) is ignored: no notice, no signal, nothing written.
class DispatchUnbookedTest : public DispatchTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DispatchUnbookedTest, PackOutsideTheBookingIsIgnored) {
    DeviceFileWrite("book.txt", kBox100);
    DockPerson person;
    person.Scan(GetParam()).Look([] {
        EXPECT_EQ(DockFieldText(IDC_PACK_NO), "");
        EXPECT_EQ(DockFieldText(IDC_MATERIAL), "");
        ExpectCounters({0, 0, 0, 0, 0, 0, 0, 0}, "after the scan");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), IsEmpty());
    EXPECT_EQ(DeviceFileRead("data.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Packs, DispatchUnbookedTest,
                         ::testing::Values("P9", "P1,A1", "P1\"", "P 1", ""));

// Requirement 100, packs of 40: two fit, the third does not, 20 more fits
// exactly. Every counter is checked after every step.
TEST_F(DispatchTest, WeightRuleAndCountersAfterEachStep) {
    DeviceFileWrite("book.txt", kBox100);
    struct Step {
        const char* pack;
        bool refused;
        Counters counters; // Total, Loc, Mat, Req packs; Total, Loc, Mat, Req weight
    };
    const Step steps[] = {
        {"P1", false, {1, 1, 1, 3, 40, 40, 40, 100}}, // 100 / 40 = 2.5 shows as 3
        {"P2", false, {2, 2, 2, 3, 80, 80, 80, 100}},
        {"P3", true, {2, 2, 2, 3, 80, 80, 80, 100}}, // 120 > 100: nothing shown
        {"P4", false, {3, 3, 3, 3, 100, 100, 100, 100}},
    };
    DockPerson person;
    person.Tap(IDC_LOCATION).Type("A1");
    for (const Step& step : steps) {
        person.Scan(step.pack);
        if (step.refused) person.Answer(IDOK);
        person.Look([step] { ExpectCounters(step.counters, std::string("after ") + step.pack); });
    }
    // Enter in Location recounts without a candidate: Req shows 0.
    person.Tap(IDC_LOCATION).Press(VK_RETURN).Look([] {
        ExpectCounters({3, 3, 3, 0, 100, 100, 100, 0}, "after Enter in Location");
    });
    EXPECT_THAT(
        person.Run(StartDispatchForm),
        ElementsAre("accept", "accept", "refuse", "box Loading exceeds requirement", "accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1,A1\r\nP2,A1\r\nP4,A1\r\n");
}

// 123.6 is kept as 124: packs of 100 and 24 fit, half a unit more does not.
TEST_F(DispatchTest, RequiredWeightIsRoundedToAWholeNumber) {
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,123.6,\n"
                                "A,MAT1,B1,G1,100,\n"
                                "B,MAT1,B1,G1,24,\n"
                                "C,MAT1,B1,G1,0.5,\n");
    DockPerson person;
    person.Scan("A").Scan("B").Look([] {
        EXPECT_EQ(DockFieldText(IDC_REQ_WEIGHT), "  124");
        EXPECT_EQ(DockFieldText(IDC_MAT_WEIGHT), "  124");
    });
    person.Scan("C").Answer(IDOK);
    EXPECT_THAT(person.Run(StartDispatchForm),
                ElementsAre("accept", "accept", "refuse", "box Loading exceeds requirement"));
}

// An empty or all-blank pack text is no pack (the booking's requirement lines
// have an empty pack number): scanned or sent with Enter from an emptied Pack
// No, it changes nothing and says nothing.
TEST_F(DispatchTest, EmptyPackTextIsIgnored) {
    DeviceFileWrite("book.txt", kBox100);
    DockPerson person;
    person.Scan("").Scan("    ").Tap(IDC_PACK_NO).Press(VK_RETURN).Look([] {
        ExpectCounters({0, 0, 0, 0, 0, 0, 0, 0}, "after the empty texts");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre());
    EXPECT_EQ(DeviceFileRead("data.txt").value_or(""), "");
}

TEST_F(DispatchTest, DuplicatePackIsRefusedAlsoAfterReopening) {
    DeviceFileWrite("book.txt", kBox100);
    DockPerson first;
    first.Scan("P1").Scan("P1").Answer(IDOK);
    EXPECT_THAT(first.Run(StartDispatchForm),
                ElementsAre("accept", "refuse", "box Duplicate Pack"));
    DockPerson second;
    second.Scan("P1").Answer(IDOK);
    EXPECT_THAT(second.Run(StartDispatchForm), ElementsAre("refuse", "box Duplicate Pack"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1, \r\n");
}

// A pack whose material, batch and grade have no requirement line above it:
// its serial text is the notice, then it loads without a weight limit.
TEST_F(DispatchTest, PackWithoutRequirementShowsItsSerialThenLoads) {
    DeviceFileWrite("book.txt", "P9,MAT9,B9,G9,500,\n,MAT9,B9,G9,10,\n");
    DockPerson person;
    person.Scan("P9").Answer(IDOK).Look([] {
        EXPECT_EQ(DockFieldText(IDC_PACK_NO), "P9");
        EXPECT_EQ(DockFieldText(IDC_MATERIAL), std::string(50, ' '));
        EXPECT_EQ(DockFieldText(IDC_TOTAL_WEIGHT), "  500");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("box 000-1", "accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P9, \r\n");
}

// A repeated requirement line is refused but uses up its serial: the next
// requirement keeps serial 2, and its packs still find it.
TEST_F(DispatchTest, RepeatedRequirementKeepsLaterSerials) {
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,100,\n,MAT1,B1,G1,50,\n,MAT2,B2,G2,100,\n"
                                "Q1,MAT2,B2,G2,10,\n");
    DockPerson person;
    person.Scan("Q1").Look([] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL), Padded("MAT2", 50));
        EXPECT_EQ(DockFieldText(IDC_REQ_WEIGHT), "  100");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
}

// data.txt naming a pack outside the booking (counted with weight 0) and a
// pack twice (counted once, at its first location; the field shows the last).
TEST_F(DispatchTest, EarlierResultsAreCountedAsTheyWereLoaded) {
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,100,\nP1,MAT1,B1,G1,40,\nP2,MAT1,B1,G1,30,\n");
    DeviceFileWrite("data.txt", "P1,A1\r\nX9,B2\r\nP1,B2\r\n");
    DockPerson person;
    person.Look([] {
        EXPECT_EQ(DockFieldText(IDC_LOCATION), "B2");
        ExpectCounters({2, 1, 0, 0, 40, 0, 0, 0}, "after opening");
    });
    person.Scan("P1").Answer(IDOK).Scan("P2").Look([] {
        ExpectCounters({3, 2, 2, 3, 70, 30, 70, 100}, "after P2");
    });
    EXPECT_THAT(person.Run(StartDispatchForm),
                ElementsAre("refuse", "box Duplicate Pack", "accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1,A1\r\nX9,B2\r\nP1,B2\r\nP2,B2\r\n");
}

// A data.txt longer than the lines read in one batch: a pack repeated in a
// later batch counts once, and the Location field ends on the last booked
// line's location, here a repeated pack's in the last batch.
TEST_F(DispatchTest, LongResultFileIsCountedWholeAndShowsTheLastBookedLocation) {
    std::string book = ",MAT1,B1,G1,0,\n";
    for (int i = 0; i < 20000; ++i) book += "P" + std::to_string(i) + ",MAT1,B1,G1,1,\n";
    DeviceFileWrite("book.txt", book);
    std::string data;
    for (int i = 0; i < 30000; ++i)
        data += "P" + std::to_string(i % 20000) + ",L" + std::to_string(i % 7) + "\r\n";
    data += "P1,Z9\r\nX1,Q1\r\n";
    DeviceFileWrite("data.txt", data);
    DockPerson person;
    person.Look([] {
        EXPECT_EQ(DockFieldText(IDC_LOCATION), "Z9");
        EXPECT_EQ(DockFieldText(IDC_TOTAL_PACKS), "20001");
        EXPECT_EQ(DockFieldText(IDC_LOC_PACKS), "    0");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), IsEmpty());
}

TEST_F(DispatchTest, EmptyLocationIsWrittenAsOneBlank) {
    DeviceFileWrite("book.txt", kBox100);
    DockPerson person;
    person.Scan("P1").Look([] { EXPECT_EQ(DockFieldText(IDC_LOCATION), "  "); });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1, \r\n");
}

// A typed location keeps no blank at either end: one left before it (after a
// Backspace) would otherwise push it out of its two characters.
TEST_F(DispatchTest, TypedLocationIsTakenWithoutBlanksAtItsEnds) {
    for (const char* typed : {" L3", "  L3", "L3 ", " L3  ", "L3"}) {
        SCOPED_TRACE(::testing::PrintToString(typed));
        DeviceFilesRemove({"data.txt"});
        DeviceFileWrite("book.txt", kBox100);
        DockPerson person;
        person.Tap(IDC_LOCATION).Type(typed).Scan("P1").Look([] {
            EXPECT_EQ(DockFieldText(IDC_LOCATION), "L3");
            EXPECT_EQ(DockFieldText(IDC_LOC_PACKS), "    1");
        });
        EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
        EXPECT_EQ(DeviceFileRead("data.txt"), "P1,L3\r\n");
    }
}

// A scan that comes while a notice of an earlier scan (or of a typed pack) is
// open is not handled: the refuse signal and nothing else. Handled inside the
// open notice, it would load a pack twice, or change the requirement under
// the earlier pack so that its weight check failed.
TEST_F(DispatchTest, ScanBehindAnOpenNoticeIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(DockPerson&)> lead; // ends with the notice open
        const char* behind;
        std::vector<std::string> outcomes;
        const char* data;
    };
    const std::string book = std::string(kBox100) + "P9,MAT9,B9,G9,500,\n";
    const Case cases[] = {
        {"same pack behind its serial notice",
         [](DockPerson& p) { p.Scan("P9"); },
         "P9",
         {"box 000-1", "refuse", "accept"},
         "P9, \r\n"},
        {"other requirement behind a serial notice",
         [](DockPerson& p) { p.Scan("P9"); },
         "P1",
         {"box 000-1", "refuse", "accept"},
         "P9, \r\n"},
        {"pack behind a duplicate",
         [](DockPerson& p) { p.Scan("P1").Scan("P1"); },
         "P2",
         {"accept", "refuse", "box Duplicate Pack", "refuse"},
         "P1, \r\n"},
        {"pack behind an excess",
         [](DockPerson& p) { p.Scan("P1").Scan("P2").Scan("P3"); },
         "P4",
         {"accept", "accept", "refuse", "box Loading exceeds requirement", "refuse"},
         "P1, \r\nP2, \r\n"},
        {"pack behind a typed duplicate",
         [](DockPerson& p) { p.Scan("P1").Tap(IDC_PACK_NO).Press(VK_RETURN); },
         "P2",
         {"accept", "refuse", "box Duplicate Pack", "refuse"},
         "P1, \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFilesRemove({"data.txt"});
        DeviceFileWrite("book.txt", book);
        DockPerson person;
        c.lead(person);
        person.ScanBehindTheBox(c.behind);
        person.Answer(IDOK);
        EXPECT_EQ(person.Run(StartDispatchForm), c.outcomes);
        EXPECT_EQ(DeviceFileRead("data.txt"), c.data);
    }
}

// Typed into Pack No and Enter; a number longer than 25 is looked up cut,
// written cut, and shown as typed.
TEST_F(DispatchTest, TypedPackNumberIsCutForTheLookupOnly) {
    const std::string pack(25, 'K');
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,0,\n" + pack + ",MAT1,B1,G1,5,\n");
    DockPerson person;
    person.Tap(IDC_PACK_NO).Type(pack + "EXTRA").Press(VK_RETURN).Look([pack] {
        EXPECT_EQ(DockFieldText(IDC_PACK_NO), pack + "EXTRA");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), pack + ", \r\n");
}

// Naming a requirement in the combo boxes and pressing Enter in Location
// shows the counts of that requirement.
TEST_F(DispatchTest, EnterInLocationCountsTheTypedRequirement) {
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,100,\n,MAT2,B2,G2,100,\n"
                                "P1,MAT1,B1,G1,10,\nP2,MAT2,B2,G2,20,\nP3,MAT2,B2,G2,30,\n");
    DeviceFileWrite("data.txt", "P1,A1\r\nP2,A1\r\nP3,C3\r\n");
    DockPerson person;
    person.Tap(IDC_MATERIAL).Type("MAT2").Tap(IDC_BATCH).Type("B2").Tap(IDC_GRADE).Type("G2");
    person.Tap(IDC_LOCATION).Press(VK_RETURN).Look([] {
        ExpectCounters({3, 1, 2, 0, 60, 30, 50, 0}, "for MAT2 at C3");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), IsEmpty());
}

// The booking is read in batches of 25000 lines: a pack on the last line is
// found whether the second batch is empty or holds that one line, and it
// finds its requirement from the first batch.
class DispatchBatchTest : public DispatchTest, public ::testing::WithParamInterface<int> {};

TEST_P(DispatchBatchTest, LastPackOfTheBookingIsFound) {
    const int lines = GetParam();
    std::string book = ",MAT1,B1,G1,0,\n";
    for (int i = 1; i < lines; ++i) book += "P" + std::to_string(i) + ",MAT1,B1,G1,1,\n";
    DeviceFileWrite("book.txt", book);
    const std::string last = "P" + std::to_string(lines - 1);
    DockPerson person;
    person.Scan("P1").Scan(last).Look([] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL), Padded("MAT1", 50));
        EXPECT_EQ(DockFieldText(IDC_MAT_PACKS), "    2");
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept", "accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1, \r\n" + last + ", \r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, DispatchBatchTest, ::testing::Values(25000, 25001));

// --- mended faults ---

// Weights of 0 give an average of 0: Req shows 0 instead of a quotient
// without a finite value.
TEST_F(DispatchTest, ReqShowsZeroWhenTheAverageWeightIsZero) {
    DeviceFileWrite("book.txt", ",MAT1,B1,G1,100,\nZ1,MAT1,B1,G1,0,\n");
    DockPerson person;
    person.Scan("Z1").Look([] { ExpectCounters({1, 1, 1, 0, 0, 0, 0, 100}, "after Z1"); });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAre("accept"));
}

// A location holding a separator would break the data.txt line: refused
// before anything is recorded; the pack can then be loaded elsewhere.
class DispatchLocationTest : public DispatchTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DispatchLocationTest, LocationThatWouldBreakTheLineIsRefused) {
    DeviceFileWrite("book.txt", kBox100);
    DockPerson refused;
    refused.Tap(IDC_LOCATION).Type(GetParam()).Scan("P1").Answer(IDOK).Look([] {
        ExpectCounters({0, 0, 0, 0, 0, 0, 0, 0}, "after the refusal");
    });
    EXPECT_THAT(refused.Run(StartDispatchForm),
                ElementsAre("refuse", "box Location may not hold a comma or a quote"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "");
    DockPerson accepted;
    accepted.Tap(IDC_LOCATION).Type("B7").Scan("P1");
    EXPECT_THAT(accepted.Run(StartDispatchForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P1,B7\r\n");
}

INSTANTIATE_TEST_SUITE_P(Separators, DispatchLocationTest, ::testing::Values("A,", "\"A"));

// data.txt exists but cannot be opened: it is not emptied, and packs are
// refused as not written rather than lost.
TEST_F(DispatchTest, ResultsThatCannotBeOpenedAreKept) {
    DeviceFileWrite("book.txt", kBox100);
    DeviceFileWrite("data.txt", "P2,A1\r\n");
    const OstraFault fault = {kOstraOpOpen, 2, kOstraFaultOnce, 29, 0}; // book.txt, then data.txt
    OstraFaultSet(&fault);
    DockPerson person;
    person.Scan("P1").Answer(IDOK);
    EXPECT_THAT(person.Run(StartDispatchForm),
                ElementsAre("refuse", "box data.txt could not be written. Pack not loaded"));
    EXPECT_TRUE(OstraFaultStruck());
    EXPECT_EQ(DeviceFileRead("data.txt"), "P2,A1\r\n");
}

// data.txt cannot take the line: the pack is not loaded, the counters stay
// as they were, and the same pack is accepted once the disk takes it again.
struct WriteFault {
    const char* name;
    OstraFault fault;
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
    *out << fault.name;
}

class DispatchWriteFaultTest : public DispatchTest,
                               public ::testing::WithParamInterface<WriteFault> {};

TEST_P(DispatchWriteFaultTest, PackIsNotLoadedWhenItsLineCannotBeWritten) {
    DeviceFileWrite("book.txt", kBox100);
    DeviceFileWrite("data.txt", "P2,A1\r\n");
    const OstraFault fault = GetParam().fault;
    const Counters before = {1, 1, 0, 0, 40, 40, 0, 0};
    DockPerson person;
    person.Look([before, fault] {
        ExpectCounters(before, "after opening");
        OstraFaultSet(&fault);
    });
    person.Scan("P1").Answer(IDOK).Look([before] {
        ExpectCounters(before, "after the failed write");
        OstraFaultSet(nullptr);
    });
    person.Scan("P1").Look([] { EXPECT_EQ(DockFieldText(IDC_TOTAL_PACKS), "    2"); });
    EXPECT_THAT(
        person.Run(StartDispatchForm),
        ElementsAre("refuse", "box data.txt could not be written. Pack not loaded", "accept"));
    EXPECT_EQ(DeviceFileRead("data.txt"), "P2,A1\r\nP1,A1\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DispatchWriteFaultTest,
    ::testing::Values(WriteFault{"DiskFull", {kOstraOpWrite, 1, kOstraFaultAlways, 112, 0}},
                      WriteFault{"ShortWrite", {kOstraOpWrite, 1, kOstraFaultShort, 112, 3}},
                      WriteFault{"SyncFails", {kOstraOpSync, 1, kOstraFaultOnce, 29, 0}}),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return info.param.name; });

} // namespace
