// The scanner link (see scanner_link.h): loading, the scan message, feedback.
//
// The libraries and their entry points are fixed by the device. Reads are
// framed by the driver as <symbology>")"<data> CR; the program keeps only the
// data.
#include "app/scanner_link.h"

#include "forms/journal.h"
#include "forms/scanform.h"

#include <new>

static const char* const kScannerInUseNotice =
    "Could not access scanner driver. Please check that its not in use";

// A bound entry point, or null. The cast goes through the generic function
// pointer type, which the compiler accepts for any signature.
template <typename Fn> static Fn FindEntry(HMODULE library, const WCHAR* name) {
    if (!library) return nullptr;
    FARPROC entry = GetProcAddressW(library, name);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(entry));
}

// Steps 4 to 7 for the first family. 1 when every required entry is bound.
static int BindFirstFamily(AppContext* context) {
    ApiRegisterFn apiRegister =
        FindEntry<ApiRegisterFn>(context->scanLibrary, TEXT("API_Register"));
    if (!apiRegister) {
        ShowNotice(kScannerInUseNotice);
        return 0;
    }
    apiRegister(context->mainWindow);
    context->API_GetBarData =
        FindEntry<ApiGetBarDataFn>(context->scanLibrary, TEXT("API_GetBarData"));
    if (!context->API_GetBarData) return 0;
    context->SCAN_SendCommand =
        FindEntry<ScanSendCommandFn>(context->scanLibrary, TEXT("SCAN_SendCommand"));
    if (!context->SCAN_SendCommand) return 0;
    context->API_GoodRead = FindEntry<ApiGoodReadFn>(context->scanLibrary, TEXT("API_GoodRead"));
    if (!context->API_GoodRead) return 0;
    context->VibratorOn = FindEntry<VibratorOnFn>(context->systemLibrary, TEXT("VibratorOn"));
    return 1;
}

int LoadScannerLink(AppContext* context) {
    if (context->linkLoaded) return 1;
    context->scanLibrary = LoadLibraryW(TEXT("SCANAPIAX.dll"));
    if (context->scanLibrary) {
        context->systemLibrary = LoadLibraryW(TEXT("SYSAPIAX.DLL"));
        context->driverKind = 1;
        if (!BindFirstFamily(context)) return 0;
    } else {
        // The second family is loaded and released at exit, nothing more.
        context->scanLibrary = LoadLibraryW(TEXT("DECODER.DLL"));
        if (context->scanLibrary) context->driverKind = 2;
        context->systemLibrary = LoadLibraryW(TEXT("DEVICEAPI.DLL"));
    }
    context->indicator2State = 0;
    context->indicator3State = 0;
    context->linkLoaded = 1;
    // The display's refusals are signalled here only where the driver can
    // signal; otherwise the display keeps giving its own.
    if (context->mainWindow && (context->SCAN_SendCommand || context->API_GoodRead))
        RegisterRefusedScans(context->mainWindow, SCANNER_MESSAGE_REFUSED);
    return 1;
}

int UnloadScannerLink(AppContext* context) {
    RegisterRefusedScans(nullptr, 0);
    if (context->scanLibrary) {
        if (context->driverKind == 1) {
            ApiUnregisterFn unregister =
                FindEntry<ApiUnregisterFn>(context->scanLibrary, TEXT("API_Unregister"));
            if (unregister) unregister();
        } else {
            DecDisconnectFn disconnect =
                FindEntry<DecDisconnectFn>(context->scanLibrary, TEXT("decDisconnect"));
            if (disconnect) disconnect();
        }
        FreeLibrary(context->scanLibrary);
        context->scanLibrary = nullptr;
    }
    // The entry points lived in the freed library.
    context->API_GetBarData = nullptr;
    context->SCAN_SendCommand = nullptr;
    context->API_GoodRead = nullptr;
    context->linkLoaded = 0;
    return 1;
}

int ExtractScanText(const BYTE* data, size_t length, char* text, size_t textSize) {
    size_t kept = 0;
    bool inData = false;
    for (size_t i = 0; i < length && data[i] != '\r'; i++) {
        if (!inData) {
            inData = data[i] == ')';
        } else if (kept + 1 < textSize) {
            text[kept++] = static_cast<char>(data[i]);
        }
    }
    text[kept] = '\0';
    return static_cast<int>(kept);
}

// Fetches one read with the two API_GetBarData calls and keeps its text in
// text (textSize bytes) and its type in *type.
static void FetchScan(AppContext* context, char* text, size_t textSize, int* type) {
    DWORD length = 0;
    *type = 0;
    context->API_GetBarData(nullptr, &length, type);
    size_t size = static_cast<size_t>(length) + 1;
    BYTE* buffer = new (std::nothrow) BYTE[size];
    if (!buffer) {
        text[0] = '\0';
        return;
    }
    DWORD filled = length;
    context->API_GetBarData(buffer, &filled, type);
    // Never walk past what was allocated, whatever the second call claims.
    size_t walk = filled < length ? filled : length;
    ExtractScanText(buffer, walk, text, textSize);
    delete[] buffer;
}

// A read that came while an earlier scan is still being handled: the driver
// is emptied of it into a buffer of its own (scanText and scanType still
// belong to the earlier scan) and the operator gets the refuse signal.
static void RefuseOverlappingScan(AppContext* context) {
    char text[sizeof context->scanText];
    int type = 0;
    FetchScan(context, text, sizeof text, &type);
    JournalScanRefusedBusy(text);
    SignalScanResult(context, 2);
}

int HandleScannerMessage(AppContext* context, UINT message) {
    if (message != SCANNER_MESSAGE_READ || !context->API_GetBarData) return 1;
    if (context->scanInProgress) {
        RefuseOverlappingScan(context);
        return 1;
    }
    FetchScan(context, context->scanText, sizeof context->scanText, &context->scanType);
    if (context->scanReceiver) {
        JournalEventBegin("scan", context->scanText, "");
        RunScanHandler(context, context->currentForm, context->scanReceiver, context->scanText,
                       context->scanType);
        JournalEventEnd();
    }
    return 1;
}

int HandleRefusedScans(AppContext* context) {
    WCHAR wide[SCAN_TEXT_MAX + 1];
    int reason;
    while ((reason = TakeRefusedScan(wide, SCAN_TEXT_MAX + 1)) != 0) {
        char text[SCAN_TEXT_MAX + 1];
        int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        if (length <= 0) text[0] = '\0';
        JournalScanRefusedUnread(text, reason == REFUSED_SCAN_INCOMPLETE);
        SignalScanResult(context, 2);
    }
    return 1;
}

int RunScanHandler(AppContext* context, ScanForm* form, ScanReceiver handler, const char* text,
                   int type) {
    int outer = context->scanInProgress;
    context->scanInProgress = 1;
    int result = handler(form, text, type);
    context->scanInProgress = outer;
    return result;
}

int SetScanReceiver(AppContext* context, ScanForm* form, ScanReceiver receiver) {
    context->scanReceiver = receiver;
    context->currentForm = form;
    return 1;
}

int SetIndicator(AppContext* context, int number, int value) {
    if (!context->SCAN_SendCommand) return 1;
    int* state = number == 2 ? &context->indicator2State : &context->indicator3State;
    if (*state == value) return 1;
    char digit[2] = {static_cast<char>(value ? '1' : '0'), '\0'};
    *state = value;
    context->SCAN_SendCommand(5, static_cast<DWORD>(number), digit);
    return 1;
}

int SignalScanResult(AppContext* context, unsigned flags) {
    JournalSignal(flags);
    SetIndicator(context, 2, static_cast<int>(flags & 1u));
    SetIndicator(context, 3, static_cast<int>((flags >> 1) & 1u));
    if (context->VibratorOn) context->VibratorOn(1);
    if (context->API_GoodRead) context->API_GoodRead();
    if (context->VibratorOn) context->VibratorOn(0);
    return 1;
}
