// The bin list and the steps both bin modes take alike: see bin_list.h.
#include "modes/bin_list.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "modes/dispatch_slots.h"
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
    {kBinRefWidth, "Ref", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};

// A bins (or strays) record, slotted:
//   | Bin: 50 chars | NUL | Packs: 7 digits | NUL | Ref: 4 bytes | NUL |
// Ref numbers the location among the bins and strays of the form, in 32 bits
// with the highest byte first (so that each new one sorts last).
constexpr int kBinCountOffset = kBinLocationWidth + 1;
constexpr int kBinRefOffset = kBinCountOffset + kBinCountWidth + 1;
constexpr int kBinRecordSize = kBinRefOffset + kBinRefWidth + 1;

const KeyDef BinKeys[] = {
    {{"Bin"}},
    {{"Ref"}},
    {{nullptr}},
};

// The packs table of both modes: a pack and the Ref of the location it was
// recorded at (its text is kept once, with the location's count), slotted:
//   | Ref: 4 bytes | NUL | PackNo: 25 chars | NUL |
const FieldDef BinModePackFields[] = {
    {kBinRefWidth, "Ref", 'C', 0, 1},
    {kBinPackNoWidth, "PackNo", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};
const KeyDef BinModePackKeys[] = {
    {{"PackNo"}},
    {{nullptr}},
};
constexpr int kPackRefOffset = 0;
constexpr int kPackNoOffset = kBinRefWidth + 1;
constexpr int kPackRecordSize = kPackNoOffset + kBinPackNoWidth + 1;

// The Ref the next new location gets; the form's tables start empty.
static std::uint32_t nextBinRef = 0;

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

void CreateBinModeTables(ScanForm* form) {
    nextBinRef = 0;
    form->tables[2] = NewBinModeTable(BinModePackFields, BinModePackKeys);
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
// file's columns: those keep what blank, or take for each row, put there.
// The cells are let go at the end.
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

static void PutRef(char* field, std::uint32_t ref) {
    for (int i = kBinRefWidth - 1; i >= 0; --i, ref >>= 8) {
        field[i] = static_cast<char>(ref & 0xff);
    }
    field[kBinRefWidth] = 0;
}

// Every bin, and every stray location, gets a Ref of its own.
static void PutNewRef(char* record) {
    PutRef(record + kBinRefOffset, nextBinRef++);
}

// A bins record of a blank bin with no pack counted: every row of bin.txt
// then fills the bin.
static char* BlankBin(char* record) {
    FillChars(kBinLocationWidth, ' ', record);
    SlotPutNumber(record, kBinCountOffset, kBinCountWidth, 0);
    PutRef(record + kBinRefOffset, 0);
    return record;
}

// A repeated bin is refused by the table; its Ref stays unused.
static void TakeBin(ScanForm* form, char* record, void*) {
    PutNewRef(record);
    TableAdd(form->tables[1], record, form->tableCursor, nullptr);
}

// The record of location's count: in the bins table, else in the strays
// table; 1 found (record filled, the table's cursor on it), 0 not (table then
// the strays table).
static int FindBinCount(ScanForm* form, const char* location, char* record, MemTable** table) {
    char bin[kBinLocationWidth + 1];
    std::memcpy(bin, location, kBinLocationWidth);
    bin[kBinLocationWidth] = 0;
    for (int slot : {1, 3}) {
        *table = form->tables[slot];
        if (TableFind(*table, 1, bin, record, form->tableCursor, nullptr) == 1) return 1;
    }
    return 0;
}

// The packs being recorded at one location, counted there at once when the
// run ends: the rows of the result file that follow each other at one
// location (as a bin's packs are scanned), or one scanned pack. record is
// the location's bins or strays record as found (the table's cursor left on
// it) or, for a location no table holds yet, a new strays record.
struct BinRun {
    bool open = false;
    bool isNew = false;
    MemTable* table = nullptr;
    int packs = 0;
    char record[kBinRecordSize];
};

// Starts a run at location (its first 50 characters).
static void BinRunStart(ScanForm* form, BinRun* run, const char* location) {
    run->open = true;
    run->packs = 0;
    run->isNew = FindBinCount(form, location, run->record, &run->table) != 1;
    if (!run->isNew) return;
    // A location that bin.txt does not list (an earlier bin list's) counts
    // among the strays; it goes into their table with its first pack.
    std::memcpy(run->record, location, kBinLocationWidth);
    run->record[kBinLocationWidth] = 0;
    SlotPutNumber(run->record, kBinCountOffset, kBinCountWidth, 0);
    PutNewRef(run->record);
}

// Adds the run's packs to its location's count. Between BinRunStart and this
// nothing touches the bins and strays tables, so the cursor still stands on
// the record found, and the update rewrites that one.
static void BinRunEnd(ScanForm* form, BinRun* run) {
    if (run->open && run->packs > 0) {
        int count = SlotNumber(run->record, kBinCountOffset) + run->packs;
        SlotPutNumber(run->record, kBinCountOffset, kBinCountWidth, count);
        if (run->isNew) {
            TableAdd(run->table, run->record, form->tableCursor, nullptr);
        } else {
            TableUpdate(run->table, run->record, form->tableCursor, nullptr);
        }
    }
    run->open = false;
}

// Records the pack of a line record (location, pack number) in the packs
// table at the run's location, the run started or ended and started anew
// when the location is another. 1 when the pack was new (and counted), -1
// when the table already held it (not counted).
static int BinRunAddPack(ScanForm* form, BinRun* run, const char* line) {
    if (!run->open || std::memcmp(run->record, line, kBinLocationWidth) != 0) {
        BinRunEnd(form, run);
        BinRunStart(form, run, line);
    }
    char pack[kPackRecordSize];
    std::memcpy(pack + kPackRefOffset, run->record + kBinRefOffset, kBinRefWidth + 1);
    std::memcpy(pack + kPackNoOffset, line + kBinPackNoOffset, kBinPackNoWidth);
    pack[kPackNoOffset + kBinPackNoWidth] = 0;
    if (TableAdd(form->tables[2], pack, form->tableCursor, nullptr) != 1) return -1;
    ++run->packs;
    return 1;
}

// A row repeating a pack is refused by the table and still counted in the
// Total, not at its location.
static void TakeResultRow(ScanForm* form, char* record, void* context) {
    form->counter3 += 1;
    BinRunAddPack(form, static_cast<BinRun*>(context), record);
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
    BinRunEnd(form, &run);
}

// The location (50 characters and a NUL) of a pack record's Ref: a bin, else
// a stray location. Blank when neither table holds it (never for a pack of
// the packs table).
static char* LocationOfPack(ScanForm* form, const char* pack, char* location) {
    char found[kBinRecordSize];
    for (int slot : {1, 3}) {
        if (TableFind(form->tables[slot], 2, pack + kPackRefOffset, found, form->tableCursor,
                      nullptr) == 1) {
            break;
        }
    }
    std::memcpy(location, found, kBinLocationWidth);
    location[kBinLocationWidth] = 0;
    return location;
}

int BinCountOf(ScanForm* form, const char* location) {
    char record[kBinRecordSize];
    MemTable* table = nullptr;
    if (FindBinCount(form, location, record, &table) != 1) return 0;
    return SlotNumber(record, kBinCountOffset);
}

int CountBinPacksWalk(ScanForm* form, const char* location) {
    char record[kPackRecordSize];
    char at[kBinLocationWidth + 1];
    int count = 0;
    MemTable* packs = form->tables[2];
    for (int more = TableFirst(packs, 1, record, form->tableCursor, nullptr); more == 1;
         more = TableNext(packs, 1, record, form->tableCursor, nullptr)) {
        if (std::memcmp(LocationOfPack(form, record, at), location, kBinLocationWidth) == 0) {
            ++count;
        }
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
    char found[kPackRecordSize];
    if (TableFind(form->tables[2], 1, packNo, found, form->tableCursor, nullptr) != 1) return 0;
    char message[128];
    char bin[kBinLocationWidth + 1];
    std::snprintf(message, sizeof message, "This pack is already scanned at %s",
                  TrimRight(LocationOfPack(form, found, bin), bin));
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
    BinRun run;
    BinRunAddPack(form, &run, record);
    BinRunEnd(form, &run);
    SetFieldText(form, kBinFieldPackNo, text);
    form->counter3 += 1;
    ShowBinCount(form, kBinFieldTotal, form->counter3);
    // The record's location is its first 50 characters, ended by its NUL.
    count(form, record);
    SignalScanResult(&appContext, 3);
}
