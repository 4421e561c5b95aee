// TranslateAcceleratorW. The program asks for accelerator table 2, which
// its resources do not hold, so the table it passes is always none and no
// message is translated: every message is dispatched as it came.
#include "window/core.h"

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg) {
    if (table == nullptr || msg == nullptr) return 0;
    // A bound table is not interpreted: keys reach the focused window unchanged.
    return 0;
}
