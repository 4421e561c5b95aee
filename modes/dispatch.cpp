// Packs For Dispatch: the form, its three tables and the loading rules.
// See dispatch.h for what it promises.
//
// Rules kept here:
//  1. A pack is looked up by its number cut or filled to 25 characters; one
//     that is not in the booking is ignored without a word.
//  2. A pack already loaded ("Y") is refused with "Duplicate Pack".
//  3. A pack that would take the loaded weight of the selected requirement
//     past its required weight is refused; reaching it exactly is allowed.
//  4. A pack is marked loaded only after its line is on disk in data.txt;
//     when the line cannot be written the pack stays unloaded, the counters
//     stay as they were, and the operator is told.
//  5. A location that would break the data.txt line (',', BEL, '"', CR, LF)
//     is refused before anything is recorded.
//  6. Weights are added and compared as the exact decimal values the files
//     hold, so a pack that brings the weight exactly to the requirement
//     passes whatever its digits.
//  7. The counters come from running sums (dispatch_counters.h) rebuilt as
//     data.txt is loaded and added to as each pack is loaded: a scan costs
//     the same however many packs are loaded. DispatchCountsWalk counts the
//     same by walking the book and loaded tables; the sums always agree
//     with it.
#include "modes/dispatch.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "forms/scanform.h"
#include "modes/dispatch_counters.h"
#include "modes/dispatch_slots.h"
#include "modes/open_notice.h"
#include "modes/result_file.h"
#include "resources/resource.h"
#include "table/memtable.h"
#include "textfile/textfile.h"
#include "util/amount_exact.h"
#include "util/textutil.h"

#include <cstdint>
#include <cstring>

// Book record (BookFields), slotted:
//   | offset | width | field    |
//   |      0 |    25 | PackNo   |
//   |     26 |     5 | SrNo     |
//   |     32 |    10 | Weight   |
//   |     43 |     1 | Status   |   "Y" once loaded
//   |     45 |     2 | Location |   where it was loaded (blank before)
//   48 bytes
// A booked pack is loaded once: its first data.txt line (or its scan) marks
// it and gives its location; the loaded table does not hold it again.
const FieldDef BookFields[] = {
    {25, "PackNo", 'C', 0, 1}, {5, "SrNo", 'C', 0, 1},     {10, "Weight", 'N', 3, 1},
    {1, "Status", 'C', 1, 1},  {2, "Location", 'C', 0, 1}, {0, nullptr, 0, 0, 0},
};
const KeyDef BookKeys[] = {{{"PackNo"}}, {{nullptr}}};

// Loaded record (LoadedFields), the two cells of a data.txt line whose pack
// the booking does not hold (such a pack weighs nothing and has no
// requirement; only a line of data.txt names it, never a scan):
//   | offset | width | field    |
//   |      0 |    25 | PackNo   |
//   |     26 |     2 | Location |   29 bytes
const FieldDef LoadedFields[] = {
    {25, "PackNo", 'C', 0, 1},
    {2, "Location", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};
// Key 1 only: a pack is loaded once. The counts per location are running sums
// (dispatch_counters.h), so no key by location is kept.
const KeyDef LoadedKeys[] = {{{"PackNo"}}, {{nullptr}}};

// Requirement record (RequirementFields):
//   | offset | width | field    |
//   |      0 |    50 | Material |
//   |     51 |    50 | BatchRef |
//   |    102 |    50 | Grade    |
//   |    153 |    10 | Weight   |
//   |    164 |     5 | SrNo     |   170 bytes
const FieldDef RequirementFields[] = {
    {50, "Material", 'C', 0, 1}, {50, "BatchRef", 'C', 0, 1}, {50, "Grade", 'C', 0, 1},
    {10, "Weight", 'N', 3, 1},   {5, "SrNo", 'C', 0, 1},      {0, nullptr, 0, 0, 0},
};
const KeyDef RequirementKeys[] = {{{"Material", "BatchRef", "Grade"}}, {{"SrNo"}}, {{nullptr}}};

ScanForm* dispatchForm = nullptr;

namespace {

enum {
    kBookPackNo = 0,
    kBookSrNo = 26,
    kBookWeight = 32,
    kBookStatus = 43,
    kBookLocation = 45,
    kBookRecordSize = 48,
    kLoadedPackNo = 0,
    kLoadedLocation = 26,
    kLoadedRecordSize = 29,
    kReqMaterial = 0,
    kReqBatchRef = 51,
    kReqGrade = 102,
    kReqWeight = 153,
    kReqSrNo = 164,
    kReqRecordSize = 170,
    kReqKeySize = 150,
};

// book.txt line buffer (BlankBookLine):
//   | offset | width | cell     |
//   |      0 |    25 | PackNo   |
//   |     26 |    50 | Material |
//   |     77 |    50 | BatchRef |
//   |    128 |    50 | Grade    |
//   |    179 |    10 | Weight   |
//   |    190 |     5 | (unused) |   196 bytes
// The unused cell is not read: only the first five columns are defined (the
// line buffer keeps its blank field).
enum {
    kLinePackNo = 0,
    kLineMaterial = 26,
    kLineBatchRef = 77,
    kLineGrade = 128,
    kLineWeight = 179,
    kLineSize = 196,
};

enum { kBookSlot = 2, kLoadedSlot = 3, kRequirementSlot = 4 };
enum { kBookFile = 0, kDataFile = 1 };
enum { kBookBatchLines = 25000 };
const int kCounterFields[8] = {IDC_TOTAL_PACKS,  IDC_LOC_PACKS,  IDC_MAT_PACKS,  IDC_REQ_PACKS,
                               IDC_TOTAL_WEIGHT, IDC_LOC_WEIGHT, IDC_MAT_WEIGHT, IDC_REQ_WEIGHT};

const int kBookWidths[5] = {25, 50, 50, 50, 10};
const int kDataWidths[2] = {25, 2};

// The running sums of the open form's loaded packs.
DispatchCounters loadedSums;

// Requirement serials by their key (material, batch, grade, 50 each), in a
// small open-addressed table of slots chosen by the key's hash: a book line's
// requirement is then found without a search of the requirement table,
// whatever order the lines come in. Each requirement goes in as its line is
// added (and a key found in the table goes in too); a requirement once in the
// table keeps its serial and is never taken out, so a serial kept stays
// right; a key not found is not kept (its line may come later). Past
// kSerialsKept keys nothing more goes in: those keys are searched in the
// table each time, and the probes stay short.
struct SerialSlot {
    bool used;
    int serial;
    char text[6]; // the serial as a book record's SrNo holds it
    char key[kReqKeySize];
};
enum { kSerialSlots = 1024, kSerialsKept = kSerialSlots / 2 };
SerialSlot foundSerials[kSerialSlots];
int serialsKept = 0;

void ForgetFoundSerials() {
    for (SerialSlot& slot : foundSerials) slot.used = false;
    serialsKept = 0;
}

// The slot that holds key, or the free slot where it would go.
SerialSlot* SerialSlotOf(const char* key) {
    std::uint64_t hash = 0;
    for (int i = 0; i + 8 <= kReqKeySize; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key + i, 8);
        hash = (hash ^ word) * 0x100000001b3ull;
    }
    unsigned index = static_cast<unsigned>(hash >> 40) % kSerialSlots;
    while (foundSerials[index].used && std::memcmp(foundSerials[index].key, key, kReqKeySize) != 0) {
        index = (index + 1) % kSerialSlots;
    }
    return &foundSerials[index];
}

void KeepSerial(SerialSlot* slot, const char* key, int serial) {
    if (slot->used || serialsKept >= kSerialsKept) return;
    slot->used = true;
    slot->serial = serial;
    ZeroPadIntCut(serial, 5, slot->text);
    std::memcpy(slot->key, key, kReqKeySize);
    ++serialsKept;
}

// The key of three texts, each cut or filled to 50 characters (FitWidth)
// without its NUL. A text of 50 characters or more is its first 50.
void PutKeyPart(const char* text, char* part) {
    size_t length = strnlen(text, 50);
    std::memcpy(part, text, length);
    if (length < 50) std::memset(part + length, ' ', 50 - length);
}

void RequirementKeyOf(const char* material, const char* batchRef, const char* grade, char* key) {
    PutKeyPart(material, key);
    PutKeyPart(batchRef, key + 50);
    PutKeyPart(grade, key + 100);
}

MemTable* BookTable(ScanForm* form) {
    return form->tables[kBookSlot];
}
MemTable* LoadedTable(ScanForm* form) {
    return form->tables[kLoadedSlot];
}
MemTable* RequirementTable(ScanForm* form) {
    return form->tables[kRequirementSlot];
}

// FindRequirementSerial of a key already built.
int RequirementSerialOfKey(ScanForm* form, const char* key) {
    SerialSlot* slot = SerialSlotOf(key);
    if (slot->used) return slot->serial;
    char requirement[kReqRecordSize];
    if (TableFind(RequirementTable(form), 1, key, requirement, form->tableCursor, nullptr) != 1) {
        return -1;
    }
    int serial = SlotNumber(requirement, kReqSrNo);
    KeepSerial(slot, key, serial);
    return serial;
}

MemTable* DispatchTableCreate(const FieldDef* fields, const KeyDef* keys) {
    return TableCreate(new MemTable(), fields, keys, 20480, 4096, 1, nullptr);
}

void DefineColumns(TextFile* file, const int* widths, int count) {
    PrepareColumns(file);
    for (int i = 0; i < count; ++i) DefineColumn(file, i, 'C', widths[i], 0);
}

// --- loading ---

// A requirement is kept as a whole number, but one above zero that rounds to
// 0 is a limit all the same (0 means no requirement): it is kept at its exact
// value.
const char* RequirementWeightText(const char* weight) {
    const char* rounded = FormatAmountText(weight, 10, 0);
    if (ParseAmountUnits(rounded) == 0 && ParseAmountUnits(weight) > 0) return weight;
    return rounded;
}

void AddRequirementLine(ScanForm* form, const char* line, int serial) {
    char requirement[kReqRecordSize];
    BlankRequirementRecord(requirement);
    SlotPut(requirement, kReqMaterial, 50, line + kLineMaterial);
    SlotPut(requirement, kReqBatchRef, 50, line + kLineBatchRef);
    SlotPut(requirement, kReqGrade, 50, line + kLineGrade);
    SlotPut(requirement, kReqWeight, 10, RequirementWeightText(line + kLineWeight));
    SlotPutNumber(requirement, kReqSrNo, 5, serial);
    // A repeated material, batch and grade is refused here; its serial stays
    // used, and the first line's serial stays the key's.
    if (TableAdd(RequirementTable(form), requirement, form->tableCursor, nullptr) != 1) return;
    char key[kReqKeySize];
    RequirementKeyOf(requirement + kReqMaterial, requirement + kReqBatchRef,
                     requirement + kReqGrade, key);
    KeepSerial(SerialSlotOf(key), key, SlotNumber(requirement, kReqSrNo));
}

// book: a blank record whose Status is "N"; every other field it holds is
// written here (Location stays blank).
void AddPackLine(ScanForm* form, const char* line, char* book) {
    // The line's three fields are its key's parts as they stand.
    char key[kReqKeySize];
    std::memcpy(key, line + kLineMaterial, 50);
    std::memcpy(key + 50, line + kLineBatchRef, 50);
    std::memcpy(key + 100, line + kLineGrade, 50);
    SlotCopy(book, kBookPackNo, 25, line + kLinePackNo);
    SerialSlot* slot = SerialSlotOf(key);
    if (slot->used) {
        SlotCopy(book, kBookSrNo, 5, slot->text);
    } else {
        SlotPutNumber(book, kBookSrNo, 5, RequirementSerialOfKey(form, key));
    }
    SlotCopy(book, kBookWeight, 10, line + kLineWeight);
    TableAdd(BookTable(form), book, form->tableCursor, nullptr);
}

// Reads book.txt a batch at a time so that its cell index never holds more
// than kBookBatchLines lines.
void LoadBooking(ScanForm* form) {
    ForgetFoundSerials(); // of another form's requirement table
    TextFile* book = form->files[kBookFile];
    char line[kLineSize];
    // Each row fills every cell of the line (blanks after its text), so the
    // line is blanked once.
    BlankBookLine(line);
    char booked[kBookRecordSize];
    BlankBookRecord(booked);
    booked[kBookStatus] = 'N';
    int serial = 0;
    long offset = 0;
    int rows = kBookBatchLines;
    while (rows == kBookBatchLines) {
        offset = LoadCells(book, offset, kBookBatchLines);
        rows = 0;
        for (int more = FirstRow(book, line); more == 1; more = NextRow(book, line)) {
            ++rows;
            if (IsBlank(line + kLinePackNo)) {
                AddRequirementLine(form, line, serial++);
            } else {
                AddPackLine(form, line, booked);
            }
        }
        ResetCells(book);
    }
    // book.txt is only read: its cells are not needed again, and their
    // storage is given back before data.txt's are made.
    TextFileFreeCells(book);
}

// Marks the booked pack whose record the book table's cursor stands on as
// loaded at location (a field of 2 characters) and counts it, of its weight
// and serial.
void LoadBookedPack(ScanForm* form, char* book, const char* location) {
    book[kBookStatus] = 'Y';
    SlotCopy(book, kBookLocation, 2, location);
    TableUpdate(BookTable(form), book, form->tableCursor, nullptr);
    DispatchCountersAdd(&loadedSums, book + kBookLocation, book + kBookSrNo,
                        ParseAmountUnits(book + kBookWeight));
}

// One data.txt line: a booked pack marked loaded (its location kept in
// location), another added to the loaded table. A pack named twice is
// counted once, at its first line's location.
void LoadLoadedLine(ScanForm* form, char* loaded, char* location, bool* anyBooked) {
    char book[kBookRecordSize];
    if (TableFind(BookTable(form), 1, loaded + kLoadedPackNo, book, form->tableCursor, nullptr) ==
        1) {
        std::memcpy(location, loaded + kLoadedLocation, 3);
        *anyBooked = true;
        if (book[kBookStatus] != 'Y') LoadBookedPack(form, book, loaded + kLoadedLocation);
        return;
    }
    if (TableAdd(LoadedTable(form), loaded, form->tableCursor, nullptr) == 1) {
        DispatchCountersAdd(&loadedSums, loaded + kLoadedLocation, nullptr, 0);
    }
}

// Marks every pack named in data.txt as loaded. The Location field ends on
// the location of the last such line whose pack is in the booking.
void LoadLoadedPacks(ScanForm* form) {
    TextFile* data = form->files[kDataFile];
    DispatchCountersClear(&loadedSums);
    if (data->state != kTextFileOpen) return;
    char loaded[kLoadedRecordSize];
    // Only the last booked line's location is ever shown: the field is set
    // once, after the walk.
    char location[3];
    bool anyBooked = false;
    // A batch of lines at a time, as the booking is read.
    long offset = 0;
    for (int rows = kBookBatchLines; rows == kBookBatchLines;) {
        offset = LoadCells(data, offset, kBookBatchLines);
        rows = 0;
        BlankLoadedRecord(loaded);
        for (int more = FirstRow(data, loaded); more == 1; more = NextRow(data, loaded), ++rows) {
            LoadLoadedLine(form, loaded, location, &anyBooked);
        }
        ResetCells(data);
    }
    TextFileFreeCells(data);
    if (anyBooked) SetFieldText(form, IDC_LOCATION, location);
}

// --- counting ---

// What the counters are taken for: the location and the requirement that
// the form's fields name now.
struct DispatchSelection {
    char location[3];
    char requirementKey[kReqKeySize + 1]; // material, batch, grade, 50 each
    char serial[32];
};

void ReadFittedField(ScanForm* form, int field, int width, char* out) {
    char text[256];
    FitWidth(GetFieldText(form, field, text), width, out);
}

// The typed location fitted to its width: blanks left before it (after a
// Backspace) would cut it away, so they go first.
void ReadTypedLocation(ScanForm* form, char* location) {
    char typed[256];
    const char* start = GetFieldText(form, IDC_LOCATION, typed);
    while (*start == ' ') ++start;
    FitWidth(start, 2, location);
}

void DispatchSelectionRead(ScanForm* form, DispatchSelection* selection) {
    ReadTypedLocation(form, selection->location);
    ReadFittedField(form, IDC_MATERIAL, 50, selection->requirementKey);
    ReadFittedField(form, IDC_BATCH, 50, selection->requirementKey + 50);
    ReadFittedField(form, IDC_GRADE, 50, selection->requirementKey + 100);
    // FindRequirementSerial takes the first 50 characters of each text.
    const char* key = selection->requirementKey;
    ZeroPadInt(FindRequirementSerial(form, key, key + 50, key + 100), 5, selection->serial);
}

void ShowCounter(ScanForm* form, int field, double value) {
    SetFieldText(form, field, FormatAmount(value, 5, 0));
}

void ShowWeight(ScanForm* form, int field, AmountUnits weight) {
    SetFieldText(form, field, FormatAmountUnits(weight, 5, 0));
}

// The packs the requirement needs at the average weight of its packs so far,
// required / (weight / count) rounded; 0 when that average is 0, where the
// division has no finite result.
double PacksNeeded(AmountUnits required, AmountUnits weight, int count) {
    return static_cast<double>(AmountUnitsQuotient(required * count, weight));
}

void DispatchCountsOfSelection(ScanForm* form, const DispatchSelection* selection,
                               DispatchCounts* counts) {
    DispatchCountsFromSums(form, selection->location, selection->serial, counts);
}

// The eight counter texts, kept while a candidate is shown counted so that a
// pack that could not be written leaves them as they were.
struct DispatchCounterTexts {
    char texts[8][256];
};

void DispatchCounterTextsSave(ScanForm* form, DispatchCounterTexts* saved) {
    for (int i = 0; i < 8; ++i) GetFieldText(form, kCounterFields[i], saved->texts[i]);
}

void DispatchCounterTextsRestore(ScanForm* form, const DispatchCounterTexts* saved) {
    for (int i = 0; i < 8; ++i) SetFieldText(form, kCounterFields[i], saved->texts[i]);
}

// --- scanning ---

// The refuse signal first, then the notice: see RefuseScan in bin_list.cpp.
void DispatchRefuse(const char* notice) {
    SignalScanResult(&appContext, 2);
    ShowNotice(notice);
}

// Step 3 of a scan: show the pack's requirement, or its serial as a notice
// when the booking has no requirement line for it.
void ShowPackRequirement(ScanForm* form, const char* book, char* requirement) {
    if (TableFind(RequirementTable(form), 2, book + kBookSrNo, requirement, form->tableCursor,
                  nullptr) == 1) {
        SetFieldText(form, IDC_MATERIAL, requirement + kReqMaterial);
        SetFieldText(form, IDC_BATCH, requirement + kReqBatchRef);
        SetFieldText(form, IDC_GRADE, requirement + kReqGrade);
    } else {
        ShowNotice(book + kBookSrNo);
    }
}

// Records a pack that passed every check: data.txt first, then the tables
// and the fields. Returns false (nothing recorded) when the line could not be
// written.
bool AcceptDispatchPack(ScanForm* form, const char* text, char* book, const char* requirement,
                        const char* location) {
    char loaded[kLoadedRecordSize];
    BlankLoadedRecord(loaded);
    SlotCopy(loaded, kLoadedPackNo, 25, book + kBookPackNo);
    SlotPut(loaded, kLoadedLocation, 2, location);
    TextFile* data = form->files[kDataFile];
    if (data->state != kTextFileOpen || AppendRecord(data, loaded) != 1) return false;

    SetFieldText(form, IDC_PACK_NO, text);
    SetFieldText(form, IDC_MATERIAL, requirement + kReqMaterial);
    SetFieldText(form, IDC_BATCH, requirement + kReqBatchRef);
    SetFieldText(form, IDC_GRADE, requirement + kReqGrade);
    SetFieldText(form, IDC_LOCATION, location);
    // The counting moved no cursor of the book table; found again all the
    // same, so that the update can only rewrite this pack.
    TableFind(BookTable(form), 1, book + kBookPackNo, book, form->tableCursor, nullptr);
    LoadBookedPack(form, book, location);
    return true;
}

int DispatchScanReceiver(ScanForm* form, const char* text, int type) {
    HandleDispatchPackScan(form, text);
    return 1;
}

bool DispatchFormLive() {
    return dispatchForm != nullptr && dispatchForm == appContext.currentForm;
}

} // namespace

// --- the form ---

int StartDispatchForm() {
    ScanForm* form = new ScanForm();
    InitForm(form, IDM_PACKS_FOR_DISPATCH, IDD_DISPATCH, DispatchDialogProc);
    dispatchForm = form;
    ForgetFoundSerials();
    form->tables[kBookSlot] = DispatchTableCreate(BookFields, BookKeys);
    form->tables[kLoadedSlot] = DispatchTableCreate(LoadedFields, LoadedKeys);
    form->tables[kRequirementSlot] = DispatchTableCreate(RequirementFields, RequirementKeys);
    SetInitHandler(form, DispatchInit);
    RunForm(form);
    // The form was released and freed when it closed.
    dispatchForm = nullptr;
    DispatchCountersClear(&loadedSums);
    return 1;
}

int DispatchInit(ScanForm* form) {
    SetFieldFont(form, IDC_PACK_NO, 0, TEXT("Arial"), 16, 1);
    SetFieldFont(form, IDC_LOCATION, 1, TEXT("Arial"), 14, 1);
    for (int field : kCounterFields) SetFieldFont(form, field, 2, TEXT("Arial"), 10, 1);

    int error = 0;
    form->files[kBookFile] = new TextFile(TEXT(" "), TEXT("book.txt"), 20480);
    // Only read: opened for reading, so that read-only storage serves too.
    if (OpenForReading(form->files[kBookFile], &error) != 1) {
        return ShowOpenFailure("Missing File book.txt", "book.txt", error);
    }
    form->files[kDataFile] = new TextFile(TEXT(" "), TEXT("data.txt"), 20480);
    bool existed = false;
    if (!OpenResultFile(form->files[kDataFile], "data.txt", &existed)) return 0;
    LoadDispatchTables(form);
    // Rows that stop short of a file's end would book too little or load
    // packs again.
    if (TextFileReadFailed(form->files[kBookFile]) || TextFileReadFailed(form->files[kDataFile])) {
        return ShowNotice("Could not read book.txt or data.txt. Please try again");
    }

    static const int subclassed[] = {
        IDC_PACK_NO, IDC_LOCATION, IDC_TOTAL_PACKS, IDC_LOC_PACKS, IDC_TOTAL_WEIGHT, IDC_LOC_WEIGHT,
        -1};
    SubclassFields(form, subclassed);
    SetScanReceiver(&appContext, form, DispatchScanReceiver);
    return 1;
}

void LoadDispatchTables(ScanForm* form) {
    DefineColumns(form->files[kBookFile], kBookWidths, 5);
    if (form->files[kDataFile]->state == kTextFileOpen) {
        DefineColumns(form->files[kDataFile], kDataWidths, 2);
    }
    LoadBooking(form);
    LoadLoadedPacks(form);
    RefreshDispatchCounters(form);
}

INT_PTR CALLBACK DispatchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!DispatchFormLive()) return DefaultFormMessage(nullptr, window, message, wParam, lParam);
    if (message == WM_KEYUP) {
        int control = 0;
        int key = 0;
        GetKeyEvent(window, wParam, &control, &key);
        if (key == VK_RETURN && control == IDC_PACK_NO) {
            char text[256];
            RunScanHandler(&appContext, dispatchForm, DispatchScanReceiver,
                           GetFieldText(dispatchForm, IDC_PACK_NO, text), 0);
            return 1;
        }
        if (key == VK_RETURN && control == IDC_LOCATION) {
            RefreshDispatchCounters(dispatchForm);
            return 1;
        }
    }
    return DefaultFormMessage(dispatchForm, window, message, wParam, lParam);
}

void HandleDispatchPackScan(ScanForm* form, const char* text) {
    char packNo[26];
    char requirement[kReqRecordSize];
    char book[kBookRecordSize];
    FitWidth(text, 25, packNo);
    if (IsBlank(packNo)) return; // no pack: no notice, no line
    BlankRequirementRecord(requirement);
    BlankBookRecord(book);
    if (TableFind(BookTable(form), 1, packNo, book, form->tableCursor, nullptr) != 1) return;
    ShowPackRequirement(form, book, requirement);
    if (book[kBookStatus] == 'Y') return DispatchRefuse("Duplicate Pack");

    char location[3];
    ReadTypedLocation(form, location);
    // The pack number written is the booking's own, which the line format
    // cannot have given a separator; the typed location can hold one.
    if (!CellTextWritable(location))
        return DispatchRefuse("Location may not hold a comma or a quote");

    DispatchCounterTexts shown;
    DispatchCounterTextsSave(form, &shown);
    if (!CheckLoadingRequirement(form, ParseAmountUnits(book + kBookWeight))) {
        return DispatchRefuse("Loading exceeds requirement");
    }
    if (!AcceptDispatchPack(form, text, book, requirement, location)) {
        DispatchCounterTextsRestore(form, &shown);
        return DispatchRefuse("data.txt could not be written. Pack not loaded");
    }
    SignalScanResult(&appContext, 3);
}

bool CheckLoadingRequirement(ScanForm* form, AmountUnits packWeight) {
    DispatchSelection selection;
    DispatchSelectionRead(form, &selection);
    char requirement[kReqRecordSize];
    AmountUnits required = 0;
    if (TableFind(RequirementTable(form), 1, selection.requirementKey, requirement,
                  form->tableCursor, nullptr) == 1) {
        required = ParseAmountUnits(requirement + kReqWeight);
    }
    DispatchCounts counts;
    DispatchCountsOfSelection(form, &selection, &counts);
    AmountUnits matWeight = counts.requirement.weight + packWeight;
    if (required != 0 && matWeight > required) return false;

    ShowCounter(form, IDC_TOTAL_PACKS, counts.total.count + 1);
    ShowCounter(form, IDC_LOC_PACKS, counts.location.count + 1);
    ShowCounter(form, IDC_MAT_PACKS, counts.requirement.count + 1);
    ShowCounter(form, IDC_REQ_PACKS,
                PacksNeeded(required, matWeight, counts.requirement.count + 1));
    ShowWeight(form, IDC_TOTAL_WEIGHT, counts.total.weight + packWeight);
    ShowWeight(form, IDC_LOC_WEIGHT, counts.location.weight + packWeight);
    ShowWeight(form, IDC_MAT_WEIGHT, matWeight);
    ShowWeight(form, IDC_REQ_WEIGHT, required);
    return true;
}

void RefreshDispatchCounters(ScanForm* form) {
    DispatchSelection selection;
    DispatchSelectionRead(form, &selection);
    DispatchCounts counts;
    DispatchCountsOfSelection(form, &selection, &counts);
    ShowCounter(form, IDC_TOTAL_PACKS, counts.total.count);
    ShowCounter(form, IDC_LOC_PACKS, counts.location.count);
    ShowCounter(form, IDC_MAT_PACKS, counts.requirement.count);
    ShowCounter(form, IDC_REQ_PACKS, 0);
    ShowWeight(form, IDC_TOTAL_WEIGHT, counts.total.weight);
    ShowWeight(form, IDC_LOC_WEIGHT, counts.location.weight);
    ShowWeight(form, IDC_MAT_WEIGHT, counts.requirement.weight);
    ShowCounter(form, IDC_REQ_WEIGHT, 0);
}

int FindRequirementSerial(ScanForm* form, const char* material, const char* batchRef,
                          const char* grade) {
    char key[kReqKeySize];
    RequirementKeyOf(material, batchRef, grade, key);
    return RequirementSerialOfKey(form, key);
}

// --- the counters of a selection ---

void DispatchCountsFromSums(ScanForm* form, const char* location, const char* serial,
                            DispatchCounts* counts) {
    DispatchCountersTake(&loadedSums, location, serial, counts);
}

namespace {

// One loaded pack more in the walk's counts.
void WalkCount(DispatchCounts* counts, const char* packLocation, const char* packSerial,
               AmountUnits weight, const char* location, const char* serial) {
    if (std::memcmp(packLocation, location, 2) == 0) {
        ++counts->location.count;
        counts->location.weight += weight;
    }
    if (packSerial != nullptr && std::strcmp(packSerial, serial) == 0) {
        ++counts->requirement.count;
        counts->requirement.weight += weight;
    }
    ++counts->total.count;
    counts->total.weight += weight;
}

} // namespace

void DispatchCountsWalk(ScanForm* form, const char* location, const char* serial,
                        DispatchCounts* counts) {
    *counts = DispatchCounts{};
    int cursor = form->tableCursor;
    char book[kBookRecordSize];
    MemTable* bookTable = BookTable(form);
    for (int more = TableFirst(bookTable, 1, book, cursor, nullptr); more == 1;
         more = TableNext(bookTable, 1, book, cursor, nullptr)) {
        if (book[kBookStatus] != 'Y') continue;
        WalkCount(counts, book + kBookLocation, book + kBookSrNo,
                  ParseAmountUnits(book + kBookWeight), location, serial);
    }
    // The packs outside the booking weigh nothing and have no requirement.
    char loaded[kLoadedRecordSize];
    MemTable* loadedTable = LoadedTable(form);
    for (int more = TableFirst(loadedTable, 1, loaded, cursor, nullptr); more == 1;
         more = TableNext(loadedTable, 1, loaded, cursor, nullptr)) {
        WalkCount(counts, loaded + kLoadedLocation, nullptr, 0, location, serial);
    }
}

void DispatchSelectionOfForm(ScanForm* form, char* location, char* serial) {
    DispatchSelection selection;
    DispatchSelectionRead(form, &selection);
    std::memcpy(location, selection.location, sizeof selection.location);
    std::memcpy(serial, selection.serial, sizeof selection.serial);
}
