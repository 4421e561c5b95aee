// HoldFolderAlone for the Windows build: the folder's lock file, created when
// missing and kept open with no sharing for the rest of the process. Windows
// refuses to delete, move or open a file so held, so nothing done in the
// folder lets go of it; the system closes it when the process ends.
#include <windows.h>

#include <initializer_list>

BOOL HoldFolderAlone(LPCWSTR folder, LPCWSTR lockFileName) {
    WCHAR path[MAX_PATH];
    int length = 0;
    for (LPCWSTR part : {folder, L"\\", lockFileName}) {
        for (; *part; part++) {
            if (length + 1 >= MAX_PATH) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return FALSE;
            }
            path[length++] = *part;
        }
    }
    path[length] = 0;
    HANDLE lock = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE) return FALSE; // kept open: the hold is the handle
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
