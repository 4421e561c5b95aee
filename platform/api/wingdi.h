// GDI subset of the platform: brushes, fonts, device contexts and caps.
#pragma once

#include "wintypes.h"

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define SYSTEM_FONT 13

#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

// Counts the closing NUL, so a face name holds at most 31 characters.
#define LF_FACESIZE 32

typedef struct tagLOGFONTW {
    // In pixels: negative gives the character height, positive the cell height; 9 points at 96 DPI
    // is -(9 * 96 / 72) = -12.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW;

// The caller owns the new brush and releases it with DeleteObject; stock objects need no release.
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int object);
BOOL DeleteObject(HGDIOBJ object);
HFONT CreateFontIndirectW(const LOGFONTW* font);
int GetDeviceCaps(HDC dc, int index);
