// GetProcAddressW for the Windows build: desktop Windows looks entry points
// up by narrow name only. Entry names are ASCII; a name with any other
// character, or longer than any entry name can be, is not found.
#include <windows.h>

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
    if (IS_INTRESOURCE(procName)) return GetProcAddress(module, reinterpret_cast<LPCSTR>(procName));
    char name[256];
    size_t length = 0;
    for (; procName[length] != 0; length++) {
        if (length + 1 >= sizeof name || procName[length] > 0x7F) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        name[length] = static_cast<char>(procName[length]);
    }
    name[length] = 0;
    return GetProcAddress(module, name);
}
