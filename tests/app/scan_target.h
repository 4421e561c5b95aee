// What the scanner link tests share: a window that hands the driver's
// notifications to a link (as the main window procedure does), a receiver and
// a trace sink that record what arrived, and a pump for the message queue.
#pragma once

#include "app/scanner_link.h"

#include <cstddef>
#include <string>
#include <vector>

// What the receiver and the driver's trace got since the last ScanTargetReset.
extern std::vector<std::string> scanTargetScans;
extern std::vector<std::string> scanTargetTraces;

// A visible window whose scanner messages go to HandleScannerMessage(link);
// link gets the window as mainWindow and the recording receiver, and the
// driver's trace is recorded from now on. Returns the window, or none.
HWND ScanTargetCreate(AppContext* link);
// Destroys the window, unloads the link and stops recording the trace.
void ScanTargetDestroy(AppContext* link);
// Takes and dispatches messages until `count` scans have arrived.
void ScanTargetPump(size_t count);
