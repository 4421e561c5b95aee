// Refused scans for the Windows build: the desktop's display hands every read
// to the program, so there is never one to hear of or to take.
#include <windows.h>

BOOL RegisterRefusedScans(HWND, UINT) {
    return TRUE;
}

int TakeRefusedScan(LPWSTR text, int size) {
    if (text != nullptr && size > 0) text[0] = 0;
    return 0;
}
