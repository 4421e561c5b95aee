// The bin list and the steps both bin modes take alike: see bin_list.h.
#include "modes/bin_list.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "modes/open_notice.h"
#include "modes/result_file.h"
#include "textfile/textfile.h"
#include "util/textutil.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

const FieldDef BinFields[] = {
    {kBinLocationWidth, "Bin", 'C', 0, 1},
    {kBinCountWidth, "Packs", 'Z', 0, 1},
    {0, nullptr, 0, 0, 0},
};

// A bins (or strays) record, slotted:
//   | Bin: 50 chars | NUL | Packs: 32-bit count, machine order | NUL |
constexpr int kBinCountOffset = kBinLocationWidth + 1;
constexpr int kBinRecordSize = kBinCountOffset + kBinCountWidth + 1;
static_assert(kBinCountWidth == sizeof(std::uint32_t));

static std::uint32_t BinRecordCount(const char* record) {
    std::uint32_t count;
    std::memcpy(&count, record + kBinCountOffset, sizeof count);
    return count;
}

static void PutBinRecordCount(char* record, std::uint32_t count) {
    std::memcpy(record + kBinCountOffset, &count, sizeof count);
    record[kBinCountOffset + kBinCountWidth] = 0;
}

const KeyDef BinKeys[] = {
    {{"Bin"}},
    {{nullptr}},
};

// Every field of the tab order: a Tab pressed in a counter and released in
// Location (the navigation wraps to it) is a press the form saw, and acts.
static const int kBinSubclassedFields[] = {kBinFieldPackNo, kBinFieldLocation, kBinFieldTotal,
                                           kBinFieldAtBin, -1};

static const char kNoBinScanned[] = "Please select valid bin location before scanning pack.";

// A refused scan: the refuse signal at once, then its notice, so that the
// lamps never say accepted while the screen shows the refusal and the
// operator feels it before answering the box. Returns 0.
static int RefuseScan(const char* notice) {
    SignalScanResult(&appContext, 2);
    ShowNotice(notice);
    return 0;
}

static MemTable* NewBinModeTable(const FieldDef* fields, const KeyDef* keys) {
    MemTable* table = new MemTable();
    TableCreate(table, fields, keys, 20480, 4096, 1, nullptr);
    return table;
}

void CreateBinModeTables(ScanForm* form, const FieldDef* packFields, const KeyDef* packKeys) {
    form->tables[2] = NewBinModeTable(packFields, packKeys);
    form->tables[1] = NewBinModeTable(BinFields, BinKeys);
    form->tables[3] = NewBinModeTable(BinFields, BinKeys);
}

void SetBinFormFonts(ScanForm* form) {
    SetFieldFont(form, kBinFieldPackNo, 0, TEXT("Arial"), 16, 1);
    SetFieldFont(form, kBinFieldLocation, 1, TEXT("Arial"), 14, 1);
    SetFieldFont(form, kBinFieldTotal, 2, TEXT("Arial"), 12, 1);
    SetFieldFont(form, kBinFieldAtBin, 2, TEXT("Arial"), 12, 1);
}

int OpenBinList(ScanForm* form) {
    TextFile* bins = new TextFile(TEXT(" "), TEXT("bin.txt"), kBinFileBlockSize);
    form->files[1] = bins;
    int error = 0;
    // Only read: opened for reading, so that read-only storage serves too.
    if (OpenForReading(bins, &error) != 1) {
        return ShowOpenFailure("Missing bin.txt file", "bin.txt", error);
    }
    return 1;
}

int OpenBinResultFile(ScanForm* form, const WCHAR* name, const char* question) {
    TextFile* file = new TextFile(TEXT(" "), name, kBinFileBlockSize);
    form->files[0] = file;
    char narrow[kTextFilePathLimit];
    ToNarrow(name, narrow);
    bool existed = false;
    if (!OpenResultFile(file, narrow, &existed)) return 0;
    // Cancel keeps the file as Yes does: only an explicit No drops earlier work.
    if (existed && AskUser(question, IDYES) == IDNO) {
        int error = 0;
        Close(file);
        CreateOrTruncate(file, &error, false);
    }
    return 1;
}

// A result file that is not open was never read: its packs are refused as
// not written instead.
static bool ReadShort(const TextFile* file) {
    return file->state == kTextFileOpen && TextFileReadFailed(file);
}

int CheckBinFilesRead(ScanForm* form) {
    if (!ReadShort(form->files[0]) && !ReadShort(form->files[1])) return 1;
    return ShowNotice("Could not read bin.txt or the result file. Please try again");
}

// Rows of a file read a batch at a time, so that its cell index never holds
// more than kBinBatchLines lines: each row filled into record and handed to
// take with context. A row fills every column's field (blanks after its
// text), so record is blanked by blank once a batch, for the fields after the
// file's columns: take must leave those as blank made them. The cells are let
// go at the end.
static void ForEachRow(ScanForm* form, TextFile* file, char* record, BinRecordBlanker blank,
                       void (*take)(ScanForm* form, char* record, void* context), void* context) {
    long offset = 0;
    for (int rows = kBinBatchLines; rows == kBinBatchLines;) {
        offset = LoadCells(file, offset, kBinBatchLines);
        rows = 0;
        blank(record);
        for (int row = FirstRow(file, record); row == 1; row = NextRow(file, record), ++rows) {
            take(form, record, context);
        }
        ResetCells(file);
    }
    TextFileFreeCells(file);
}

// A bins record of a blank bin with no pack counted: every row of bin.txt
// then fills the bin.
static char* BlankBin(char* record) {
    FillChars(kBinLocationWidth, ' ', record);
    PutBinRecordCount(record, 0);
    return record;
}

static void TakeBin(ScanForm* form, char* record, void*) {
    TableAdd(form->tables[1], record, form->tableCursor, nullptr);
}

// The packs of the result file counted a run at a time: the rows of one
// location that follow each other (as a bin's packs are scanned) are added
// to its count at once when the location changes and at the end.
struct BinRun {
    char location[kBinLocationWidth];
    int packs = 0;
};

static void BinRunAdd(ScanForm* form, BinRun* run, const char* location) {
    if (run->packs > 0 && std::memcmp(run->location, location, kBinLocationWidth) == 0) {
        ++run->packs;
        return;
    }
    if (run->packs > 0) BinCountAddMany(form, run->location, run->packs);
    std::memcpy(run->location, location, kBinLocationWidth);
    run->packs = 1;
}

// A row repeating a pack is refused by the table and still counted in the
// Total, not at its location.
static void TakeResultRow(ScanForm* form, char* record, void* context) {
    form->counter3 += 1;
    if (TableAdd(form->tables[2], record, form->tableCursor, nullptr) == 1) {
        BinRunAdd(form, static_cast<BinRun*>(context), record);
    }
}

void LoadBinList(ScanForm* form) {
    TextFile* bins = form->files[1];
    PrepareColumns(bins);
    DefineColumn(bins, 0, 'C', kBinLocationWidth, 0);
    char record[kBinRecordSize];
    ForEachRow(form, bins, record, BlankBin, TakeBin, nullptr);
}

void LoadBinResultRows(ScanForm* form, char* record, BinRecordBlanker blank) {
    BinRun run;
    ForEachRow(form, form->files[0], record, blank, TakeResultRow, &run);
    if (run.packs > 0) BinCountAddMany(form, run.location, run.packs);
}

// The record of location's count: in the bins table, else in the strays
// table; 1 found (record filled, the table's cursor on it), 0 not.
static int FindBinCount(ScanForm* form, const char* location, char* record, MemTable** table) {
    // The key value is the location's first 50 characters as they stand.
    for (int slot : {1, 3}) {
        *table = form->tables[slot];
        if (TableFind(*table, 1, location, record, form->tableCursor, nullptr) == 1) return 1;
    }
    return 0;
}

void BinCountAddMany(ScanForm* form, const char* location, int packs) {
    char record[kBinRecordSize];
    MemTable* table = nullptr;
    if (FindBinCount(form, location, record, &table) == 1) {
        PutBinRecordCount(record, BinRecordCount(record) + static_cast<std::uint32_t>(packs));
        TableUpdate(table, record, form->tableCursor, nullptr);
        return;
    }
    // A location that bin.txt does not list (an earlier bin list's) counts
    // among the strays.
    std::memcpy(record, location, kBinLocationWidth);
    record[kBinLocationWidth] = 0;
    PutBinRecordCount(record, static_cast<std::uint32_t>(packs));
    TableAdd(table, record, form->tableCursor, nullptr);
}

void BinCountAdd(ScanForm* form, const char* location) {
    BinCountAddMany(form, location, 1);
}

int BinCountOf(ScanForm* form, const char* location) {
    char record[kBinRecordSize];
    MemTable* table = nullptr;
    if (FindBinCount(form, location, record, &table) != 1) return 0;
    return static_cast<int>(BinRecordCount(record));
}

int CountBinPacksWalk(ScanForm* form, const char* location) {
    char record[kBinModeRecordLimit];
    int count = 0;
    MemTable* packs = form->tables[2];
    for (int more = TableFirst(packs, 1, record, form->tableCursor, nullptr); more == 1;
         more = TableNext(packs, 1, record, form->tableCursor, nullptr)) {
        if (std::memcmp(record, location, kBinLocationWidth) == 0) ++count;
    }
    return count;
}

bool IsBinSubmitKey(int key) {
    return key == VK_RETURN || key == VK_TAB;
}

void SubclassBinFields(ScanForm* form) {
    SubclassFields(form, kBinSubclassedFields);
}

void ShowBinCount(ScanForm* form, int controlId, int count) {
    SetFieldText(form, controlId, FormatAmount(count, 5, 0));
}

bool IsValidBinLocation(ScanForm* form, const char* text) {
    char bin[kBinLocationWidth + 1];
    char found[kBinRecordSize];
    FitWidth(text, kBinLocationWidth, bin);
    FillChars(kBinLocationWidth, ' ', found);
    return TableFind(form->tables[1], 1, bin, found, form->tableCursor, nullptr) == 1;
}

void CountBinPacks(ScanForm* form, const char* location) {
    form->counter2 = BinCountOf(form, location);
    ShowBinCount(form, kBinFieldAtBin, form->counter2);
}

void ConfirmLocationField(ScanForm* form, BinLocationCounter count) {
    char text[256];
    char location[kBinLocationWidth + 1];
    FitWidth(GetFieldText(form, kBinFieldLocation, text), kBinLocationWidth, location);
    if (!IsValidBinLocation(form, location)) RefuseScan("Invalid Bin Location");
    count(form, location);
}

int TakeBinLabel(ScanForm* form, const char* text, BinLocationCounter count) {
    if (!IsValidBinLocation(form, text)) return 0;
    char location[kBinLocationWidth + 1];
    SetFieldText(form, kBinFieldLocation, text);
    count(form, FitWidth(text, kBinLocationWidth, location));
    return 1;
}

int ReadCurrentBin(ScanForm* form, char* location) {
    char text[256];
    GetFieldText(form, kBinFieldLocation, text);
    if (!IsValidBinLocation(form, text)) return RefuseScan(kNoBinScanned);
    FitWidth(text, kBinLocationWidth, location);
    return 1;
}

int IsStorablePackNo(const char* packNo) {
    if (std::strpbrk(packNo, ",\a\"\r\n") == nullptr) return 1;
    return RefuseScan("Pack number contains a character that cannot be stored.");
}

int IsPackScanned(ScanForm* form, const char* packNo) {
    char found[kBinModeRecordLimit];
    if (TableFind(form->tables[2], 1, packNo, found, form->tableCursor, nullptr) != 1) return 0;
    char message[128];
    char bin[kBinLocationWidth + 1];
    std::snprintf(message, sizeof message, "This pack is already scanned at %s",
                  TrimRight(found, bin));
    RefuseScan(message);
    return 1;
}

void FillBinPackFields(char* record, const char* location, const char* packNo) {
    std::memcpy(record, location, kBinLocationWidth);
    std::memcpy(record + kBinPackNoOffset, packNo, kBinPackNoWidth);
}

int WriteBinResult(ScanForm* form, const char* record, const char* fileName) {
    if (AppendRecord(form->files[0], record) == 1) return 1;
    char message[96];
    std::snprintf(message, sizeof message, "Could not write %s. Pack not recorded.", fileName);
    return RefuseScan(message);
}

void AcceptBinPack(ScanForm* form, const char* record, const char* text, BinLocationCounter count) {
    if (TableAdd(form->tables[2], record, form->tableCursor, nullptr) == 1) {
        BinCountAdd(form, record);
    }
    SetFieldText(form, kBinFieldPackNo, text);
    form->counter3 += 1;
    ShowBinCount(form, kBinFieldTotal, form->counter3);
    // The record's location is its first 50 characters, ended by its NUL.
    count(form, record);
    SignalScanResult(&appContext, 3);
}
