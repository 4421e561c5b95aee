// Scenario tests of Loading Report: whole forms driven through the headless
// display as an operator would, with LR.TXT (and LR.PRV) in the program's
// directory, checking the screen, the notices and questions, the accept
// signals, and the bytes of LR.TXT after each change.
#include "device_files.h"
#include "dock_person.h"

#include "modes/loading_report.h"
#include "resources/resource.h"
#include "testhooks.h"
#include "windows.h"
#include "forms/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char kAsk[] = "box This pack in not in loading plan.Update Anyway?";
const char kMismatch[] = "box Pack Mismatch. Please do not load this pack";
const char kWriteFailed[] = "box LR.TXT could not be written. Pack not loaded";

const std::string kPlanned = "01/02/2026,DC1,M1,B1,G1,PK1,N,Steel Coil,Batch One,Prime,ACME\r\n"
                             "01/02/2026,DC1,M1,B1,G1,PK2,N,Steel Coil,Batch Two,Second,ACME\r\n";
// Header whose Status cell allows packs outside the plan, and one that does not.
const std::string kOpenHeader = "TRUCK7,,,,,,Y,,,,\r\n";
const std::string kClosedHeader = "TRUCK7,,,,,,N,,,,\r\n";

std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

void ExpectCounts(const char* total, const char* scanned) {
    EXPECT_EQ(DockFieldText(IDC_REPORT_PACKS), total);
    EXPECT_EQ(DockFieldText(IDC_SCANNED_PACKS), scanned);
}

// The report as written with one planned pack's status byte turned to Y.
std::string Loaded(std::string report, const std::string& pack) {
    size_t at = report.find("," + pack + ",N,");
    report[at + pack.size() + 2] = 'Y';
    return report;
}

class ReportTest : public ::testing::Test {
  protected:
    // The fault tests count the mode's own file operations: no journal lines.
    static void SetUpTestSuite() {
        DockDeviceOpen();
        JournalSetEnabled(false);
    }
    static void TearDownTestSuite() { DockDeviceClose(); }
    void SetUp() override { DeviceFilesRemove({"LR.TXT", "LR.PRV"}); }
    void TearDown() override { OstraFaultSet(nullptr); }
};

TEST_F(ReportTest, MissingReportIsToldAndTheFormDoesNotRun) {
    DockPerson person;
    person.Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("box Missing lr.txt"));
}

// Another process holds LR.TXT without sharing: the platform's sharing
// violation gives the notice that names the other application.
TEST_F(ReportTest, ReportHeldByAnotherProcessIsTold) {
    DeviceFileWrite("LR.TXT", kOpenHeader + kPlanned);
    DeviceLock lock = DeviceLockHold(OSTRA_LOCK_HOLDER, "LR.TXT");
    DockPerson person;
    person.Answer(IDOK);
    std::vector<std::string> outcomes = person.Run(StartLoadingReportForm);
    DeviceLockRelease(&lock);
    EXPECT_THAT(outcomes, ElementsAre("box Lr.txt is being used by other application. Please "
                                      "close the file and run this option again"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kOpenHeader + kPlanned);
}

// The report lock as a plain POSIX host tries it, without waiting: flock or
// an fcntl write lock over the whole of report.lock (docs/files.md). true
// when the try got it (and let go at once).
bool HostGetsReportLock(const char* kind) {
    std::string path = DevicePath("report.lock");
    std::string command =
        std::string("python3 -c \"import fcntl,os,sys; fd=os.open(sys.argv[2],os.O_RDWR|os.O_CREAT);"
                    " (fcntl.flock if sys.argv[1]=='flock' else fcntl.lockf)"
                    "(fd, fcntl.LOCK_EX|fcntl.LOCK_NB)\" ") +
        kind + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// While the form is open the program holds report.lock against both kinds of
// a host's try; once it has closed, a host gets it.
TEST_F(ReportTest, ReportLockIsHeldWhileTheFormIsOpenAndFreeAfter) {
    DeviceFileWrite("LR.TXT", kOpenHeader + kPlanned);
    EXPECT_TRUE(HostGetsReportLock("flock")) << "free before the form opens";
    DockPerson person;
    person.Look([] {
        EXPECT_FALSE(HostGetsReportLock("flock"));
        EXPECT_FALSE(HostGetsReportLock("fcntl"));
    });
    person.Scan("PK1").Look([] { EXPECT_FALSE(HostGetsReportLock("flock")); });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept"));
    EXPECT_TRUE(HostGetsReportLock("flock"));
    EXPECT_TRUE(HostGetsReportLock("fcntl"));
}

// A host that holds the lock (replacing the report) keeps the form from
// opening: a clear notice, LR.TXT not read or written. Once it lets go the
// form opens as usual.
TEST_F(ReportTest, FormDoesNotOpenWhileAHostHoldsTheReportLock) {
    DeviceFileWrite("LR.TXT", kOpenHeader + kPlanned);
    DeviceLock host = DeviceLockHold(OSTRA_POSIX_HOST, "report.lock");
    DockPerson person;
    person.Answer(IDOK);
    std::vector<std::string> outcomes = person.Run(StartLoadingReportForm);
    DeviceLockRelease(&host);
    EXPECT_THAT(outcomes, ElementsAre("box Loading Report is being updated by the host. Try "
                                      "again in a moment."));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kOpenHeader + kPlanned);
    DockPerson again;
    again.Scan("PK1");
    EXPECT_THAT(again.Run(StartLoadingReportForm), ElementsAre("accept"));
}

// A folder named report.lock: the lock cannot be held, the reason is told,
// and the form does not open.
TEST_F(ReportTest, ReportLockThatCannotBeHeldKeepsTheFormClosed) {
    DeviceFileWrite("LR.TXT", kOpenHeader + kPlanned);
    std::remove(DevicePath("report.lock").c_str());
    ASSERT_EQ(mkdir(DevicePath("report.lock").c_str(), 0755), 0);
    DockPerson person;
    person.Answer(IDOK);
    std::vector<std::string> outcomes = person.Run(StartLoadingReportForm);
    rmdir(DevicePath("report.lock").c_str());
    EXPECT_THAT(outcomes,
                ElementsAre("box Loading Report cannot lock report.lock: access denied."));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kOpenHeader + kPlanned);
}

TEST_F(ReportTest, HeaderOnlyReportCountsNothing) {
    DeviceFileWrite("LR.TXT", kClosedHeader);
    DockPerson person;
    person.Look([] {
        ExpectCounts("0", "0");
        EXPECT_EQ(DockFieldText(IDC_VEHICLE), "TRUCK7    ");
    });
    person.Scan("PK1").Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("refuse", kMismatch));
}

// An empty or all-blank pack text is no pack: Enter on the empty Pack No, an
// empty scan and a blank one ask nothing (an open plan would ask to add it),
// signal nothing and add no line.
TEST_F(ReportTest, EmptyPackTextIsIgnored) {
    DeviceFileWrite("LR.TXT", kOpenHeader + kPlanned);
    DockPerson person;
    person.Tap(IDC_REPORT_PACK_NO).Press(VK_RETURN).Scan("").Scan("     ");
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre());
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kOpenHeader + kPlanned);
}

// A planned pack: only its status byte changes, the line keeps its length.
TEST_F(ReportTest, PlannedPackIsMarkedInPlace) {
    const std::string report = kClosedHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Look([] { ExpectCounts("2", "0"); });
    person.Scan("PK2").Look([] {
        ExpectCounts("2", "1");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), Padded("PK2", 25));
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Steel Coil", 50));
        EXPECT_EQ(DockFieldText(IDC_BATCH_NAME), Padded("Batch Two", 50));
        EXPECT_EQ(DockFieldText(IDC_GRADE_NAME), Padded("Second", 50));
    });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(report, "PK2"));
}

// A report longer than the lines the mode reads in one batch: packs on the
// first line, on both sides of a batch's end and on the last line are each
// marked on their own line, and show the names of that line as the load
// would have cut them (quotes and CR dropped, a NUL ending the text, a long
// cell cut to its field); duplicates and LR.PRV find their lines too.
TEST_F(ReportTest, PacksAcrossReadBatchesAreMarkedAndNamedFromTheirOwnLines) {
    std::string report = kClosedHeader;
    const int lines = 25003;
    for (int i = 1; i < lines; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "01/02/2026,DC1,M1,B1,G1,PK%d,N,Mat %d,Batch %d,G%d,ACME\r\n",
                      i, i, i, i);
        report += line;
    }
    report += std::string("01/02/2026,DC1,M1,B1,G1,PKLAST,N,\"Quoted\" \rname,Cut") +
              std::string(1, '\0') + "after," + std::string(60, 'x') + ",ACME\r\n";
    DeviceFileWrite("LR.TXT", report);
    // LR.PRV longer than a batch too, its one loaded line last.
    std::string previous;
    for (int i = 0; i < 10000; ++i) previous += "01/02/2026,DC1,M1,B1,G1,PK" + std::to_string(i) + ",N,,,,\r\n";
    DeviceFileWrite("LR.PRV", previous + "01/02/2026,DC1,M1,B1,G1,PK20000,Y,,,,\r\n");
    struct Seen {
        std::string pack, material, batch, grade;
    };
    std::vector<Seen> seen;
    auto look = [&seen] {
        seen.push_back({DockFieldText(IDC_REPORT_PACK_NO), DockFieldText(IDC_MATERIAL_NAME),
                        DockFieldText(IDC_BATCH_NAME), DockFieldText(IDC_GRADE_NAME)});
    };
    DockPerson person;
    person.Look([] { ExpectCounts("25004", "1"); }); // LR.PRV's line counts too
    for (const char* pack : {"PK1", "PK9999", "PK10000", "PK10001", "PK25002", "PKLAST"})
        person.Scan(pack).Look(look);
    person.Scan("PK20000").Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("accept", "accept", "accept", "accept", "accept", "accept",
                            "refuse", "box Duplicate Pack"));
    std::string expected = Loaded(report, "PK20000");
    for (const char* pack : {"PK1", "PK9999", "PK10000", "PK10001", "PK25002", "PKLAST"})
        expected = Loaded(expected, pack);
    EXPECT_EQ(DeviceFileRead("LR.TXT"), expected);
    ASSERT_EQ(seen.size(), 6u);
    const int numbers[] = {1, 9999, 10000, 10001, 25002};
    for (int i = 0; i < 5; ++i) {
        std::string n = std::to_string(numbers[i]);
        EXPECT_EQ(seen[i].pack, Padded("PK" + n, 25));
        EXPECT_EQ(seen[i].material, Padded("Mat " + n, 50));
        EXPECT_EQ(seen[i].batch, Padded("Batch " + n, 50));
        EXPECT_EQ(seen[i].grade, Padded("G" + n, 50));
    }
    EXPECT_EQ(seen[5].material, Padded("Quoted name", 50));
    EXPECT_EQ(seen[5].batch, Padded("Cut", 50));
    EXPECT_EQ(seen[5].grade, std::string(50, 'x'));
}

// Enter in the read-only Pack No field checks the shown pack again.
// A pack cell holding a NUL byte: the load ends the pack number there, and so
// does the check that the line still holds the pack before its mark. The
// pack is marked, also after reopening the form (the NUL and what follows it
// stay in the file as they were).
TEST_F(ReportTest, PackCellWithANulByteIsMarked) {
    const std::string planned = std::string("01/02/2026,DC1,M1,B1,G1,PK7") + '\0' +
                                "junk,N,Steel Coil,Batch One,Prime,ACME\r\n";
    DeviceFileWrite("LR.TXT", kClosedHeader + planned);
    DockPerson person;
    person.Scan("PK7").Look([] { ExpectCounts("1", "1"); });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept"));
    std::string marked = planned;
    marked[marked.find(",N,") + 1] = 'Y';
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kClosedHeader + marked);
    DockPerson again;
    again.Scan("PK7");
    again.Answer(IDOK);
    EXPECT_THAT(again.Run(StartLoadingReportForm), ElementsAre("refuse", "box Duplicate Pack"));
}

// The header's cells as the form shows and reads them: the vehicle cut to
// its 10 characters or blank-filled, a cell's text ended by a NUL, an empty
// or absent status (or one after a NUL) closing the plan, a status of more
// than one character read by its first.
struct HeaderCase {
    const char* name;
    std::string header;
    const char* vehicle;
    bool open;
};

class ReportHeaderTest : public ReportTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ReportHeaderTest, HeaderNamesTheVehicleAndOpensOrClosesThePlan) {
    const HeaderCase c = GetParam();
    const std::string report = c.header + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Look([c] {
        EXPECT_EQ(DockFieldText(IDC_VEHICLE), c.vehicle);
        ExpectCounts("2", "0");
    });
    person.Scan("EXTRA9").Answer(c.open ? IDYES : IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                c.open ? ElementsAre(kAsk, "accept") : ElementsAre("refuse", kMismatch));
    EXPECT_EQ(DeviceFileRead("LR.TXT"),
              c.open ? report + " , , , , ,EXTRA9,Y, , , , \r\n" : report);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ReportHeaderTest,
    ::testing::Values(
        HeaderCase{"LongVehicleIsCut", "TRUCK-0123456789,,,,,,Y,,,,\r\n", "TRUCK-0123", true},
        HeaderCase{"VehicleEndsAtANul", std::string("TR") + '\0' + "UCK,,,,,,YES\r\n",
                   "TR        ", true},
        HeaderCase{"StatusAfterANul", std::string("TRUCK7,,,,,,") + '\0' + "Y,,,,\r\n",
                   "TRUCK7    ", false},
        HeaderCase{"AbsentStatus", "TRUCK7,,,\r\n", "TRUCK7    ", false},
        HeaderCase{"EmptyHeader", "\r\n", "          ", false},
        HeaderCase{"QuotedVehicle", "\"TRUCK\"7,,,,,,Y\r\n", "TRUCK7    ", true}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// Pack lines whose cells are not as a plan writes them: a pack cell longer
// than its 25 characters (found by its first 25), empty and absent cells, a
// NUL in the status cell, and a line of more than 2047 characters, which is
// read as two lines (the second a pack line of its own): each line keeps
// its number, so that a scan marks the pack's own status byte.
TEST_F(ReportTest, PackLinesAreReadByTheirCellsAsTheyStand) {
    const std::string longPack(25, 'L');
    const std::string lines[] = {
        "d,r,m,b,g," + longPack + "TAIL,N,Long,B,G,C\r\n", // 1
        "d,r,m,b,g,PKABSENT\r\n",                          // 2: no status
        "d,r,m,b,g,PKEMPTY,,M,B,G,C\r\n",                  // 3
        std::string("d,r,m,b,g,PKNUL,Y") + '\0' + "x,M,B,G,C\r\n", // 4: loaded
        std::string("d,r,m,b,g,PKNULFIRST,") + '\0' + "N,M,B,G,C\r\n", // 5
        ",,,,,,N,Blank,B,G,C\r\n",                         // 6: a blank pack
        // 7 and 8: the first 2047 characters, then the rest as a line.
        std::string(2047, 'x') + ",r,m,b,g,PKPIECE,N,Piece,B,G,C\r\n",
        "d,r,m,b,g,PKAFTER,N,After,B,G,C\r\n", // 9
    };
    std::string report = kClosedHeader;
    for (const std::string& line : lines) report += line;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    // Eight lines read as nine pack lines; PKNUL's status is Y.
    person.Look([] { ExpectCounts("9", "1"); });
    person.Scan(longPack + "OTHER").Look([&] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Long", 50));
    });
    person.Scan("PKPIECE").Look([] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Piece", 50));
    });
    person.Scan("PKAFTER").Look([] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("After", 50));
        ExpectCounts("9", "4");
    });
    for (const char* pack : {"PKABSENT", "PKEMPTY", "PKNUL", "PKNULFIRST"})
        person.Scan(pack).Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("accept", "accept", "accept", "refuse", "box Duplicate Pack",
                            "refuse", "box Duplicate Pack", "refuse", "box Duplicate Pack",
                            "refuse", "box Duplicate Pack"));
    std::string expected = report;
    for (const std::string& pack : {longPack + "TAIL", std::string("PKPIECE"),
                                   std::string("PKAFTER")}) {
        size_t at = expected.find("," + pack + ",N,");
        ASSERT_NE(at, std::string::npos) << pack;
        expected[at + pack.size() + 2] = 'Y';
    }
    EXPECT_EQ(DeviceFileRead("LR.TXT"), expected);
}

// The last line that can be numbered (99999) keeps its number: its pack is
// marked on its own line.
TEST_F(ReportTest, PackOnTheLastNumberedLineIsMarked) {
    std::string report = kClosedHeader;
    for (int i = 1; i <= 99999; ++i) report += "d,r,m,b,g,PK" + std::to_string(i) + ",N,M,B,G,C\r\n";
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Scan("PK99999").Scan("PK99998").Scan("PK10000");
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept", "accept", "accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"),
              Loaded(Loaded(Loaded(report, "PK99999"), "PK99998"), "PK10000"));
}

TEST_F(ReportTest, EnterInPackNoChecksTheShownPackAgain) {
    DeviceFileWrite("LR.TXT", kClosedHeader + kPlanned);
    DockPerson person;
    person.Scan("PK1").Tap(IDC_REPORT_PACK_NO).Press(VK_RETURN).Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("accept", "refuse", "box Duplicate Pack"));
}

// Statuses other than N: counted in Total Packs (Scanned only for Y) and
// refused as duplicates.
struct StatusCase {
    const char* name;
    const char* status;
    const char* scanned;
};

class ReportStatusTest : public ReportTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ReportStatusTest, PackNotWaitingIsADuplicate) {
    const std::string report = kOpenHeader + "d,r,m,b,g,PK7," + GetParam().status + ",M,B,G,C\r\n";
    DeviceFileWrite("LR.TXT", report);
    const char* scanned = GetParam().scanned;
    DockPerson person;
    person.Look([scanned] { ExpectCounts("1", scanned); }).Scan("PK7").Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("refuse", "box Duplicate Pack"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ReportStatusTest,
    ::testing::Values(StatusCase{"Loaded", "Y", "1"}, StatusCase{"Empty", "", "0"},
                      StatusCase{"Other", "X", "0"}, StatusCase{"LowerCase", "n", "0"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// The same pack on two lines: both count, the first line alone is rewritten.
TEST_F(ReportTest, PackOnTwoLinesRewritesTheFirst) {
    const std::string report =
        kClosedHeader + "a,r,m,b,g,PK5,N,M1,B,G,C\r\n" + "b,r,m,b,g,PK5,N,M2,B,G,C\r\n";
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Look([] { ExpectCounts("2", "0"); }).Scan("PK5").Look([] {
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("M1", 50));
    });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"),
              kClosedHeader + "a,r,m,b,g,PK5,Y,M1,B,G,C\r\n" + "b,r,m,b,g,PK5,N,M2,B,G,C\r\n");
}

TEST_F(ReportTest, PackOutsideAClosedPlanIsRefused) {
    DeviceFileWrite("LR.TXT", kClosedHeader + kPlanned);
    DockPerson person;
    person.Scan("PK1").Scan("EXTRA9").Answer(IDOK).Look([] {
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), " ");
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Steel Coil", 50));
        ExpectCounts("2", "1");
    });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept", "refuse", kMismatch));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(kClosedHeader + kPlanned, "PK1"));
}

// Yes adds the pack as a loaded line; No and Cancel blank Pack No and give
// the refuse signal (the pack is not loaded), and change nothing else.
TEST_F(ReportTest, YesAddsThePackOutsideThePlan) {
    const std::string report = kOpenHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Scan("PK1").Scan("EXTRA9").Answer(IDYES).Look([] {
        ExpectCounts("3", "2");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), Padded("EXTRA9", 25));
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Steel Coil", 50));
    });
    person.Scan("EXTRA9").Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("accept", kAsk, "accept", "refuse", "box Duplicate Pack"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(report, "PK1") + " , , , , ,EXTRA9,Y, , , , \r\n");

    DockPerson again;
    again.Look([] { ExpectCounts("3", "2"); }).Scan("EXTRA9").Answer(IDOK);
    EXPECT_THAT(again.Run(StartLoadingReportForm), ElementsAre("refuse", "box Duplicate Pack"));
}

class ReportDeclineTest : public ReportTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReportDeclineTest, AnswerOtherThanYesChangesNothing) {
    const std::string report = kOpenHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Scan("PK1").Scan("EXTRA9").Answer(GetParam()).Look([] {
        ExpectCounts("2", "1");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), " ");
        EXPECT_EQ(DockFieldText(IDC_MATERIAL_NAME), Padded("Steel Coil", 50));
    });
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept", kAsk, "refuse"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(report, "PK1"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ReportDeclineTest, ::testing::Values(IDNO, IDCANCEL));

// Lines are numbered 0 to 99999: a report of 100000 lines opens, but a pack
// added to it would have a line that no LineNo can name. One line fewer
// leaves room for exactly one addition.
TEST_F(ReportTest, AdditionIsRefusedWhenItsLineCannotBeNumbered) {
    struct Case {
        int packLines;
        bool added;
    };
    for (const Case& c : {Case{99998, true}, Case{99999, false}}) {
        SCOPED_TRACE(c.packLines);
        std::string report = kOpenHeader;
        for (int i = 0; i < c.packLines; ++i)
            report += "d,r,m,b,g,PK" + std::to_string(i) + ",N,M,B,G,C\r\n";
        DeviceFileWrite("LR.TXT", report);
        DockPerson person;
        person.Scan("EXTRA9");
        if (c.added) person.Answer(IDYES).Scan("EXTRA9");
        person.Answer(IDOK).Look([&] {
            ExpectCounts(std::to_string(c.packLines + (c.added ? 1 : 0)).c_str(),
                         c.added ? "1" : "0");
        });
        std::vector<std::string> outcomes = person.Run(StartLoadingReportForm);
        if (c.added) {
            EXPECT_THAT(outcomes, ElementsAre(kAsk, "accept", "refuse", "box Duplicate Pack"));
            EXPECT_EQ(DeviceFileRead("LR.TXT"), report + " , , , , ,EXTRA9,Y, , , , \r\n");
        } else {
            EXPECT_THAT(outcomes, ElementsAre("refuse",
                                              "box LR.TXT has more lines than can be numbered. "
                                              "Pack not loaded"));
            EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
        }
    }
}

// A scan that comes while a notice or the question of an earlier scan (or of
// Enter in Pack No) is open is not handled: the refuse signal and nothing
// else. Handled inside the open box, it would ask a second question and add
// the pack twice, or mark a pack loaded behind a notice about another.
TEST_F(ReportTest, ScanBehindAnOpenBoxIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::string header;
        std::function<void(DockPerson&)> lead; // ends with the box open
        const char* behind;
        int answer;
        std::vector<std::string> outcomes;
        std::string added; // the line LR.TXT gains besides PK1 loaded
        bool pk1Loaded;
    };
    const std::string extraLine = " , , , , ,EXTRA9,Y, , , , \r\n";
    const Case cases[] = {
        {"same pack behind the question",
         kOpenHeader,
         [](DockPerson& p) { p.Scan("EXTRA9"); },
         "EXTRA9",
         IDYES,
         {kAsk, "refuse", "accept"},
         extraLine,
         false},
        {"planned pack behind the question",
         kOpenHeader,
         [](DockPerson& p) { p.Scan("EXTRA9"); },
         "PK1",
         IDYES,
         {kAsk, "refuse", "accept"},
         extraLine,
         false},
        {"pack behind a duplicate",
         kOpenHeader,
         [](DockPerson& p) { p.Scan("PK1").Scan("PK1"); },
         "PK2",
         IDOK,
         {"accept", "refuse", "box Duplicate Pack", "refuse"},
         "",
         true},
        {"pack behind a mismatch",
         kClosedHeader,
         [](DockPerson& p) { p.Scan("EXTRA9"); },
         "PK1",
         IDOK,
         {"refuse", kMismatch, "refuse"},
         "",
         false},
        {"pack behind Enter in Pack No",
         kOpenHeader,
         [](DockPerson& p) { p.Scan("PK1").Tap(IDC_REPORT_PACK_NO).Press(VK_RETURN); },
         "PK2",
         IDOK,
         {"accept", "refuse", "box Duplicate Pack", "refuse"},
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = c.header + kPlanned;
        DeviceFileWrite("LR.TXT", report);
        DockPerson person;
        c.lead(person);
        person.ScanBehindTheBox(c.behind);
        person.Answer(c.answer);
        EXPECT_EQ(person.Run(StartLoadingReportForm), c.outcomes);
        EXPECT_EQ(DeviceFileRead("LR.TXT"),
                  (c.pk1Loaded ? Loaded(report, "PK1") : report) + c.added);
    }
}

// The report's last line without its line end: the added line still starts
// on a line of its own, and is numbered after it.
TEST_F(ReportTest, PackAddedAfterALastLineWithoutLineEnd) {
    DeviceFileWrite("LR.TXT", kOpenHeader + "d,r,m,b,g,PK1,N,M,B,G,C");
    DockPerson person;
    person.Scan("NEW1").Answer(IDYES).Scan("PK1");
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre(kAsk, "accept", "accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"),
              kOpenHeader + "d,r,m,b,g,PK1,Y,M,B,G,C\r\n , , , , ,NEW1,Y, , , , \r\n");
}

// A scanned number longer than 25 is cut for the lookup and the added line.
TEST_F(ReportTest, OverLongPackNumberIsCutTo25) {
    const std::string pack(25, 'Q');
    DeviceFileWrite("LR.TXT", kOpenHeader + "d,r,m,b,g," + pack + ",N,M,B,G,C\r\n");
    DockPerson person;
    person.Scan(pack + "TAIL").Scan(std::string(24, 'Q') + "RTAIL").Answer(IDYES);
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept", kAsk, "accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), kOpenHeader + "d,r,m,b,g," + pack + ",Y,M,B,G,C\r\n" +
                                            " , , , , ," + std::string(24, 'Q') +
                                            "R,Y, , , , \r\n");
}

// LR.PRV: every "Y" line counts in Total Packs and Scanned, planned or not;
// planned packs become Y in LR.TXT; the file is deleted either way.
struct PreviousCase {
    const char* name;
    std::string previous;
    const char* total;
    const char* scanned;
    std::string report;
};

class ReportPreviousTest : public ReportTest, public ::testing::WithParamInterface<PreviousCase> {};

TEST_P(ReportPreviousTest, PreviousReportIsCarriedOnceAndDeleted) {
    DeviceFileWrite("LR.TXT", kClosedHeader + kPlanned);
    DeviceFileWrite("LR.PRV", GetParam().previous);
    const PreviousCase c = GetParam();
    DockPerson person;
    person.Look([c] { ExpectCounts(c.total, c.scanned); });
    EXPECT_THAT(person.Run(StartLoadingReportForm), IsEmpty());
    EXPECT_EQ(DeviceFileRead("LR.TXT"), c.report);
    EXPECT_FALSE(DeviceFileRead("LR.PRV"));
}

INSTANTIATE_TEST_SUITE_P(
    Previous, ReportPreviousTest,
    ::testing::Values(PreviousCase{"ThreeLoadedTwoPlanned",
                                   "x,x,x,x,x,PK2,Y,x,x,x,x\r\nx,x,x,x,x,GONE,Y,x,x,x,x\r\n"
                                   "x,x,x,x,x,PK3,N,x,x,x,x\r\nx,x,x,x,x,PK1,Y,x,x,x,x\r\n",
                                   "5", "3",
                                   Loaded(Loaded(kClosedHeader + kPlanned, "PK1"), "PK2")},
                      PreviousCase{"NoneLoaded", "x,x,x,x,x,PK2,N,x,x,x,x\r\n", "2", "0",
                                   kClosedHeader + kPlanned},
                      PreviousCase{"Empty", "", "2", "0", kClosedHeader + kPlanned},
                      // PK1 and 22 blanks, cut at 25; a status read by its first character.
                      PreviousCase{"LongPackCut",
                                   "x,x,x,x,x,PK1" + std::string(22, ' ') + "TAIL,YES\r\n",
                                   "3", "1", Loaded(kClosedHeader + kPlanned, "PK1")},
                      PreviousCase{"AbsentOrEmptyStatus",
                                   "x,x,x,x,x,PK1\r\nx,x,x,x,x,PK2,\r\n\r\n", "2", "0",
                                   kClosedHeader + kPlanned},
                      PreviousCase{"NulEndsTheCells",
                                   std::string("x,x,x,x,x,PK2") + '\0' + "junk,Y" + '\0' +
                                       ",x\r\nx,x,x,x,x,PK1," + '\0' + "Y\r\n",
                                   "3", "1", Loaded(kClosedHeader + kPlanned, "PK2")}),
    [](const ::testing::TestParamInfo<PreviousCase>& info) { return info.param.name; });

// A report that is there but does not open is named with the reason.
TEST_F(ReportTest, ReportThatDoesNotOpenIsNamedWithTheReason) {
    mkdir(DevicePath("LR.TXT").c_str(), 0755);
    DockPerson person;
    person.Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("box LR.TXT cannot be opened: access denied"));
    DeviceFilesRemove({"LR.TXT"});
}

// A host that delivers lr.txt and lr.prv in small letters: the report is
// read and marked, the previous report carried into it and deleted, and no
// file in the program's spelling appears.
TEST_F(ReportTest, FilesDeliveredInOtherLetterCaseAreUsed) {
    DeviceFilesRemove({"lr.txt", "lr.prv"});
    const std::string report = kClosedHeader + kPlanned;
    DeviceFileWrite("lr.txt", report);
    DeviceFileWrite("lr.prv", "x,x,x,x,x,PK2,Y,x,x,x,x\r\n");
    DockPerson person;
    person.Look([] { ExpectCounts("3", "1"); }).Scan("PK1");
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("accept"));
    EXPECT_EQ(DeviceFileRead("lr.txt"), Loaded(Loaded(report, "PK1"), "PK2"));
    EXPECT_FALSE(DeviceFileRead("lr.prv")) << "carried and deleted";
    EXPECT_FALSE(DeviceFileRead("LR.TXT"));
    EXPECT_FALSE(DeviceFileRead("LR.PRV"));
    DeviceFilesRemove({"lr.txt"});
}

// A planned pack whose status cell is empty has no byte to rewrite: LR.PRV
// still marks it loaded for this opening and is deleted.
TEST_F(ReportTest, PreviousReportMarksAPackWithAnEmptyStatus) {
    const std::string report = kClosedHeader + "d,r,m,b,g,PK9,,M,B,G,C\r\n";
    DeviceFileWrite("LR.TXT", report);
    DeviceFileWrite("LR.PRV", "x,x,x,x,x,PK9,Y,x,x,x,x\r\n");
    DockPerson person;
    person.Look([] { ExpectCounts("2", "1"); }).Scan("PK9").Answer(IDOK);
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("refuse", "box Duplicate Pack"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
    EXPECT_FALSE(DeviceFileRead("LR.PRV"));
}

// --- mended faults ---

struct WriteFault {
    const char* name;
    OstraFault fault;
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
    *out << fault.name;
}

// Faults of a one-byte rewrite; an append is also tried with a short write
// and a failing sync, after which the text file layer leaves the file as it was.
const WriteFault kRewriteFaults[] = {
    {"DiskFull", {kOstraOpWrite, 1, kOstraFaultAlways, 112, 0}},
    {"WriteFault", {kOstraOpWrite, 1, kOstraFaultOnce, 29, 0}},
};
const WriteFault kAppendFaults[] = {
    {"DiskFull", {kOstraOpWrite, 1, kOstraFaultAlways, 112, 0}},
    {"WriteFault", {kOstraOpWrite, 1, kOstraFaultOnce, 29, 0}},
    {"ShortWrite", {kOstraOpWrite, 1, kOstraFaultShort, 112, 4}},
    {"SyncFails", {kOstraOpSync, 1, kOstraFaultOnce, 29, 0}},
};

std::string FaultName(const ::testing::TestParamInfo<WriteFault>& info) {
    return info.param.name;
}

class ReportRewriteFaultTest : public ReportTest,
                               public ::testing::WithParamInterface<WriteFault> {};
class ReportAppendFaultTest : public ReportTest,
                              public ::testing::WithParamInterface<WriteFault> {};

// The status byte cannot be rewritten: not accepted, nothing counted, and
// the pack is accepted when scanned again once the disk takes it.
TEST_P(ReportRewriteFaultTest, PlannedPackIsNotLoadedWhenItsStatusCannotBeWritten) {
    const std::string report = kClosedHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    const OstraFault fault = GetParam().fault;
    DockPerson person;
    person.Look([fault] { OstraFaultSet(&fault); }).Scan("PK1").Answer(IDOK).Look([report] {
        OstraFaultSet(nullptr);
        ExpectCounts("2", "0");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), "");
        EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
    });
    person.Scan("PK1");
    EXPECT_THAT(person.Run(StartLoadingReportForm), ElementsAre("refuse", kWriteFailed, "accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(report, "PK1"));
}

// The added line cannot be appended: not added, nothing counted, and the
// pack can be added when scanned again.
TEST_P(ReportAppendFaultTest, PackOutsideThePlanIsNotAddedWhenItsLineCannotBeWritten) {
    const std::string report = kOpenHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    const OstraFault fault = GetParam().fault;
    DockPerson person;
    person.Scan("EXTRA9").Look([fault] { OstraFaultSet(&fault); }).Answer(IDYES).Answer(IDOK);
    person.Look([report] {
        OstraFaultSet(nullptr);
        ExpectCounts("2", "0");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), " ");
        EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
    });
    person.Scan("EXTRA9").Answer(IDYES).Look([] { ExpectCounts("3", "1"); });
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre(kAsk, "refuse", kWriteFailed, kAsk, "accept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), report + " , , , , ,EXTRA9,Y, , , , \r\n");
}

// A planned pack of LR.PRV cannot be marked in LR.TXT: LR.PRV is kept, so
// that the next opening carries it over.
TEST_P(ReportRewriteFaultTest, PreviousReportIsKeptWhenItCannotBeCarried) {
    const std::string report = kClosedHeader + kPlanned;
    const std::string previous = "x,x,x,x,x,PK2,Y,x,x,x,x\r\n";
    DeviceFileWrite("LR.TXT", report);
    DeviceFileWrite("LR.PRV", previous);
    OstraFaultSet(&GetParam().fault);
    DockPerson kept;
    kept.Answer(IDOK).Look([] {
        OstraFaultSet(nullptr);
        ExpectCounts("3", "1");
    });
    EXPECT_THAT(kept.Run(StartLoadingReportForm),
                ElementsAre("box LR.TXT could not be written. LR.PRV is kept"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
    EXPECT_EQ(DeviceFileRead("LR.PRV"), previous);

    DockPerson carried;
    carried.Look([] { ExpectCounts("3", "1"); });
    EXPECT_THAT(carried.Run(StartLoadingReportForm), IsEmpty());
    EXPECT_EQ(DeviceFileRead("LR.TXT"), Loaded(report, "PK2"));
    EXPECT_FALSE(DeviceFileRead("LR.PRV"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ReportRewriteFaultTest, ::testing::ValuesIn(kRewriteFaults),
                         FaultName);
INSTANTIATE_TEST_SUITE_P(Faults, ReportAppendFaultTest, ::testing::ValuesIn(kAppendFaults),
                         FaultName);

// Another program changes LR.TXT while the form is open. The next planned
// pack, and a pack outside the plan, are refused with the notice and the
// refuse signal; neither the report the form loaded nor the new one is
// written.
TEST_F(ReportTest, ReportChangedByAnotherProgramIsNotWritten) {
    const std::string report = kOpenHeader + kPlanned;
    // Another vehicle's report of the same shape: other packs at the same offsets.
    std::string other = report;
    for (size_t at = other.find("PK"); at != std::string::npos; at = other.find("PK", at)) {
        other.replace(at, 2, "QX");
    }
    struct Case {
        const char* what;
        void (*change)(const std::string& other);
        bool addition; // whether a pack outside the plan is tried too
        std::optional<std::string> after;
    } cases[] = {
        {"moved away",
         [](const std::string&) {
             rename(DevicePath("LR.TXT").c_str(), DevicePath("LR.OLD").c_str());
         },
         true, std::nullopt},
        {"replaced by a new report",
         [](const std::string& o) {
             DeviceFileWrite("LR.NEW", o);
             rename(DevicePath("LR.NEW").c_str(), DevicePath("LR.TXT").c_str());
         },
         true, other},
        {"rewritten in place", [](const std::string& o) { DeviceFileWrite("LR.TXT", o); }, false,
         other},
        {"emptied", [](const std::string&) { DeviceFileWrite("LR.TXT", ""); }, false, ""},
    };
    const char kChanged[] =
        "box LR.TXT was changed by another program. Close the form and open it again.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceFilesRemove({"LR.TXT", "LR.OLD"});
        DeviceFileWrite("LR.TXT", report);
        DockPerson person;
        person.Scan("PK1").Look([&] { c.change(other); });
        person.Scan("PK2").Answer(IDOK);
        if (c.addition) person.Scan("EXTRA9").Answer(IDYES).Answer(IDOK);
        person.Look([] { ExpectCounts("2", "1"); });
        std::vector<std::string> outcomes = person.Run(StartLoadingReportForm);
        if (c.addition) {
            EXPECT_THAT(outcomes,
                        ElementsAre("accept", "refuse", kChanged, kAsk, "refuse", kChanged));
        } else {
            EXPECT_THAT(outcomes, ElementsAre("accept", "refuse", kChanged));
        }
        EXPECT_EQ(DeviceFileRead("LR.TXT"), c.after);
        if (!c.after) {
            EXPECT_EQ(DeviceFileRead("LR.OLD"), Loaded(report, "PK1"));
        }
    }
}

// A pack number holding a separator would break the added line: refused
// before the question, and nothing is written.
class ReportSeparatorTest : public ReportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReportSeparatorTest, PackThatWouldBreakTheLineIsNotAdded) {
    const std::string report = kOpenHeader + kPlanned;
    DeviceFileWrite("LR.TXT", report);
    DockPerson person;
    person.Scan(GetParam()).Answer(IDOK).Look([] {
        ExpectCounts("2", "0");
        EXPECT_EQ(DockFieldText(IDC_REPORT_PACK_NO), " ");
    });
    EXPECT_THAT(person.Run(StartLoadingReportForm),
                ElementsAre("refuse", "box Pack No may not hold a comma or a quote"));
    EXPECT_EQ(DeviceFileRead("LR.TXT"), report);
}

INSTANTIATE_TEST_SUITE_P(Separators, ReportSeparatorTest,
                         ::testing::Values("A,B", "A\"B", "A\aB", "A\nB"));

} // namespace
