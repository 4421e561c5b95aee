// The program's dialogs on the desktop (include/windows.h routes
// DialogBoxIndirectParamW here, through script_hooks.cpp).
//
// Promises, beyond the real call:
//  - labels (static controls) are drawn on the dialog's own colour: the one
//    its procedure gives for WM_CTLCOLORDLG, unless it answers for the label
//    itself;
//  - every control's font fits the character cell the dialog's units were
//    drawn for: a font whose digits are wider than the dialog font's
//    character (its base unit), or taller than the control, is made smaller
//    in the same face once the dialog has initialised, so that a field
//    shows as many characters as it is wide and a label its whole text;
//    the fonts made here are freed when the dialog has ended.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

INT_PTR DesktopDialogBox(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                         DLGPROC dialogProc, LPARAM initParam);

// What of the dialog's controls is cut, measured in its own fonts
// (GetTextExtentPoint32W): a label's whole text, and for a field (an edit,
// or a combo box's edit) its widest value, as many 9s as the field is wide
// in the dialog font's characters less one (the frame's): "999999" in a
// count or weight field of 28 dialog units; each must fit the control's
// text area in width and height, and each control must lie within the
// dialog. One line per cut ("control 315 \"999999\" needs 52 x 16 pixels,
// has 44 x 14"); none when everything shows whole.
std::vector<std::string> DesktopDialogCuts(HWND dialog);
