// Bins After Storage (command 15101, dialog 113 "Bin Update"): the operator
// scans a bin label, which becomes the current location, then the packs put
// into that bin. Each new pack is appended to binpack.txt as "location,pack"
// before it counts as accepted; a pack already recorded (in this run or in the
// kept file) is refused with the bin where it was recorded.
//
// Results: the handlers' results are read by nobody (1 accepted or handled,
// 0 refused); the init handler gives 0 when the form cannot run.
#pragma once

#include "forms/scanform.h"
#include "table/memtable.h"

// Packs table: BinLocation (50) then PackNo (25); key 1 PackNo (unique)
// (the counts per bin are kept beside the bins: bin_list.h).
extern const FieldDef BinPackFields[];
extern const KeyDef BinPackKeys[];

// Runs the form; returns 1 once it has closed.
int StartBinUpdateForm();
INT_PTR CALLBACK BinUpdateDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int BinUpdateInit(ScanForm* form);
void LoadBinUpdateTables(ScanForm* form);
void ConfirmBinLocation(ScanForm* form);
// location: 50 characters.
void CountPacksAtLocation(ScanForm* form, const char* location);
int HandleBinPackScan(ScanForm* form, const char* text);
