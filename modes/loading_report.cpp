// Loading Report: the form, its report table and the rules of a scan.
// See loading_report.h for what it promises.
//
// Rules kept here:
//  1. A pack is looked up by its number cut or filled to 25 characters.
//  2. A planned pack still "N" is accepted: its status byte in LR.TXT becomes
//     "Y" in place (the line keeps its length), then the table and the form.
//  3. A planned pack with any other status is refused with "Duplicate Pack".
//  4. A pack outside the plan is refused, or, when the header's status is
//     "Y" and the operator answers Yes, appended to LR.TXT as a loaded line.
//  5. Nothing is recorded in the table or the counts before LR.TXT holds it;
//     a failed write is told, and the pack can be scanned again.
//  6. LR.PRV is deleted only once every loaded pack of it that the report
//     plans is "Y" in LR.TXT and flushed (one flush for all of them); a
//     failed rewrite or flush keeps it for the next opening.
//  7. Every scan that loads nothing ends with the refuse signal, after its
//     notice or the question answered other than Yes.
//  8. A pack is added only while its line can be numbered in five digits.
//  9. LR.TXT is written only while it is the report the form loaded: the
//     file its path names, with the scanned pack still at its line. Else
//     nothing is written and the operator is told to open the form again.
#include "modes/loading_report.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "forms/scanform.h"
#include "modes/dispatch_slots.h"
#include "modes/open_notice.h"
#include "modes/report_lock.h"
#include "resources/resource.h"
#include "table/memtable.h"
#include "textfile/textfile.h"
#include "util/textutil.h"

#include <cstring>

// Report line record, slotted, as the rows of LR.TXT and LR.PRV come (the
// eleven columns) with the LineNo a planned pack keeps:
//   | offset | width | field        |
//   |      0 |    10 | DCDate       |   (the vehicle on the header line)
//   |     11 |    20 | DCRef        |
//   |     32 |    10 | MaterialCode |
//   |     43 |    10 | BatchRef     |
//   |     54 |    10 | GradeCode    |
//   |     65 |    25 | PackNo       |
//   |     91 |     1 | Status       |   (header: "Y" allows packs outside the plan)
//   |     93 |    50 | MaterialName |
//   |    144 |    50 | BatchName    |
//   |    195 |    50 | Grade        |
//   |    246 |    10 | Company      |
//   |    257 |     5 | LineNo       |   the pack's line in LR.TXT, header = 0
//   263 bytes
//
// The report table keeps of each planned pack only what a scan decides on
// (ReportFields), slotted:
//   | offset | width | field  |
//   |      0 |    25 | PackNo |
//   |     26 |     1 | Status |
//   |     28 |     5 | LineNo |   34 bytes
// The names a scan shows are read from the pack's line in LR.TXT, whose cells
// the text file keeps the offsets of.
const FieldDef ReportFields[] = {
    {25, "PackNo", 'C', 0, 1},
    {1, "Status", 'C', 0, 1},
    {5, "LineNo", 'Z', 0, 1},
    {0, nullptr, 0, 0, 0},
};
const KeyDef ReportKeys[] = {{{"PackNo"}}, {{nullptr}}};

ScanForm* loadingReportForm = nullptr;

namespace {

enum {
    kReportVehicle = 0,
    kReportPackNo = 65,
    kReportStatus = 91,
    kReportLineNo = 257,
    kReportRecordSize = 263,
};

enum { kPlannedPackNo = 0, kPlannedStatus = 26, kPlannedLineNo = 28, kPlannedRecordSize = 34 };
enum { kReportBatchLines = 10000 };

enum { kReportTableSlot = 0 };
enum { kReportFile = 0, kPreviousFile = 1 };
enum { kStatusColumn = 6, kCompanyColumn = 10, kLineNoLimit = 100000 }; // lines 0 to 99999

const int kReportWidths[11] = {10, 20, 10, 10, 10, 25, 1, 50, 50, 50, 10};

const char kWriteFailedNotice[] = "LR.TXT could not be written. Pack not loaded";
const char kReportFullNotice[] = "LR.TXT has more lines than can be numbered. Pack not loaded";
const char kChangedNotice[] =
    "LR.TXT was changed by another program. Close the form and open it again.";
enum { kPackNoColumn = 5 };
// The cells whose offsets are kept: PackNo and Status (checked and written
// by a scan) and the three names a scan shows.
const int kKeptColumns[5] = {kPackNoColumn, kStatusColumn, 7, 8, 9};
const int kNameColumns[3] = {7, 8, 9};
const int kNameFields[3] = {IDC_MATERIAL_NAME, IDC_BATCH_NAME, IDC_GRADE_NAME};

MemTable* ReportTable(ScanForm* form) {
    return form->tables[kReportTableSlot];
}

// The first count of the eleven columns (the rest may follow with
// DefineLastReportColumns).
void DefineReportColumns(TextFile* file, int count = 11) {
    PrepareColumns(file);
    for (int i = 0; i < count; ++i) DefineColumn(file, i, 'C', kReportWidths[i], 0);
}

void DefineLastReportColumns(TextFile* file, int from) {
    for (int i = from; i < 11; ++i) DefineColumn(file, i, 'C', kReportWidths[i], 0);
}

void ShowCount(ScanForm* form, int field, int count) {
    char text[16];
    SetFieldText(form, field, IntToText(count, text));
}

// --- loading ---

// The planned pack of packNo (25 characters) as a line record: PackNo,
// Status and LineNo from the table, the rest blank (all blank when the report
// does not plan it). 1 found, -1 not.
int FindPlannedPack(ScanForm* form, const char* packNo, char* record) {
    char planned[kPlannedRecordSize];
    BlankReportRecord(record);
    if (TableFind(ReportTable(form), 1, packNo, planned, form->tableCursor, nullptr) != 1) {
        return -1;
    }
    SlotCopy(record, kReportPackNo, 25, planned + kPlannedPackNo);
    record[kReportStatus] = planned[kPlannedStatus];
    SlotCopy(record, kReportLineNo, 5, planned + kPlannedLineNo);
    return 1;
}

// The table's record of a line record: its PackNo, Status and LineNo.
void PlannedOfLine(const char* record, char* planned) {
    SlotCopy(planned, kPlannedPackNo, 25, record + kReportPackNo);
    planned[kPlannedStatus] = record[kReportStatus];
    planned[kPlannedStatus + 1] = 0;
    SlotCopy(planned, kPlannedLineNo, 5, record + kReportLineNo);
}

// Adds the line record's pack to the table. A pack already there is refused
// by key 1: only its first line is kept.
void AddPlannedPack(ScanForm* form, const char* record) {
    char planned[kPlannedRecordSize];
    PlannedOfLine(record, planned);
    TableAdd(ReportTable(form), planned, form->tableCursor, nullptr);
}

// Rewrites the table's record of the line record's pack with its status.
void UpdatePlannedPack(ScanForm* form, const char* record) {
    char planned[kPlannedRecordSize];
    if (TableFind(ReportTable(form), 1, record + kReportPackNo, planned, form->tableCursor,
                  nullptr) != 1) {
        return;
    }
    planned[kPlannedStatus] = record[kReportStatus];
    TableUpdate(ReportTable(form), planned, form->tableCursor, nullptr);
}

// Shows the names of the pack's line as LR.TXT held them when the scan read
// it (MarkPackLoaded).
void ShowPlannedNames(ScanForm* form, char (*names)[kTextFileCellLimit]) {
    for (int i = 0; i < 3; ++i) {
        char shown[51];
        SetFieldText(form, kNameFields[i], FitWidth(names[i], 50, shown));
    }
}

// The loaded cell (row, column) as a row puts it into a field of width
// characters at field: its text cut to the width, blanks after it, the NUL.
// An absent cell is all blanks. (A cell's length is that of its text, which
// ends at its first NUL.) Inline: with a constant width the blanks are a few
// stores.
inline void CellField(const TextFile* file, int row, int column, int width, char* field) {
    int length = 0;
    const char* text = TextFileCell(file, row, column, &length);
    std::memset(field, ' ', static_cast<size_t>(width));
    field[width] = 0;
    if (length > 0) std::memcpy(field, text, static_cast<size_t>(length < width ? length : width));
}

// The loaded cell as a field of one character: its first, or a blank.
inline char CellByte(const TextFile* file, int row, int column) {
    int length = 0;
    const char* text = TextFileCell(file, row, column, &length);
    return length > 0 ? text[0] : ' ';
}

// The table's record with PackNo and Status blank and LineNo 00000.
void BlankPlannedRecord(char* planned) {
    std::memset(planned, ' ', kPlannedRecordSize);
    planned[kPlannedPackNo + 25] = 0;
    planned[kPlannedStatus + 1] = 0;
    std::memset(planned + kPlannedLineNo, '0', 5);
    planned[kPlannedLineNo + 5] = 0;
}

// Five decimal digits made one more (99999 is the last: kLineNoLimit).
void CountDigitsOn(char* digits) {
    for (int i = 4; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
}

// Line 0 names the vehicle and whether packs outside the plan may be added;
// every further line is one planned pack. The report is read a batch of
// lines at a time, so that its cell index never holds more than
// kReportBatchLines lines; the offsets of the cells a scan reads and writes
// are kept for every line. Of each line only the cells the table keeps are
// taken from the cell index, each as a row's field would hold it.
void LoadReportLines(ScanForm* form) {
    TextFile* report = form->files[kReportFile];
    // The Company cell is not read at loading: its column is defined after
    // the rows, for the lines a scan appends. The columns before it are
    // defined, since the cells of the kept columns (5 to 9) get their
    // offsets only while they are defined.
    DefineReportColumns(report, kCompanyColumn);
    form->counter1 = form->counter3 = form->counter5 = 0;
    // A report too long to number is refused whole (ReportLoadedWhole): its
    // cells are not loaded at all, so its size costs no memory.
    if (TextFileLineCount(report) > kLineNoLimit) {
        DefineLastReportColumns(report, kCompanyColumn);
        form->counter5 = TextFileLineCount(report);
        return;
    }
    TextFileKeepOffsets(report, kKeptColumns, 5);
    // One record serves every line: its LineNo is counted on in place, its
    // PackNo and Status are set anew.
    char planned[kPlannedRecordSize];
    BlankPlannedRecord(planned);
    int line = 0;
    long offset = 0;
    for (int rows = kReportBatchLines; rows == kReportBatchLines;) {
        offset = LoadCells(report, offset, kReportBatchLines);
        rows = TextFileLoadedRows(report);
        for (int row = 0; row < rows; ++row, ++line) {
            if (line == 0) {
                char vehicle[11];
                CellField(report, row, 0, 10, vehicle);
                SetFieldText(form, IDC_VEHICLE, vehicle);
                form->modeFlag = CellByte(report, row, kStatusColumn) == 'Y' ? 1 : 0;
                continue;
            }
            CountDigitsOn(planned + kPlannedLineNo);
            CellField(report, row, kPackNoColumn, 25, planned + kPlannedPackNo);
            planned[kPlannedStatus] = CellByte(report, row, kStatusColumn);
            // A pack already there is refused by key 1: its first line is kept.
            TableAdd(ReportTable(form), planned, form->tableCursor, nullptr);
            ++form->counter1;
            if (planned[kPlannedStatus] == 'Y') ++form->counter3;
        }
        ResetCells(report);
    }
    TextFileFreeCells(report);
    DefineLastReportColumns(report, kCompanyColumn);
    form->counter5 = line;
}

// Marks one pack that LR.PRV gives as loaded; false when the report plans it
// but its status byte could not be rewritten.
bool CarryPackOver(ScanForm* form, const char* packNo) {
    char record[kReportRecordSize];
    if (FindPlannedPack(form, packNo, record) != 1) return true;
    TextFile* report = form->files[kReportFile];
    int line = SlotNumber(record, kReportLineNo);
    // An empty status cell has no byte to rewrite: the pack is marked in the
    // table only, and nothing is left to carry over later.
    bool rewritable = TextFileCellOffset(report, line, kStatusColumn) >= 0;
    if (rewritable && WriteCell(report, line, kStatusColumn, "Y") != 1) return false;
    record[kReportStatus] = 'Y';
    UpdatePlannedPack(form, record);
    return true;
}

// Every "Y" line of LR.PRV counts in Total Packs and Scanned, planned or not.
// Returns false when a planned pack could not be marked in LR.TXT.
bool CarryPreviousLines(ScanForm* form, TextFile* previous) {
    // Only PackNo and Status are read: the columns after them are left out.
    DefineReportColumns(previous, kStatusColumn + 1);
    bool allWritten = true;
    char packNo[26];
    long offset = 0;
    // A batch of lines at a time, as LR.TXT is read.
    for (int rows = kReportBatchLines; rows == kReportBatchLines;) {
        offset = LoadCells(previous, offset, kReportBatchLines);
        rows = TextFileLoadedRows(previous);
        for (int row = 0; row < rows; ++row) {
            if (CellByte(previous, row, kStatusColumn) != 'Y') continue;
            ++form->counter1;
            ++form->counter3;
            CellField(previous, row, kPackNoColumn, 25, packNo);
            if (!CarryPackOver(form, packNo)) allWritten = false;
        }
        ResetCells(previous);
    }
    return allWritten;
}

// True when LR.TXT was read to its end and each of its lines can be named by
// a five-digit LineNo: a longer report would have its lines' numbers cut, and
// a status byte rewritten on another pack's line.
bool ReportLoadedWhole(ScanForm* form) {
    return !TextFileReadFailed(form->files[kReportFile]) && form->counter5 <= kLineNoLimit;
}

void CarryPreviousReport(ScanForm* form) {
    TextFile* previous = new TextFile(TEXT(" "), TEXT("LR.PRV"), 20480);
    form->files[kPreviousFile] = previous;
    int error = 0;
    // A report or an LR.PRV read short could drop a carried pack: keep LR.PRV.
    // Only read, then deleted by its name: opened for reading.
    if (ReportLoadedWhole(form) && OpenForReading(previous, &error) == 1) {
        // The marks are made durable together, and LR.PRV goes only after
        // that: a cut before the flush leaves LR.PRV to carry them again.
        TextFile* report = form->files[kReportFile];
        TextFileBeginBatch(report);
        bool allWritten = CarryPreviousLines(form, previous) && !TextFileReadFailed(previous);
        if (TextFileEndBatch(report) != 1) allWritten = false;
        Close(previous);
        if (allWritten) {
            Remove(previous);
        } else {
            ShowNotice("LR.TXT could not be written. LR.PRV is kept");
        }
    } else if (error != 0 && error != ERROR_FILE_NOT_FOUND) {
        ShowNotice("LR.PRV could not be read. It is kept for the next opening");
    }
    delete previous;
    form->files[kPreviousFile] = nullptr;
}

// --- scanning ---

// A refused scan: the refuse signal at once, then its notice, so that the
// lamps never say accepted while the screen shows the refusal and the
// operator feels it before answering the box.
void RefuseScan(const char* notice) {
    SignalScanResult(&appContext, 2);
    ShowNotice(notice);
}

// Marks the pack's line loaded, but only while that line still holds the
// pack: a report rewritten in place would get another pack marked. The line
// is read once, its names into names (shown after), and the status byte is
// written from what that read brought (see WriteCell). 1 written, 0 the file
// was changed by another program, -1 not written.
int MarkPackLoaded(ScanForm* form, const char* record, int line,
                   char (*names)[kTextFileCellLimit]) {
    TextFile* report = form->files[kReportFile];
    static const int kReadColumns[4] = {kPackNoColumn, kNameColumns[0], kNameColumns[1],
                                        kNameColumns[2]};
    char cells[4][kTextFileCellLimit];
    char packNo[26];
    if (TextFileReadLoadedCells(report, line, kReadColumns, 4, cells) != 1) return -1;
    if (std::strcmp(FitWidth(cells[0], 25, packNo), record + kReportPackNo) != 0) return 0;
    for (int i = 0; i < 3; ++i) std::memcpy(names[i], cells[i + 1], kTextFileCellLimit);
    if (WriteCell(report, line, kStatusColumn, "Y") == 1) return 1;
    return TextFileChangedElsewhere(report) ? 0 : -1;
}

void AcceptPlannedPack(ScanForm* form, char* record) {
    int line = SlotNumber(record, kReportLineNo);
    char names[3][kTextFileCellLimit];
    int marked = MarkPackLoaded(form, record, line, names);
    if (marked != 1) {
        RefuseScan(marked == 0 ? kChangedNotice : kWriteFailedNotice);
        return;
    }
    ++form->counter3;
    record[kReportStatus] = 'Y';
    ShowCount(form, IDC_SCANNED_PACKS, form->counter3);
    SetFieldText(form, IDC_REPORT_PACK_NO, record + kReportPackNo);
    ShowPlannedNames(form, names);
    UpdatePlannedPack(form, record);
    SignalScanResult(&appContext, 3);
}

// Appends the pack as a loaded line (all cells blank but PackNo and Status).
void AddUnplannedPack(ScanForm* form, const char* packNo) {
    char record[kReportRecordSize];
    BlankReportRecord(record);
    SlotPut(record, kReportPackNo, 25, packNo);
    record[kReportStatus] = 'Y';
    SlotPutNumber(record, kReportLineNo, 5, form->counter5);
    if (AppendRecord(form->files[kReportFile], record) != 1) {
        bool changed = TextFileChangedElsewhere(form->files[kReportFile]);
        RefuseScan(changed ? kChangedNotice : kWriteFailedNotice);
        SetFieldText(form, IDC_REPORT_PACK_NO, " ");
        return;
    }
    ++form->counter5;
    ++form->counter3;
    ++form->counter1;
    ShowCount(form, IDC_SCANNED_PACKS, form->counter3);
    ShowCount(form, IDC_REPORT_PACKS, form->counter1);
    SetFieldText(form, IDC_REPORT_PACK_NO, record + kReportPackNo);
    AddPlannedPack(form, record);
    SignalScanResult(&appContext, 3);
}

void HandleUnplannedPack(ScanForm* form, const char* packNo) {
    if (form->modeFlag == 0) {
        RefuseScan("Pack Mismatch. Please do not load this pack");
        SetFieldText(form, IDC_REPORT_PACK_NO, " ");
        return;
    }
    // An appended line holding a separator would split into other cells.
    if (!CellTextWritable(packNo)) {
        RefuseScan("Pack No may not hold a comma or a quote");
        SetFieldText(form, IDC_REPORT_PACK_NO, " ");
        return;
    }
    // The added line's LineNo must name it: five digits number lines 0 to 99999.
    if (form->counter5 >= kLineNoLimit) {
        RefuseScan(kReportFullNotice);
        SetFieldText(form, IDC_REPORT_PACK_NO, " ");
        return;
    }
    if (AskUser("This pack in not in loading plan.Update Anyway?", IDNO) != IDYES) {
        // Not loaded: the lamps must not stay at the last accept.
        SignalScanResult(&appContext, 2);
        SetFieldText(form, IDC_REPORT_PACK_NO, " ");
        return;
    }
    AddUnplannedPack(form, packNo);
}

int ReportScanReceiver(ScanForm* form, const char* text, int type) {
    HandleReportPackScan(form, text);
    return 1;
}

bool LoadingReportFormLive() {
    return loadingReportForm != nullptr && loadingReportForm == appContext.currentForm;
}

} // namespace

// --- the form ---

int StartLoadingReportForm() {
    ScanForm* form = new ScanForm();
    InitForm(form, IDM_LOADING_REPORT, IDD_LOADING_REPORT, LoadingReportDialogProc);
    loadingReportForm = form;
    form->tables[kReportTableSlot] =
        TableCreate(new MemTable(), ReportFields, ReportKeys, 20480, 4096, 1, nullptr);
    SetInitHandler(form, LoadingReportInit);
    RunForm(form);
    // The form was released and freed when it closed; a host may now deliver.
    ReleaseReportLock();
    loadingReportForm = nullptr;
    return 1;
}

int LoadingReportInit(ScanForm* form) {
    SetFieldFont(form, IDC_VEHICLE, 0, TEXT("Arial"), 14, 1);
    SetFieldFont(form, IDC_REPORT_PACK_NO, 1, TEXT("Arial"), 16, 1);
    SetFieldFont(form, IDC_MATERIAL_NAME, 2, TEXT("Arial"), 12, 0);
    SetFieldFont(form, IDC_BATCH_NAME, 2, TEXT("Arial"), 12, 0);
    SetFieldFont(form, IDC_GRADE_NAME, 2, TEXT("Arial"), 12, 0);
    SetFieldFont(form, IDC_REPORT_PACKS, 0, TEXT("Arial"), 14, 1);
    SetFieldFont(form, IDC_SCANNED_PACKS, 0, TEXT("Arial"), 14, 1);

    // Before LR.TXT is read: a host that holds the lock is replacing it.
    if (!TakeReportLock()) return 0;
    int error = 0;
    form->files[kReportFile] = new TextFile(TEXT(" "), TEXT("LR.TXT"), 20480);
    if (OpenExisting(form->files[kReportFile], &error, false) != 1) {
        if (error == 32) {
            return ShowNotice("Lr.txt is being used by other application. Please close the file "
                              "and run this option again");
        }
        return ShowOpenFailure("Missing lr.txt", "LR.TXT", error);
    }
    LoadReportTable(form);
    if (TextFileReadFailed(form->files[kReportFile])) {
        return ShowNotice("LR.TXT could not be read. Please run this option again");
    }
    if (!ReportLoadedWhole(form)) return ShowNotice("LR.TXT has more lines than can be numbered");

    static const int subclassed[] = {
        IDC_VEHICLE,    IDC_REPORT_PACK_NO, IDC_MATERIAL_NAME, IDC_BATCH_NAME,
        IDC_GRADE_NAME, IDC_REPORT_PACKS,   IDC_SCANNED_PACKS, -1};
    SubclassFields(form, subclassed);
    SetScanReceiver(&appContext, form, ReportScanReceiver);
    return 1;
}

void LoadReportTable(ScanForm* form) {
    LoadReportLines(form);
    CarryPreviousReport(form);
    ShowCount(form, IDC_REPORT_PACKS, form->counter1);
    ShowCount(form, IDC_SCANNED_PACKS, form->counter3);
}

INT_PTR CALLBACK LoadingReportDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!LoadingReportFormLive()) {
        return DefaultFormMessage(nullptr, window, message, wParam, lParam);
    }
    if (message == WM_KEYUP) {
        int control = 0;
        int key = 0;
        GetKeyEvent(window, wParam, &control, &key);
        if (key == VK_RETURN && control == IDC_REPORT_PACK_NO) {
            // The field is read-only: Enter checks the shown pack again.
            char text[256];
            RunScanHandler(&appContext, loadingReportForm, ReportScanReceiver,
                           GetFieldText(loadingReportForm, IDC_REPORT_PACK_NO, text), 0);
            return 0;
        }
    }
    return DefaultFormMessage(loadingReportForm, window, message, wParam, lParam);
}

void HandleReportPackScan(ScanForm* form, const char* text) {
    char packNo[26];
    FitWidth(text, 25, packNo);
    if (IsBlank(packNo)) return; // no pack: no question, no notice, no line
    char record[kReportRecordSize];
    if (FindPlannedPack(form, packNo, record) != 1) {
        HandleUnplannedPack(form, packNo);
    } else if (record[kReportStatus] == 'N') {
        AcceptPlannedPack(form, record);
    } else {
        RefuseScan("Duplicate Pack");
    }
}
