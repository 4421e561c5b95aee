// The resource loader's internal interface: registering compiled resource
// files and reading the parsed menus, icons and accelerator tables that the
// loader's handles stand for. For platform/window/, platform/commctrl/ and
// the generated registration of each embedded resource file.
//
// Promises:
//  - a registered image is searched in registration order; the first record
//    whose type and name match wins (languages are not told apart: every
//    resource of the program is in one language);
//  - a malformed image is never read out of bounds: the records before the
//    fault are kept and the rest is ignored;
//  - handles (HRSRC, HMENU, HICON, HACCEL) stay valid until the process ends;
//    loading the same menu or table twice gives the same handle.
#pragma once

#include "display/display.h"
#include "windows.h"

#include <cstddef>
#include <vector>

// Registers one compiled resource file (a .res image). The bytes stay the
// caller's and must live until the process ends (embedded data does).
// Returns 1, or 0 when the image is malformed (what came before is kept).
int ResourceRegisterImage(const void* data, std::size_t size);

// The drop-downs of a menu loaded with LoadMenuW, or null for a handle that
// LoadMenuW did not give. A drop-down's own drop-downs are not kept apart:
// their items follow in its item list, in template order.
const std::vector<ViewMenu>* ResourceMenuBar(HMENU menu);

// The resource id of an icon loaded with LoadIconW; 0 for a handle that
// LoadIconW did not give or an icon stored under a name.
int ResourceIconId(HICON icon);

// One entry of an accelerator table, as stored (flags: FVIRTKEY 0x01,
// FSHIFT 0x04, FCONTROL 0x08, FALT 0x10).
struct ResourceAccel {
    WORD flags;
    WORD key;
    WORD command;
};

// The entries of a table loaded with LoadAcceleratorsW, or null.
const std::vector<ResourceAccel>* ResourceAccelerators(HACCEL table);
