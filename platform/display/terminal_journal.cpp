// The journal overlay's reading (see terminal_journal.h).
#include "display/terminal_journal.h"

#include "kernel/kernel.h"

#include "winbase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal's columns (forms/journal.h).
enum { kDate, kTime, kMode, kEvent, kText, kOutcome, kDetail, kFields, kKey, kColumns };

// Enough of the journal's end for a screenful of its longest lines.
const long kTailBytes = 64 * 1024;

typedef std::vector<std::string> Cells;

std::vector<std::string> LinesOf(const std::string& bytes, int fromStart) {
    std::vector<std::string> lines;
    size_t start = 0;
    if (!fromStart) { // the tail begins inside a line
        size_t end = bytes.find('\n');
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size(); // a line still being written
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The cells of a journal line; false when it has not the journal's columns.
// No cell holds a comma: the journal escapes it.
bool CellsOf(const std::string& line, Cells* cells) {
    cells->clear();
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        cells->push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (cells->size() != kColumns) return false;
    for (std::string& cell : *cells)
        if (cell == " ") cell.clear(); // the text layer's empty cell
    return !(*cells)[kEvent].empty();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "\\" and "\xHH" back to their bytes; anything else stays as written.
std::string Unescaped(const std::string& cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (cell[i] == '\\' && i + 3 < cell.size() && cell[i + 1] == 'x' &&
                   HexDigit(cell[i + 2]) >= 0 && HexDigit(cell[i + 3]) >= 0) {
            out.push_back((char)(HexDigit(cell[i + 2]) * 16 + HexDigit(cell[i + 3])));
            i += 3;
        } else {
            out.push_back(cell[i]);
        }
    }
    return out;
}

// Code page bytes as the screen's characters, control characters as '?'.
std::u16string Shown(const std::string& bytes) {
    std::u16string text(bytes.size(), u'\0');
    int length = bytes.empty() ? 0
                               : MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(),
                                                     (LPWSTR)text.data(), (int)text.size());
    text.resize(length > 0 ? (size_t)length : 0);
    for (char16_t& c : text)
        if (c < 0x20 || c == 0x7F) c = u'?';
    return text;
}

std::u16string EntryOf(const Cells& cells) {
    std::u16string entry = Shown(cells[kTime]) + u" " + Shown(cells[kEvent]);
    for (int column : {kText, kOutcome})
        if (!cells[column].empty()) entry += u" " + Shown(Unescaped(cells[column]));
    if (!cells[kDetail].empty()) entry += u": " + Shown(Unescaped(cells[kDetail]));
    return entry;
}

// One entry in rows of at most width: broken at the last blank that fits,
// else cut; the rows after the first indented by two where there is room.
std::vector<std::u16string> Wrapped(const std::u16string& entry, int width) {
    std::vector<std::u16string> rows;
    std::u16string rest = entry;
    std::u16string indent;
    width = std::max(width, 1);
    while (!rest.empty()) {
        size_t room = (size_t)(width - (int)indent.size());
        if (rest.size() <= room) {
            rows.push_back(indent + rest);
            break;
        }
        size_t cut = rest.rfind(u' ', room);
        if (cut == std::u16string::npos || cut == 0) cut = room;
        rows.push_back(indent + rest.substr(0, cut));
        size_t next = rest.find_first_not_of(u' ', cut);
        rest = next == std::u16string::npos ? u"" : rest.substr(next);
        if (width > 2) indent = u"  ";
    }
    return rows;
}

void Say(TermJournalShown* shown, const std::u16string& line) {
    shown->title = u"Journal";
    shown->entries = {line};
}

} // namespace

void TermJournalRead(const std::string& bytes, int fromStart, TermJournalShown* shown) {
    std::vector<Cells> lines;
    Cells cells;
    for (const std::string& line : LinesOf(bytes, fromStart))
        if (CellsOf(line, &cells)) lines.push_back(cells);
    if (lines.empty()) return Say(shown, u"No journal lines yet.");
    const std::string mode = lines.back()[kMode];
    size_t first = lines.size();
    while (first > 0 && lines[first - 1][kMode] == mode) {
        --first;
        if (lines[first][kEvent] == "open") break;
    }
    shown->title = u"Journal: " + Shown(mode);
    shown->entries.clear();
    for (size_t i = first; i < lines.size(); ++i) shown->entries.push_back(EntryOf(lines[i]));
}

std::vector<std::u16string> TermJournalRows(const std::vector<std::u16string>& entries,
                                            int width, int rows) {
    std::vector<std::vector<std::u16string>> wrapped;
    int taken = 0;
    for (size_t i = entries.size(); i > 0; --i) {
        std::vector<std::u16string> entry = Wrapped(entries[i - 1], width);
        if (taken + (int)entry.size() > rows) {
            if (wrapped.empty()) { // the newest alone is too long: its start
                entry.resize((size_t)std::max(rows, 0));
                wrapped.push_back(entry);
            }
            break;
        }
        taken += (int)entry.size();
        wrapped.push_back(entry);
    }
    std::vector<std::u16string> shown;
    for (size_t i = wrapped.size(); i > 0; --i)
        shown.insert(shown.end(), wrapped[i - 1].begin(), wrapped[i - 1].end());
    return shown;
}

void TermJournalLoad(TermJournalShown* shown) {
    WCHAR program[4096];
    DWORD length = GetModuleFileNameW(nullptr, program, 4096);
    std::string host;
    if (length == 0 || length >= 4096 || !KernelHostPath(program, &host))
        return Say(shown, u"The program's folder is not known: no journal to show.");
    std::string path = KernelHostDirectory(host) + "/journal.txt";
    // Not blocking: a FIFO in the journal's place must not hang the screen.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        int error = errno;
        if (fd >= 0) close(fd);
        if (error == ENOENT) return Say(shown, u"No journal yet: journal.txt is not there.");
        return Say(shown, u"journal.txt cannot be read: " + Shown(strerror(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Say(shown, u"journal.txt cannot be read: it is not a file.");
    }
    long start = info.st_size > kTailBytes ? (long)info.st_size - kTailBytes : 0;
    std::string bytes((size_t)(info.st_size - start), '\0');
    size_t got = 0;
    int error = 0;
    while (got < bytes.size()) {
        ssize_t n = pread(fd, &bytes[got], bytes.size() - got, (off_t)(start + (long)got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break; // at its end: it was started anew meanwhile
        got += (size_t)n;
    }
    close(fd);
    if (error) return Say(shown, u"journal.txt cannot be read: " + Shown(strerror(error)));
    bytes.resize(got);
    TermJournalRead(bytes, start == 0, shown);
}
