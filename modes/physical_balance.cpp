// Physical Balance: the form, its tables and the handling of one scan. See
// physical_balance.h; what it shares with Bins After Storage is in bin_list.h.
#include "modes/physical_balance.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "modes/bin_list.h"
#include "textfile/textfile.h"
#include "util/textutil.h"

#include <cstring>

constexpr int kBalanceStampWidth = 10;

// The packs table keeps what a scan checks, the bin and the pack: the date
// and time of a line stay in q4pbl.txt. Records of the line layout below go
// in as they are (the table takes their first two fields).
const FieldDef BalanceFields[] = {
    {kBinLocationWidth, "BinLocation", 'C', 0, 1},
    {kBinPackNoWidth, "PackNo", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};

const KeyDef BalanceKeys[] = {
    {{"PackNo"}},
    {{nullptr}},
};

// Line layout (a q4pbl.txt line as it is read and written), slotted:
//   | BinLocation 50 | NUL | PackNo 25 | NUL | Date 10 | NUL | Time 10 | NUL |
//   0                51               77              88               99
constexpr int kBalanceDateOffset = kBinPackNoOffset + kBinPackNoWidth + 1;
constexpr int kBalanceTimeOffset = kBalanceDateOffset + kBalanceStampWidth + 1;
constexpr int kBalanceRecordSize = kBalanceTimeOffset + kBalanceStampWidth + 1;
static_assert(kBalanceRecordSize <= kBinModeRecordLimit);

static const int kBalanceWidths[] = {kBinLocationWidth, kBinPackNoWidth, kBalanceStampWidth,
                                     kBalanceStampWidth};

// The open form, or none. The form framework frees the form when it closes,
// so the pointer counts only while it is still the application's current form.
static ScanForm* balanceForm = nullptr;

static ScanForm* OpenBalanceForm() {
    if (balanceForm != nullptr && balanceForm == appContext.currentForm) return balanceForm;
    return nullptr;
}

static int ReceiveBalanceScan(ScanForm* form, const char* text, int type) {
    return HandleBalancePackScan(form, text);
}

// Enter or Tab in the Bin field, run as a scan is (its notice refuses scans
// that come while it is open).
static int ReceiveLocationEntry(ScanForm* form, const char* text, int type) {
    ConfirmBalanceLocation(form);
    return 1;
}

char* BlankBalanceRecord(char* record) {
    return BlankFields(record, kBalanceWidths, 4);
}

int StartPhysicalBalanceForm() {
    ScanForm* form = new ScanForm();
    balanceForm = InitForm(form, 15202, 115, PhysicalBalanceDialogProc);
    SetInitHandler(form, PhysicalBalanceInit);
    CreateBinModeTables(form, BalanceFields, BalanceKeys);
    RunForm(form);
    balanceForm = nullptr;
    return 1;
}

int PhysicalBalanceInit(ScanForm* form) {
    SetBinFormFonts(form);
    if (!OpenBinList(form)) return 0;
    if (!OpenBinResultFile(form, TEXT("q4pbl.txt"), "q4pbl.txt exists. Do you want to append?"))
        return 0;
    LoadPhysicalBalanceTables(form);
    if (!CheckBinFilesRead(form)) return 0;
    SubclassBinFields(form);
    SetScanReceiver(&appContext, form, ReceiveBalanceScan);
    return 1;
}

void LoadPhysicalBalanceTables(ScanForm* form) {
    TextFile* packs = form->files[0];
    PrepareColumns(packs);
    DefineColumn(packs, 0, 'C', kBinLocationWidth, 0);
    DefineColumn(packs, 1, 'C', kBinPackNoWidth, 0);
    char record[kBalanceRecordSize];
    // The bins first: each pack is counted at its bin as it goes in.
    LoadBinList(form);
    // Only a line's bin and pack are read (its date and time are not kept):
    // the columns of the stamps are defined once the rows are in, for the
    // lines a scan appends.
    LoadBinResultRows(form, record, BlankBalanceRecord);
    DefineColumn(packs, 2, 'C', kBalanceStampWidth, 0);
    DefineColumn(packs, 3, 'C', kBalanceStampWidth, 0);
    ShowBinCount(form, kBinFieldTotal, form->counter3);
}

INT_PTR CALLBACK PhysicalBalanceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ScanForm* form = OpenBalanceForm();
    if (form == nullptr || message != WM_KEYUP)
        return DefaultFormMessage(form, window, message, wParam, lParam);
    int control = 0;
    int key = 0;
    GetKeyEvent(window, wParam, &control, &key);
    if (control == kBinFieldPackNo && IsBinSubmitKey(key)) {
        // Unlike Bins After Storage: the Pack No field's own text goes in.
        char text[256];
        RunScanHandler(&appContext, form, ReceiveBalanceScan,
                       GetFieldText(form, kBinFieldPackNo, text), 0);
        return 1;
    }
    if (control == kBinFieldLocation && IsBinSubmitKey(key)) {
        RunScanHandler(&appContext, form, ReceiveLocationEntry, "", 0);
        return 1;
    }
    return DefaultFormMessage(form, window, message, wParam, lParam);
}

void ConfirmBalanceLocation(ScanForm* form) {
    ConfirmLocationField(form, CountBalancePacksAtLocation);
}

void CountBalancePacksAtLocation(ScanForm* form, const char* location) {
    CountBinPacks(form, location);
}

// Date and time of the scan from one reading of the clock.
static void StampBalanceRecord(char* record) {
    StampClock();
    std::memcpy(record + kBalanceDateOffset, DateStamp, kBalanceStampWidth);
    std::memcpy(record + kBalanceTimeOffset, ClockStampWide, kBalanceStampWidth);
}

int HandleBalancePackScan(ScanForm* form, const char* text) {
    if (TakeBinLabel(form, text, CountBalancePacksAtLocation)) return 1;
    char packNo[kBinPackNoWidth + 1];
    FitWidth(text, kBinPackNoWidth, packNo);
    if (IsBlank(packNo)) return 0; // no pack: no notice, no signal, no line
    char location[kBinLocationWidth + 1];
    if (!ReadCurrentBin(form, location)) return 0;
    if (!IsStorablePackNo(packNo) || IsPackScanned(form, packNo)) return 0;
    char record[kBalanceRecordSize];
    FillBinPackFields(BlankBalanceRecord(record), location, packNo);
    StampBalanceRecord(record);
    // On disk first: a pack whose line could not be written stays unrecorded
    // and can be scanned again.
    if (!WriteBinResult(form, record, "q4pbl.txt")) return 0;
    AcceptBinPack(form, record, text, CountBalancePacksAtLocation);
    return 1;
}
