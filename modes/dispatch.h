// Packs For Dispatch (command 15203): loading the packs of a booking
// (book.txt) without going over the weight required of each material,
// batch and grade, recording every loaded pack at once in data.txt.
//
// The form (dialog 116) owns three tables (book in slot 2, in which a booked
// pack is marked loaded with its location; loaded in slot 3, the packs of
// data.txt that the booking does not hold; requirements in slot 4 of
// `tables`) and two files (book.txt in slot 0,
// data.txt in slot 1 of `files`). A pack is accepted only once its line is
// on disk in data.txt; a pack whose line could not be written is refused
// and can be scanned again.
#pragma once

#include "windows.h"

#include "modes/dispatch_counters.h"
#include "table/schema.h"
#include "util/amount_exact.h"

struct ScanForm;

// Table descriptors (slotted layouts drawn in dispatch.cpp).
extern const FieldDef BookFields[];
extern const KeyDef BookKeys[];
extern const FieldDef LoadedFields[];
extern const KeyDef LoadedKeys[];
extern const FieldDef RequirementFields[];
extern const KeyDef RequirementKeys[];

// The open dispatch form, set by StartDispatchForm; none before and after.
extern ScanForm* dispatchForm;

// The start routine of command 15203: runs the form; returns 1 once closed.
int StartDispatchForm();

// The form's dialog procedure, also called for its subclassed fields: Enter
// released in Pack No handles the typed pack, in Location recounts.
INT_PTR CALLBACK DispatchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The init handler: 1 when the form can run, 0 (after the notice "Missing File
// book.txt") when it cannot.
int DispatchInit(ScanForm* form);

// Fills the three tables from book.txt (in batches of 25000 lines) and
// data.txt, then shows the counters.
void LoadDispatchTables(ScanForm* form);

// Checks one pack number (scanned or typed) and accepts or refuses it.
void HandleDispatchPackScan(ScanForm* form, const char* text);

// The weight check for a candidate pack of packWeight (exact, see
// amount_exact.h) against the selected requirement. true: it fits, and the
// counters now show it counted; false: it would exceed the requirement,
// nothing shown.
bool CheckLoadingRequirement(ScanForm* form, AmountUnits packWeight);

// Recounts and shows the counters of the current selection.
void RefreshDispatchCounters(ScanForm* form);

// The serial of the requirement whose material, batch and grade (each 50
// characters) are the three texts; -1 when there is none.
int FindRequirementSerial(ScanForm* form, const char* material, const char* batchRef,
                          const char* grade);

// The counters of a selection (location: its 2 characters; serial: the
// requirement serial text, "000-1" for none) over the open form's loaded
// packs, from the running sums that every shown counter comes from.
void DispatchCountsFromSums(ScanForm* form, const char* location, const char* serial,
                            DispatchCounts* counts);

// The same counters found by walking every booked pack marked loaded and
// every pack of the loaded table: slow, kept as the reference that the
// running sums must equal.
void DispatchCountsWalk(ScanForm* form, const char* location, const char* serial,
                        DispatchCounts* counts);

// The selection that the form's fields name now, as the counters take it:
// location (3 bytes: 2 characters and a NUL) and serial text (32 bytes).
void DispatchSelectionOfForm(ScanForm* form, char* location, char* serial);
