// Record blankers: one per record layout, each filling every field of its
// slotted record with blanks (see textutil.h for the layouts).
#include "textutil.h"

#include <cstring>

// The caller's buffer must hold the sum of the widths plus count bytes; nothing here checks it.
// Widths {50, 25} write 77 bytes, with NULs at offsets 50 and 76.
char* BlankFields(char* record, const int* widths, int count) {
    char* field = record;
    for (int i = 0; i < count; i++) {
        memset(field, ' ', static_cast<size_t>(widths[i]));
        field[widths[i]] = 0;
        field += widths[i] + 1;
    }
    return record;
}

namespace {
// N is deduced from the table itself, so adding a width there also updates the count passed on.
template <int N> char* Blank(char* record, const int (&widths)[N]) {
    return BlankFields(record, widths, N);
}

// Order matters in these tables: changing one width shifts the offset of every later field in that
// record.
const int kBinWidths[] = {50, 25};
const int kBookWidths[] = {25, 5, 10, 1, 2};
const int kBookLineWidths[] = {25, 50, 50, 50, 10, 5};
const int kLoadedWidths[] = {25, 2};
const int kRequirementWidths[] = {50, 50, 50, 10, 5};
// Twelve widths totalling 251, plus twelve NULs: the blanker writes 263 bytes.
const int kReportWidths[] = {10, 20, 10, 10, 10, 25, 1, 50, 50, 50, 10, 5};
} // namespace

char* BlankBinRecord(char* record) {
    return Blank(record, kBinWidths);
}
char* BlankBookRecord(char* record) {
    return Blank(record, kBookWidths);
}
char* BlankBookLine(char* record) {
    return Blank(record, kBookLineWidths);
}
char* BlankLoadedRecord(char* record) {
    return Blank(record, kLoadedWidths);
}
char* BlankRequirementRecord(char* record) {
    return Blank(record, kRequirementWidths);
}
char* BlankReportRecord(char* record) {
    return Blank(record, kReportWidths);
}
