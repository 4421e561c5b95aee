// Process start-up of the Windows build: desktop Windows starts a -municode
// program at wWinMain, which hands over to the program's own WinMain (named
// TerminalWinMain by include/windows.h) with the same arguments.
//
// Before that, libraries are made to load only from the program's folder
// and the system folder, never from the current directory or the search
// path, as the scanner driver libraries must.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return TerminalWinMain(instance, previous, commandLine, showCommand);
}
