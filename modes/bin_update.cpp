// Bins After Storage: the form, its tables and the handling of one scan. See
// bin_update.h; what it shares with Physical Balance is in bin_list.h.
#include "modes/bin_update.h"

#include "app/appcontext.h"
#include "app/scanner_link.h"
#include "modes/bin_list.h"
#include "textfile/textfile.h"
#include "util/textutil.h"

const FieldDef BinPackFields[] = {
    {kBinLocationWidth, "BinLocation", 'C', 0, 1},
    {kBinPackNoWidth, "PackNo", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};

const KeyDef BinPackKeys[] = {
    {{"PackNo"}},
    {{nullptr}},
};

constexpr int kBinPackRecordSize = kBinLocationWidth + 1 + kBinPackNoWidth + 1;
static_assert(kBinPackRecordSize <= kBinModeRecordLimit);

// The open form, or none. The form framework frees the form when it closes,
// so the pointer counts only while it is still the application's current form.
static ScanForm* binUpdateForm = nullptr;

static ScanForm* OpenBinUpdateForm() {
    if (binUpdateForm != nullptr && binUpdateForm == appContext.currentForm) return binUpdateForm;
    return nullptr;
}

static int ReceiveBinScan(ScanForm* form, const char* text, int type) {
    return HandleBinPackScan(form, text);
}

// Enter or Tab in the Location field, run as a scan is (its notice refuses
// scans that come while it is open).
static int ReceiveLocationEntry(ScanForm* form, const char* text, int type) {
    ConfirmBinLocation(form);
    return 1;
}

int StartBinUpdateForm() {
    ScanForm* form = new ScanForm();
    binUpdateForm = InitForm(form, 15101, 113, BinUpdateDialogProc);
    SetInitHandler(form, BinUpdateInit);
    CreateBinModeTables(form, BinPackFields, BinPackKeys);
    RunForm(form);
    binUpdateForm = nullptr;
    return 1;
}

int BinUpdateInit(ScanForm* form) {
    SetBinFormFonts(form);
    if (!OpenBinList(form)) return 0;
    if (!OpenBinResultFile(form, TEXT("binpack.txt"), "Binpack.txt exists. Do you want to append?"))
        return 0;
    LoadBinUpdateTables(form);
    if (!CheckBinFilesRead(form)) return 0;
    SubclassBinFields(form);
    SetScanReceiver(&appContext, form, ReceiveBinScan);
    return 1;
}

void LoadBinUpdateTables(ScanForm* form) {
    TextFile* packs = form->files[0];
    PrepareColumns(packs);
    DefineColumn(packs, 0, 'C', kBinLocationWidth, 0);
    DefineColumn(packs, 1, 'C', kBinPackNoWidth, 0);
    char record[kBinPackRecordSize];
    // The bins first: each pack is counted at its bin as it goes in.
    LoadBinList(form);
    LoadBinResultRows(form, record, BlankBinRecord);
    ShowBinCount(form, kBinFieldTotal, form->counter3);
}

INT_PTR CALLBACK BinUpdateDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ScanForm* form = OpenBinUpdateForm();
    if (form == nullptr || message != WM_KEYUP)
        return DefaultFormMessage(form, window, message, wParam, lParam);
    int control = 0;
    int key = 0;
    GetKeyEvent(window, wParam, &control, &key);
    if (control == kBinFieldPackNo && IsBinSubmitKey(key)) {
        // The Location field's text goes in as if scanned: with a bin there
        // this refreshes that bin's count.
        char text[256];
        RunScanHandler(&appContext, form, ReceiveBinScan,
                       GetFieldText(form, kBinFieldLocation, text), 0);
        return 1;
    }
    if (control == kBinFieldLocation && IsBinSubmitKey(key)) {
        RunScanHandler(&appContext, form, ReceiveLocationEntry, "", 0);
        return 1;
    }
    return DefaultFormMessage(form, window, message, wParam, lParam);
}

void ConfirmBinLocation(ScanForm* form) {
    ConfirmLocationField(form, CountPacksAtLocation);
}

void CountPacksAtLocation(ScanForm* form, const char* location) {
    CountBinPacks(form, location);
}

int HandleBinPackScan(ScanForm* form, const char* text) {
    if (TakeBinLabel(form, text, CountPacksAtLocation)) return 1;
    char packNo[kBinPackNoWidth + 1];
    FitWidth(text, kBinPackNoWidth, packNo);
    if (IsBlank(packNo)) return 0; // no pack: no notice, no signal, no line
    char location[kBinLocationWidth + 1];
    if (!ReadCurrentBin(form, location)) return 0;
    if (!IsStorablePackNo(packNo) || IsPackScanned(form, packNo)) return 0;
    char record[kBinPackRecordSize];
    FillBinPackFields(BlankBinRecord(record), location, packNo);
    // On disk first: a pack whose line could not be written stays unrecorded
    // and can be scanned again.
    if (!WriteBinResult(form, record, "binpack.txt")) return 0;
    AcceptBinPack(form, record, text, CountPacksAtLocation);
    return 1;
}
