// The day's journal: one line in journal.txt (program folder) for each event
// of a work mode, so that a supervisor can read why a scan was refused and an
// integrator can replay the day (ostrascan --replay).
//
// Promises:
//  - the journal never costs an accepted scan anything: its lines follow the
//    scan's own (already synced) write, without a sync of their own; they are
//    made durable in batches (every kJournalFlushLines lines and when a form
//    closes);
//  - a journal that cannot be opened or written is shown to the operator once
//    (when a form starts or ends, never while a scan waits) and then left
//    alone until the next form: scanning and the result files go on exactly
//    as without it;
//  - it holds nothing the data files and the screen do not already hold;
//  - when it would grow past its size limit it is renamed to journal.old
//    (replacing the older one) and started anew, so both stay whole;
//  - it leaves the result files their room: while the device folder's volume
//    has less free than the reserve (1 MiB, or OSTRA_JOURNAL_RESERVE bytes)
//    it writes nothing more and is told once, as when it cannot be written.
//    The free space is asked when the journal opens and then once every
//    kJournalFlushLines lines, every line once it is near the reserve.
//
// Line layout (comma-separated, CR LF, Windows-1252, like the other files):
//
//   | Date dd/mm/yyyy | Time hh:mm:ss | Mode | Event | Text | Outcome | Detail | Fields | Key |
//
// Text and Detail are escaped so that no cell holds a separator: '\' as
// "\\", and ',', '"' and control bytes as "\xHH" (the script language's
// escapes, so a cell can be pasted into a script); an empty cell is written
// as one blank, as the text file layer writes every empty field. Events:
//   open      Text: the mode's name                 a work mode's form starts
//   files     Detail: "bin.txt 300 lines; ..."      its files, once it is ready
//   scan      Text: the scan as received, cut to the mode's widest field;
//             Outcome: accepted, refused, location (a bin label taken as the
//             location) or ignored; Detail: the line written ("data.txt: ..."
//             or "LR.TXT line N: Y"), the notice shown, "location now B01",
//             or "nothing recorded"; Fields: the editable fields before the scan
//   typed     as scan, for Enter or Tab released in a field: Text is the
//             field's text; Key: "ID enter" or "ID tab"
//   busy      Text: a scan refused because an earlier scan's box was open
//   question  Text: the question; Outcome: yes, no or cancel
//   notice    Text: the notice; Outcome: ok or cancel
//   scanner   Text: lost or back: the scanner's device went away (the driver
//             keeps opening it) or is there again
//   close     Text: the mode's name; Detail: "not opened" when its form refused
// A scan's or typed entry's line is written when it has been handled, so the
// questions, notices and busy scans it saw come before it.
// Fields lists the editable fields as "ID=text" joined by ';' (a ';' in a
// text as "\x3B"), without the blanks that pad them.
//
// One thread; the journal is a process-wide singleton like appContext.
#pragma once

#include "windows.h"

enum {
    kJournalFlushLines = 32,
    kJournalDefaultLimit = 4 * 1024 * 1024, // bytes; OSTRA_JOURNAL_LIMIT sets it
    kJournalDefaultReserve = 1024 * 1024,   // bytes; OSTRA_JOURNAL_RESERVE sets it
};

// Installs the journal as the listener of the scan form's events
// (SetFormEvents): a work mode's form starting, ready and ended, its typed
// Enter and Tab, its notices and questions answered. Forms of other commands
// are not journaled. The shell calls it at start-up; JournalSetEnabled(true)
// calls it too. Returns 1.
int JournalInstall();

// A scan (kind "scan", key "") or a typed Enter / Tab (kind "typed", key
// "ID enter" / "ID tab") is about to be handled by the open form;
// JournalEventEnd writes its line with the outcome, from what happened in
// between (signals, notices, lines written).
void JournalEventBegin(const char* kind, const char* text, const char* key);
void JournalEventEnd();

// A scan that arrived while an earlier one was still being handled; the
// refuse signal that follows is the busy scan's, not the earlier one's.
void JournalScanRefusedBusy(const char* text);

// A scan the display refused before the program saw it (incomplete: it came
// in pieces; otherwise the screen was too small): an "unread" line while a
// work mode's form is open; the refuse signal that follows is its own.
void JournalScanRefusedUnread(const char* text, bool incomplete);

// The scanner link gave the accept (3) or refuse (2) signal.
void JournalSignal(unsigned flags);

// The scanner's device was lost (available false) or is back: a "scanner"
// line while a work mode's form is open. A form that opens while the device
// is lost says so after its files line.
void JournalScannerState(bool available);

// Makes everything written so far durable (a form closing calls it).
void JournalFlush();

// For tests that count a mode's own file operations: with the journal off no
// line is written and nothing is opened. Enabling it also installs it.
void JournalSetEnabled(bool enabled);

// For tests: sets the size limit in bytes (0: the default or OSTRA_JOURNAL_LIMIT)
// and forgets an earlier failure, so the next event opens the journal again.
void JournalReset(long limit);

// Escapes text for a journal cell into out (at most outSize - 1 bytes, never
// cutting an escape); fieldText: also ';', which separates the Fields cell's
// items. Returns out.
char* JournalEscape(const char* text, char* out, size_t outSize, bool fieldText = false);
