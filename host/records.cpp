// The device files' line format, read into typed cells for the host's tables.
#include "records.h"

#include "cp1252.h"

namespace host {

// Turns one raw line of a device file into the UTF-8 cells of a table row. RecordParse drives it:
// LineCells splits the line, JournalUnescape undoes escapes for the journal only, CellFit cuts to
// the column's width, and CellText converts the bytes last, so widths count file bytes and not
// UTF-8 ones. The tables of KindWidths and KindColumns are both indexed by FileKind's number and
// must stay in step.
std::vector<std::string> LineCells(std::string_view line, size_t most, std::vector<int>* starts) {
    std::vector<std::string> cells(1);
    if (starts) starts->assign(1, -1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\n' || c == '\r' || c == '"') continue;
        if (c == ',' || c == '\a') {
            cells.emplace_back();
            if (starts) starts->push_back(-1);
            continue;
        }
        // Dropped quotes still count in the place: for "A",B with its quotes, the starts are 1 and
        // 4.
        if (starts && cells.back().empty()) starts->back() = int(i);
        if (cells.back().size() < most) cells.back() += c;
    }
    return cells;
}

std::string CellFit(std::string cell, int width) {
    // The cut comes before the trim, since it can expose blanks: "AB  C" at width 4 becomes "AB
    // ", then "AB".
    if ((int)cell.size() > width) cell.resize(width);
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    return cell;
}

const std::vector<int>& KindWidths(FileKind kind) {
    // The rows must stand in the order of FileKind's values, and each needs as many widths as
    // KindColumns has names.
    static const std::vector<int> widths[5] = {
        {50, 25},
        {50, 25, 10, 10},
        {25, 2},
        {10, 20, 10, 10, 10, 25, 1, 50, 50, 50, 10},
        {10, 8, 20, 8, 255, 8, 255, 255, 12},
    };
    return widths[static_cast<int>(kind)];
}

const std::vector<const char*>& KindColumns(FileKind kind) {
    static const std::vector<const char*> columns[5] = {
        {"bin", "pack"},
        {"bin", "pack", "scan_date", "scan_time"},
        {"pack", "location"},
        {"dc_date", "dc_ref", "material_code", "batch_ref", "grade_code", "pack", "status",
         "material_name", "batch_name", "grade", "company"},
        {"ev_date", "ev_time", "mode", "event", "text", "outcome", "detail", "fields", "field_key"},
    };
    return columns[static_cast<int>(kind)];
}

std::string CellText(const std::string& bytes, bool* odd) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        bool undefined = c == 0 || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        // The flag is only ever raised, so one variable can gather the result over many cells; the
        // caller sets it to false first.
        if (undefined && odd) *odd = true;
        // A database text cannot hold NUL (PostgreSQL refuses it); raw keeps it.
        Utf8Append(out, c == 0 ? U'\uFFFD' : Cp1252CodePoint(c));
    }
    return out;
}

std::string JournalUnescape(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    // One pass from left to right, so an escaped backslash cannot start another escape: \\x41
    // gives \x41, while \x41 gives the byte 4 * 16 + 1 = 65, "A". An incomplete or unknown escape
    // stays as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (text[i + 1] == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
                hex(text[i + 3]) >= 0) {
                out += char(hex(text[i + 2]) * 16 + hex(text[i + 3]));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Record RecordParse(FileKind kind, const std::string& line) {
    const auto& widths = KindWidths(kind);
    Record rec;
    std::vector<int> starts;
    bool report = kind == FileKind::Report;
    std::vector<std::string> raw = LineCells(line, 255, report ? &starts : nullptr);
    // Index 6 is the status column; its place stays -1 when the cell is empty or the line has
    // fewer cells.
    if (report && starts.size() > 6) rec.statusAt = starts[6];
    bool odd = false;
    for (size_t col = 0; col < widths.size(); ++col) {
        // Missing cells become empty and surplus ones are left out, so a record has exactly one
        // cell per column.
        std::string cell = col < raw.size() ? raw[col] : std::string();
        if (kind == FileKind::Journal) cell = JournalUnescape(cell);
        rec.cells.push_back(CellText(CellFit(cell, widths[col]), &odd));
    }
    if (odd) rec.problems.push_back("a NUL byte (stored as U+FFFD in the cells) or a byte Windows-1252 does not define");
    if (kind == FileKind::Journal && raw.size() != widths.size())
        rec.problems.push_back("journal line of " + std::to_string(raw.size()) + " cells, not " +
                               std::to_string(widths.size()));
    return rec;
}

}  // namespace host
