// Reading dialog templates: the standard binary DLGTEMPLATE with its items,
// into plain records. The extended form (DLGTEMPLATEEX, which starts with
// version 1 and signature 0xFFFF) is refused: the program's resources are
// written as DIALOG, never DIALOGEX.
//
// DLGTEMPLATE, 2-byte aligned (the header is the DLGTEMPLATE record):
//   offset  size  field
//   0       4     style
//   4       4     extended style
//   8       2     cdit, the number of items
//   10      2x4   x, y, cx, cy in dialog units
//   18      var   menu:  0x0000 none | 0xFFFF ordinal | NUL-terminated UTF-16
//           var   class: same forms (the dialog's window class)
//           var   title: NUL-terminated UTF-16
//           2+var with DS_SETFONT: point size, then the face name
// then cdit items, each starting on a 4-byte boundary (from the template's
// start):
//   0       4     style
//   4       4     extended style
//   8       2x4   x, y, cx, cy
//   16      2     id
//   18      var   class: 0xFFFF + atom (0x80 button, 0x81 edit, 0x82 static,
//                 0x83 list box, 0x84 scroll bar, 0x85 combo box) or a name
//           var   title: 0xFFFF + ordinal (an icon's resource id) or text
//           2+n   extra data: its byte count, then the bytes
#pragma once

#include "windows.h"

#include <string>
#include <vector>

struct DialogItem {
    DWORD style;
    DWORD exStyle;
    int x, y, cx, cy; // dialog units
    int id;
    std::u16string className; // "BUTTON", "EDIT", ... for atoms
    std::u16string title;
    int titleOrdinal; // 0 when the title is a text
};

struct DialogShape {
    DWORD style;
    DWORD exStyle;
    int x, y, cx, cy; // dialog units
    std::u16string title;
    int pointSize; // 0 without DS_SETFONT
    std::u16string face;
    std::vector<DialogItem> items;
};

// Reads the template at data; size bounds the read (it is the resource's
// size, or a generous limit for a template built in memory). Returns 1, or
// 0 when the template is cut short or malformed (shape is then unusable).
int DialogParseTemplate(const void* data, size_t size, DialogShape* shape);
