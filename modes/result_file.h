// Opening a result file that keeps earlier work (binpack.txt, q4pbl.txt,
// data.txt): made when missing, never emptied when it is there but does not
// open, and rid of an incomplete last line a cut write left.
#pragma once

#include "textfile/textfile.h"

// Opens the result file for appending to what it holds. A missing file is
// made empty (*existed false). One that is there is opened (*existed true)
// and an incomplete last line is taken out of it, synced, its bytes kept for
// the journal (TextFile::cutFragment) and nothing said: its scan was never
// signalled. Two files of the name in other letters (Binpack.txt and
// BINPACK.TXT) are named with the reason ("binpack.txt cannot be opened: more
// than one file has this name in other letters") and 0 is given: the form
// must not open. 1 otherwise; a file that is there but does not open for
// another reason (access denied, read-only storage, held by another program)
// or a missing one that could not be made stays unopened, and every pack is
// then refused as not written.
int OpenResultFile(TextFile* file, const char* name, bool* existed);
