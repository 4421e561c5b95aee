// What the two bin modes (Bins After Storage and Physical Balance) share: the
// form they run on, the bin list read from bin.txt into the bins table, the
// location check, the per-location count, and the steps of a scan that both
// take the same way. Each mode keeps its own record layout, result file and
// order of steps in its own unit; what differs between them stays there.
//
// The shared steps rely on both layouts starting with the same two fields:
//
//   | BinLocation: 50 chars | NUL | PackNo: 25 chars | NUL | (mode's own fields)
//
// and on the form's slots being used alike: files[0] the result file,
// files[1] bin.txt, tables[1] the bins table, tables[2] the packs table,
// tables[3] the strays table (the counts of locations bin.txt does not list).
// Counters: counter3 the Total, counter2 the packs at the current location.
//
// The packs at each location are a running sum kept beside its bin (or
// stray location), added to as each pack goes into the packs table, so that
// showing a bin's count costs the same however many packs it holds.
// CountBinPacksWalk counts the same by walking the packs table; the sums
// always agree with it.
#pragma once

#include "forms/scanform.h"
#include "table/memtable.h"

constexpr int kBinLocationWidth = 50;
constexpr int kBinPackNoWidth = 25;
constexpr int kBinPackNoOffset = kBinLocationWidth + 1; // PackNo's slot in both layouts
constexpr int kBinModeRecordLimit = 128;                // room for either mode's slotted record
constexpr int kBinFileBlockSize = 20480;
constexpr int kBinCountWidth = 4;      // bytes of a location's pack count
constexpr int kBinBatchLines = 10000;  // lines a file's cell index holds at a time

// The fields of both forms.
constexpr int kBinFieldTotal = 315;    // Total
constexpr int kBinFieldPackNo = 316;   // last accepted pack (read-only)
constexpr int kBinFieldLocation = 318; // current bin location (editable)
constexpr int kBinFieldAtBin = 320;    // packs at the current location

// The bins table (and the strays table): "Bin" of 50 characters and "Packs",
// the packs recorded there as a 32-bit count (never shown or written as it
// is); key 1 "Bin".
extern const FieldDef BinFields[];
extern const KeyDef BinKeys[];

// Blanks one record of a mode's layout; returns it.
typedef char* (*BinRecordBlanker)(char* record);
// Counts the packs at a 50-character location and shows the count.
typedef void (*BinLocationCounter)(ScanForm* form, const char* location);

// Creates the packs table (fields, keys) in tables[2], the bins table in
// tables[1] and the strays table in tables[3]. The form owns them from now on.
void CreateBinModeTables(ScanForm* form, const FieldDef* packFields, const KeyDef* packKeys);

// The four field fonts of both bin forms.
void SetBinFormFonts(ScanForm* form);

// Opens bin.txt (shared) into files[1]. 1, or the notice's 0 after "Missing
// bin.txt file" when it cannot be opened: the form then does not run.
int OpenBinList(ScanForm* form);

// Opens the result file into files[0] (OpenResultFile: created empty when
// it is not there, an incomplete last line taken out). An existing file is
// kept unless the operator answers No to question, which empties it. A failed
// creation is not reported here: every later write to the file fails and is
// reported then. A file that is there but cannot be opened is never emptied:
// it stays unopened and every pack is refused; when that is because two
// files have its name in other letters, they are named with the reason and 0
// is given (the form does not open).
int OpenBinResultFile(ScanForm* form, const WCHAR* name, const char* question);

// 1 when bin.txt and the result file were read to their ends; else the
// notice's 0 (the loaded rows stop short, so the form must not run on them).
int CheckBinFilesRead(ScanForm* form);

// Loads bin.txt, one bin per line (column 0, 50 characters), into the bins
// table, each with no pack counted. An empty line makes a bin of blanks.
// Comes before LoadBinResultRows, which counts the packs at their bins.
void LoadBinList(ScanForm* form);

// Reads the rows of the result file (its columns defined) into the packs
// table a batch at a time, counting every row into counter3 (a row repeating
// a pack is refused by the table and still counted) and each pack taken at
// its location (the packs of one location that follow each other at once).
// record has room for the layout that blank fills.
void LoadBinResultRows(ScanForm* form, char* record, BinRecordBlanker blank);

// The Enter and Tab the dialogs react to.
bool IsBinSubmitKey(int key);

// Routes Enter and Tab of the Pack No and Location fields to the dialog.
void SubclassBinFields(ScanForm* form);

// Shows a count in a field as the forms show every count (5 wide, no decimals).
void ShowBinCount(ScanForm* form, int controlId, int count);

// True when text, cut or filled to 50 characters, is a bin of the bins table.
bool IsValidBinLocation(ScanForm* form, const char* text);

// Counts into counter2 the packs recorded at location (50 characters) and shows
// it in field 320.
void CountBinPacks(ScanForm* form, const char* location);

// One pack more at location (its first 50 characters), a bin or not.
void BinCountAdd(ScanForm* form, const char* location);

// packs (1 or more) more at location (its first 50 characters), a bin or not.
void BinCountAddMany(ScanForm* form, const char* location, int packs);

// The running sum of the packs at location (50 characters).
int BinCountOf(ScanForm* form, const char* location);

// The same count by walking every pack of the packs table: the reference the
// running sums are tested against.
int CountBinPacksWalk(ScanForm* form, const char* location);

// Enter or Tab in the Location field: "Invalid Bin Location" (with the refuse
// signal) when the field's text is no bin, and in any case its count shown by
// count.
void ConfirmLocationField(ScanForm* form, BinLocationCounter count);

// A scanned bin label becomes the current location and its count is shown.
// 1 when text was a bin label, 0 when it is to be taken as a pack.
int TakeBinLabel(ScanForm* form, const char* text, BinLocationCounter count);

// The current location from field 318, cut or filled to 50 characters into
// location (51 bytes). 0 after "Please select valid bin location before
// scanning pack." and the refuse signal when it is no bin.
int ReadCurrentBin(ScanForm* form, char* location);

// 0 after a notice and the refuse signal when the pack number holds a character the line format
// cannot store (',' and BEL split cells, '"' and CR are dropped on reading,
// LF ends the line): written, it would be read back as another pack.
int IsStorablePackNo(const char* packNo);

// 1 after "This pack is already scanned at " and its bin, and the refuse
// signal, when packNo (25 characters) is in the packs table; 0 when it is new.
int IsPackScanned(ScanForm* form, const char* packNo);

// Puts location and packNo into a blanked record of either layout.
void FillBinPackFields(char* record, const char* location, const char* packNo);

// Appends record to the result file before anything else records the pack.
// 1 when the line is on disk; 0 after "Could not write <fileName>. Pack not
// recorded." and the refuse signal when it is not: the pack must then stay
// unrecorded.
int WriteBinResult(ScanForm* form, const char* record, const char* fileName);

// Records a pack whose line is written: packs table, field 316 showing text as
// scanned, the Total, the count of the bin the pack was written at (by count:
// a bin typed into the Location field and not yet confirmed may differ from
// the one counted last), and the accept signal.
void AcceptBinPack(ScanForm* form, const char* record, const char* text, BinLocationCounter count);
