// Process start-up of the Windows build: desktop Windows starts a -municode
// program at wWinMain, which hands over to the program's own WinMain (named
// TerminalWinMain by include/windows.h) with the same arguments, or, with
// `--script FILE`, runs it under the script (script_harness.h).
//
// Before that, libraries are made to load only from the program's folder
// and the system folder, never from the current directory or the search
// path, as the scanner driver libraries must.
#include "script_harness.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments && count == 3 && std::wcscmp(arguments[1], L"--script") == 0) {
        int status = ScriptHarnessRun(instance, arguments[2], showCommand);
        LocalFree(arguments);
        return status;
    }
    LocalFree(arguments);
    return TerminalWinMain(instance, previous, commandLine, showCommand);
}
