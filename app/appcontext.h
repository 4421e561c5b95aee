// The single application object: what the shell, the scanner link and the
// scan form share for the whole run of the process.
//
// One global, `appContext`, constructed statically before WinMain runs; its
// constructor registers the exit teardown that unloads the scanner link.
// Every member starts zero. Members keep the order below.
#pragma once

#include "windows.h"

struct ScanForm;

// Where decoded scans go: receiver(form, 8-bit text, driver's type value).
typedef int (*ScanReceiver)(ScanForm* form, const char* text, int type);

// Scanner driver entry points, looked up by name in the vendor libraries.
// The program relies on no return value of any of them.
typedef DWORD (*ApiRegisterFn)(HWND window);
typedef DWORD (*ApiGetBarDataFn)(BYTE* buffer, DWORD* length, int* type);
typedef DWORD (*ScanSendCommandFn)(DWORD command, DWORD number, char* text);
typedef DWORD (*ApiGoodReadFn)(void);
typedef DWORD (*VibratorOnFn)(DWORD on);
typedef DWORD (*ApiUnregisterFn)(void);
typedef DWORD (*DecDisconnectFn)(void);

struct AppContext {
    HINSTANCE instance;
    HWND commandBands; // none when the bands could not be created
    HWND mainWindow;   // none until start-up has created and shown it
    ScanReceiver scanReceiver;
    HMODULE scanLibrary;   // SCANAPIAX.dll or DECODER.DLL
    HMODULE systemLibrary; // SYSAPIAX.DLL or DEVICEAPI.DLL
    int linkLoaded;        // 1 once the scanner link has finished loading
    int driverKind;        // 0 none, 1 first family, 2 second family
    ScanForm* currentForm; // the open form; none between forms
    ApiGetBarDataFn API_GetBarData;
    ScanSendCommandFn SCAN_SendCommand;
    ApiGoodReadFn API_GoodRead;
    VibratorOnFn VibratorOn;
    WNDPROC savedEditProc; // the edit controls' own procedure
    char scanText[1024];   // last scan, NUL-terminated, at most 1023 characters
    int scanType;
    int indicator2State;
    int indicator3State;
    int scanInProgress; // 1 while a scan's handler runs, its notices and questions included

    AppContext();
};

extern AppContext appContext;
