// What a journal line can hold, shared by the journal's writer
// (forms/journal.cpp) and the replay converter (ostrascan --replay), so that
// the converter takes only what the writer can write.
//
// A constant header: names and numbers only, no code.
#pragma once

#include "resources/resource.h"

// The widest each cell of a line is written, by column (Date, Time, Mode,
// Event, Text, Outcome, Detail, Fields, Key; see journal.h).
constexpr int kJournalWidths[] = {10, 8, 20, 8, 255, 8, 255, 255, 12};

// The work modes journaled, with the widest field a scan is cut to, the
// fields of its form an operator may type into (ended by 0) in the order a
// replay sets them, and the fields whose Enter or Tab is journaled (the
// fields the mode subclasses, ended by 0).
struct JournalMode {
    int commandId;
    const char* name;
    int scanWidth;
    int editable[6];
    int keyed[8];
};
inline constexpr JournalMode kJournalModes[] = {
    {IDM_BINS_AFTER_STORAGE, "Bins After Storage", 50, {IDC_LOCATION, 0},
     {IDC_PACK_NO, IDC_LOCATION, IDC_TOTAL_PACKS, IDC_LOC_PACKS, 0}},
    {IDM_PHYSICAL_BALANCE, "Physical Balance", 50, {IDC_LOCATION, 0},
     {IDC_PACK_NO, IDC_LOCATION, IDC_TOTAL_PACKS, IDC_LOC_PACKS, 0}},
    {IDM_PACKS_FOR_DISPATCH, "Packs For Dispatch", 25,
     {IDC_LOCATION, IDC_PACK_NO, IDC_MATERIAL, IDC_BATCH, IDC_GRADE, 0},
     {IDC_PACK_NO, IDC_LOCATION, IDC_TOTAL_PACKS, IDC_LOC_PACKS, IDC_TOTAL_WEIGHT, IDC_LOC_WEIGHT, 0}},
    {IDM_LOADING_REPORT, "Loading Report", 25, {0},
     {IDC_VEHICLE, IDC_REPORT_PACK_NO, IDC_MATERIAL_NAME, IDC_BATCH_NAME, IDC_GRADE_NAME,
      IDC_REPORT_PACKS, IDC_SCANNED_PACKS, 0}},
};

// The Detail of a busy scan, and of the close of a form whose start refused.
inline constexpr char kJournalBusyDetail[] = "an earlier scan's box was open";
// Why the display refused an "unread" scan.
inline constexpr char kJournalIncompleteDetail[] = "incomplete scan";
inline constexpr char kJournalTooSmallDetail[] = "terminal too small";
inline constexpr char kJournalNotOpened[] = "not opened";
