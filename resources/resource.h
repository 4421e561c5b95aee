// Resource and control numbers of the program's resources.
//
// Shared by the resource script and the code: every number here is fixed,
// because the shell, the work modes and the host's expectations name them.
// Only #define lines: the resource compiler reads this file too.
#pragma once

// Strings.
#define IDS_APP_TITLE 1
#define IDS_WINDOW_CLASS 2

// Images.
#define IDB_BAND_IMAGES 3
#define IDI_APP_ICON 101
#define IDB_TOOLBAR 111

// Menu bar and its commands (the toolbar sends the same four mode commands).
#define IDR_MAIN_MENU 102
#define IDM_BINS_AFTER_STORAGE 15101
#define IDM_LOADING_REPORT 15201
#define IDM_PHYSICAL_BALANCE 15202
#define IDM_PACKS_FOR_DISPATCH 15203
#define IDM_ABOUT 15300
#define IDM_CLOSE_MAIN 15301 // handled by the main window; no item sends it

// Dialog templates.
#define IDD_ABOUT 105
#define IDD_BIN_UPDATE 113
#define IDD_LOADING_REPORT 114
#define IDD_PHYSICAL_BALANCE 115
#define IDD_DISPATCH 116

// About box.
#define IDC_ABOUT_EDIT 1000

// Bin Update (113) and Updating Physical Balance (115).
#define IDC_LOCATION 318
#define IDC_PACK_NO 316
#define IDC_TOTAL_PACKS 315
#define IDC_LOC_PACKS 320

// Validating Loading Report (114).
#define IDC_REPORT_PACK_NO 301
#define IDC_VEHICLE 302
#define IDC_MATERIAL_NAME 303
#define IDC_BATCH_NAME 304
#define IDC_GRADE_NAME 305
#define IDC_SCANNED_PACKS 314
#define IDC_REPORT_PACKS 315
#define IDC_VEHICLE_LABEL 1001
#define IDC_MATERIAL_LABEL 1002

// Packs for Loading (116): Location 318 and Pack No 316 as above.
#define IDC_MATERIAL 1002
#define IDC_BATCH 1003
#define IDC_GRADE 1004
#define IDC_MAT_PACKS 321
#define IDC_REQ_PACKS 322
#define IDC_TOTAL_WEIGHT 323
#define IDC_LOC_WEIGHT 324
#define IDC_MAT_WEIGHT 325
#define IDC_REQ_WEIGHT 326

// The accelerator table is stored under the name MAINKEYS, not a number.
