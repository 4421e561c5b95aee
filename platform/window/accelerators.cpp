// TranslateAcceleratorW: a key that an accelerator table names becomes
// WM_COMMAND (command, 1) to the given window instead of reaching the focus.
//
// Virtual-key entries match a WM_KEYDOWN of their key with the same Shift
// state; entries that need Ctrl or Alt never match, as the displays feed no
// such modifiers. Character entries ("^A" is character 1) match a WM_CHAR of
// their character. A disabled window (an owner under a modal form) takes no
// accelerator.
#include "window/core.h"
#include "window/resources.h"

namespace {

constexpr WORD kVirtualKey = 0x01;
constexpr WORD kShift = 0x04;
constexpr WORD kControlOrAlt = 0x08 | 0x10;

int Matches(const ResourceAccel& entry, const MSG* msg) {
    if ((entry.flags & kControlOrAlt) != 0) return 0;
    if ((entry.flags & kVirtualKey) == 0)
        return msg->message == WM_CHAR && msg->wParam == entry.key;
    int shift = (entry.flags & kShift) != 0;
    return msg->message == WM_KEYDOWN && msg->wParam == entry.key && shift == CoreShiftDown();
}

} // namespace

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg) {
    const std::vector<ResourceAccel>* entries = ResourceAccelerators(table);
    if (entries == nullptr || msg == nullptr || !IsWindowEnabled(window)) return 0;
    for (const ResourceAccel& entry : *entries) {
        if (Matches(entry, msg)) {
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.command, 1), 0);
            return 1;
        }
    }
    return 0;
}
