// Loading Report (command 15201): checking the loading of one vehicle
// against its loading report LR.TXT, marking each planned pack as loaded in
// the report itself.
//
// The form (dialog 114) owns the report table (slot 0 of `tables`) and
// LR.TXT (slot 0 of `files`; LR.PRV sits in slot 1 only while the form
// loads). A pack is accepted only once LR.TXT holds it as loaded: its status
// byte rewritten in place, or its line appended. A write that fails leaves
// the pack as it was, so that it can be scanned again.
#pragma once

#include "windows.h"

#include "table/schema.h"

struct ScanForm;

// Table descriptors (the slotted layout is drawn in loading_report.cpp).
extern const FieldDef ReportFields[];
extern const KeyDef ReportKeys[];

// The open loading report form, set by StartLoadingReportForm; none before
// and after.
extern ScanForm* loadingReportForm;

// The start routine of command 15201: runs the form; returns 1 once closed.
int StartLoadingReportForm();

// The form's dialog procedure, also called for its subclassed fields: Enter
// released in Pack No checks the shown pack again.
INT_PTR CALLBACK LoadingReportDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The init handler: 1 when the form can run; 0 after a notice when LR.TXT is
// missing or held by another program.
int LoadingReportInit(ScanForm* form);

// Fills the report table from LR.TXT, carries the loaded packs of LR.PRV
// over and deletes it, and shows the counts.
void LoadReportTable(ScanForm* form);

// Checks one scanned pack number against the report and accepts or refuses it.
void HandleReportPackScan(ScanForm* form, const char* text);
