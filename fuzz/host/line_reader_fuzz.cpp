// The host's line reader fed any bytes in blocks of any size, and each line
// read into the cells of every kind of file. Checks what the collector relies
// on: lines are whole (each ends with its only LF), they follow each other
// without a gap from the checkpoint, a line over the limit is cut but counted
// whole, and the cells are well-formed UTF-8 without NUL, cut to their widths.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line_reader.h"
#include "records.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool WellFormedUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

void CheckRecord(host::FileKind kind, const std::string& line) {
    host::Record rec = host::RecordParse(kind, line);
    const auto& widths = host::KindWidths(kind);
    Check(rec.cells.size() == widths.size());
    for (size_t i = 0; i < rec.cells.size(); ++i) {
        Check(WellFormedUtf8(rec.cells[i]));
        Check(rec.cells[i].find('\0') == std::string::npos);
        Check(rec.cells[i].size() <= size_t(widths[i]) * 3);
    }
    if (rec.statusAt >= 0) Check(size_t(rec.statusAt) < line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t block = 1 + data[0] % 64;
    size_t maxLine = 8 + data[1] % 120;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    size_t n = size - 2;
    int64_t start = 1000;
    host::LineReader reader(start, maxLine);
    int64_t next = start;
    std::string whole;
    for (size_t at = 0; at < n; at += block) {
        size_t len = n - at < block ? n - at : block;
        reader.Feed(bytes + at, len, [&](const host::Line& line) {
            Check(line.offset == next);
            Check(line.length >= 1 && !line.bytes.empty());
            Check(line.bytes.size() <= maxLine);
            Check(line.cut() == (size_t(line.length) > maxLine));
            std::string original(bytes + (line.offset - start), size_t(line.length));
            Check(original.back() == '\n');
            Check(original.find('\n') == original.size() - 1);
            Check(original.compare(0, line.bytes.size(), line.bytes) == 0);
            next += line.length;
            for (const auto& k : host::kKinds) CheckRecord(k.kind, line.bytes);
        });
    }
    Check(reader.taken() == next);
    Check(reader.taken() + reader.pending() == start + int64_t(n));
    return 0;
}
