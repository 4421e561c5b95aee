// The single application object and its exit teardown.
//
// The constructor runs before WinMain (static construction) and registers
// the teardown with the runtime, so the scanner link is unloaded on every
// normal exit of the process, whichever path leads there.
#include "app/appcontext.h"

#include "app/scanner_link.h"

#include <cstdlib>

AppContext appContext;

static void AppContextTeardown(void) {
    UnloadScannerLink(&appContext);
}

AppContext::AppContext()
    : instance(nullptr), commandBands(nullptr), mainWindow(nullptr), scanReceiver(nullptr),
      scanLibrary(nullptr), systemLibrary(nullptr), linkLoaded(0), driverKind(0),
      currentForm(nullptr), API_GetBarData(nullptr), SCAN_SendCommand(nullptr),
      API_GoodRead(nullptr), VibratorOn(nullptr), savedEditProc(nullptr), scanText{}, scanType(0),
      indicator2State(0), indicator3State(0), scanInProgress(0) {
    // Once per process, however many contexts are made (tests make their own).
    static const int registered = std::atexit(AppContextTeardown);
    (void)registered;
}
