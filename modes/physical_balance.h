// Physical Balance (command 15202, dialog 115 "Updating Physical Balance"): a
// stock count by bin. It works as Bins After Storage does, on the same bin
// list, with these differences: each pack is recorded with the date and time
// of its scan, in q4pbl.txt; a pack number of blanks is ignored without a
// notice; and Enter or Tab in the Pack No field submits that field's own text.
//
// Results: the handlers' results are read by nobody (1 accepted or handled,
// 0 refused or ignored); the init handler gives 0 when the form cannot run.
#pragma once

#include "forms/scanform.h"
#include "table/memtable.h"

// Balance packs table: BinLocation (50), PackNo (25) (a line's date and time
// stay in q4pbl.txt); key 1 PackNo (unique); the counts per bin are kept
// beside the bins.
extern const FieldDef BalanceFields[];
extern const KeyDef BalanceKeys[];

// Runs the form; returns 1 once it has closed.
int StartPhysicalBalanceForm();
INT_PTR CALLBACK PhysicalBalanceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int PhysicalBalanceInit(ScanForm* form);
void LoadPhysicalBalanceTables(ScanForm* form);
void ConfirmBalanceLocation(ScanForm* form);
// location: 50 characters.
void CountBalancePacksAtLocation(ScanForm* form, const char* location);
int HandleBalancePackScan(ScanForm* form, const char* text);
// Blanks a balance record: 50, 25, 10 and 10 blanks, each followed by its NUL.
char* BlankBalanceRecord(char* record);
