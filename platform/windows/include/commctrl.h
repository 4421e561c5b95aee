// The Windows build's commctrl.h: the real one, plus the terminal's command
// bands and command bar, which desktop Windows lacks. commandbands.cpp makes
// them from a rebar, a toolbar and the window's own menu bar.
#pragma once

#include_next <commctrl.h>

HWND CommandBands_Create(HINSTANCE instance, HWND parent, UINT id, DWORD styles, HIMAGELIST images);
BOOL CommandBands_AddBands(HWND bands, HINSTANCE instance, UINT count, LPREBARBANDINFOW info);
HWND CommandBands_GetCommandBar(HWND bands, UINT index);
BOOL CommandBands_AddAdornments(HWND bands, HINSTANCE instance, DWORD flags, LPREBARBANDINFOW info);
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button);
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int images, int cx, int cy);
BOOL CommandBar_Show(HWND bar, BOOL show);
