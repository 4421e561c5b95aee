// Common controls subset of the platform: command bands, command bar,
// toolbar buttons and image lists. The bands, their menu bar, buttons and
// adornments are held by the window core, so that a display draws them and
// turns a choice into WM_COMMAND to the bands' parent.
#pragma once

#include "wintypes.h"

OSTRA_DECLARE_HANDLE(HIMAGELIST);

typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX;

#define ICC_BAR_CLASSES 0x00000004u
#define ICC_COOL_CLASSES 0x00000400u

#define CLR_DEFAULT 0xFF000000u
#define CLR_NONE 0xFFFFFFFFu
#define IMAGE_BITMAP 0

// Band records (cbSize is 76, the size of the record on the terminal).
typedef struct tagREBARBANDINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fStyle;
    COLORREF clrFore;
    COLORREF clrBack;
    LPWSTR lpText;
    UINT cch;
    int iImage;
    HWND hwndChild;
    UINT cxMinChild;
    UINT cyMinChild;
    UINT cx;
    HBITMAP hbmBack;
    UINT wID;
    UINT cyChild;
    UINT cyMaxChild;
    UINT cyIntegral;
    UINT cxIdeal;
    LPARAM lParam;
} REBARBANDINFOW, REBARBANDINFO, *LPREBARBANDINFO;

#define RBBIM_STYLE 0x0001u
#define RBBIM_COLORS 0x0002u
#define RBBIM_TEXT 0x0004u
#define RBBIM_IMAGE 0x0008u
#define RBBIM_CHILD 0x0010u
#define RBBIM_CHILDSIZE 0x0020u
#define RBBIM_SIZE 0x0040u
#define RBBIM_BACKGROUND 0x0080u
#define RBBIM_ID 0x0100u

#define RBBS_BREAK 0x0001u
#define RBBS_FIXEDSIZE 0x0002u
#define RBBS_CHILDEDGE 0x0004u
#define RBBS_HIDDEN 0x0008u
#define RBBS_GRIPPERALWAYS 0x0080u
#define RBBS_NOGRIPPER 0x0100u

#define RBS_VARHEIGHT 0x0200u
#define RBS_BANDBORDERS 0x0400u

// Adornment flags for CommandBands_AddAdornments.
#define CMDBAR_HELP 0x0001u
#define CMDBAR_OK 0x0002u

typedef struct _TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    DWORD_PTR dwData;
    INT_PTR iString;
} TBBUTTON, *LPTBBUTTON;

#define TBSTATE_ENABLED 0x04
#define TBSTYLE_BUTTON 0x00
#define TB_ADDBUTTONSW (WM_USER + 68)

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCWSTR bitmap, int cx, int grow,
                               COLORREF mask, UINT type, UINT flags);
BOOL ImageList_Destroy(HIMAGELIST list);
// The number of images in the list; 0 for a list that does not exist.
int ImageList_GetImageCount(HIMAGELIST list);
HWND CommandBands_Create(HINSTANCE instance, HWND parent, UINT id, DWORD styles,
                         HIMAGELIST images);
BOOL CommandBands_AddBands(HWND bands, HINSTANCE instance, UINT count, LPREBARBANDINFO info);
HWND CommandBands_GetCommandBar(HWND bands, UINT index);
BOOL CommandBands_AddAdornments(HWND bands, HINSTANCE instance, DWORD flags,
                                LPREBARBANDINFO info);
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button);
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int images, int cx, int cy);
BOOL CommandBar_Show(HWND bar, BOOL show);
