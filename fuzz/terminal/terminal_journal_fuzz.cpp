// Fuzz target: the journal overlay's reading over arbitrary journal bytes.
// Checks that something is always shown, that no shown text holds a control
// character, and that the rows fit the width and the height asked for.
//
// Input: one byte of width (1 to 64, and whether the bytes start the file),
// one byte of rows (0 to 31), then the journal's bytes.
#include "display/terminal_journal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

bool Printable(const std::u16string& text) {
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int width = data[0] % 64 + 1;
    int fromStart = data[0] >> 7;
    int rows = data[1] % 32;
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    TermJournalShown shown;
    TermJournalRead(bytes, fromStart, &shown);
    Check(!shown.title.empty() && !shown.entries.empty(), "something is shown");
    Check(Printable(shown.title), "the title is printable");
    for (const std::u16string& entry : shown.entries)
        Check(Printable(entry), "an entry is printable");
    std::vector<std::u16string> shownRows = TermJournalRows(shown.entries, width, rows);
    Check((int)shownRows.size() <= rows, "the rows fit the height");
    Check(rows == 0 || !shownRows.empty(), "a row is shown where there is room");
    for (const std::u16string& row : shownRows)
        Check((int)row.size() <= width, "a row fits the width");
    return 0;
}
