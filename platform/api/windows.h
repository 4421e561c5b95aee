// The platform API as the program sees it: the one header the program's
// folders include for the operating system's services.
#pragma once

#include "wintypes.h"
#include "winbase.h"
#include "wingdi.h"
#include "winuser.h"

// The program's entry point, called by the platform's process start-up.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
