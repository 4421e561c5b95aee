// The shared scanner test target (see scan_target.h).
#include "scan_target.h"

#include "../../drivers/standin.h"

// Gives scanner tests a window whose procedure passes scanner messages to the link, while a
// receiver and a trace hook append what arrives to two global vectors. Create comes first, Pump
// then dispatches queued messages, and Destroy takes the hook and window down again.
std::vector<std::string> scanTargetScans;
std::vector<std::string> scanTargetTraces;

namespace {

AppContext* targetLink;

void RecordTrace(const char* event) {
    scanTargetTraces.push_back(event);
}

int RecordScan(ScanForm* form, const char* text, int type) {
    scanTargetScans.push_back(text);
    return 1;
}

LRESULT ScanTargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= SCANNER_MESSAGE_READ && message <= SCANNER_MESSAGE_LAST) {
        HandleScannerMessage(targetLink, message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

HWND ScanTargetCreate(AppContext* link) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ScanTargetProc;
    windowClass.lpszClassName = u"ScanTarget";
    RegisterClassW(&windowClass); // once; later calls find it registered
    // The window procedure reads this global, so it is set before a scanner message can be
    // dispatched.
    targetLink = link;
    link->mainWindow = CreateWindowExW(0, u"ScanTarget", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                       nullptr, nullptr, nullptr);
    SetScanReceiver(link, nullptr, RecordScan);
    scanTargetScans.clear();
    scanTargetTraces.clear();
    StandinSetTrace(RecordTrace);
    return link->mainWindow;
}

void ScanTargetDestroy(AppContext* link) {
    // Unloading comes before the trace is switched off, so the driver's unregistration is still
    // recorded.
    UnloadScannerLink(link);
    StandinSetTrace(nullptr);
    DestroyWindow(link->mainWindow);
    link->mainWindow = nullptr;
}

void ScanTargetPump(size_t count) {
    MSG msg;
    // The count is a total since ScanTargetCreate and is tested first, because GetMessageW blocks
    // on an empty queue.
    while (scanTargetScans.size() < count && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
}
