// The host's reading of a line into cells: the column widths are those
// docs/files.md gives the program's files (read from it here, so the two
// cannot drift apart), and the format's rules for cells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "records.h"

namespace host {
namespace {

// The widths of the table under a `### <file>` heading of docs/files.md:
// its rows are `| column | width | ...` (or `| # | column | width |`).
std::vector<int> DocumentedWidths(const std::string& heading, bool numbered) {
    std::ifstream in(OSTRA_SOURCE_DIR "/docs/files.md");
    std::string line;
    bool inside = false;
    std::vector<int> widths;
    // The cells of a table row; the width is the second (or third) one.
    auto widthOf = [&](const std::string& row) -> int {
        if (row.rfind("| ", 0) != 0) return -1;
        std::vector<std::string> cells;
        std::stringstream split(row.substr(1));
        for (std::string cell; std::getline(split, cell, '|');)
            cells.push_back(cell.size() > 2 ? cell.substr(1, cell.size() - 2) : cell);
        size_t at = numbered ? 2 : 1;
        if (cells.size() <= at || cells[0].empty() || cells[at].empty()) return -1;
        for (const std::string& number : {cells[0], cells[at]})
            if (number.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(cells[at]);
    };
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) {
            if (inside && !widths.empty()) break;
            inside = line.find(heading) != std::string::npos;
            continue;
        }
        int width = inside ? widthOf(line) : -1;
        if (width >= 0) widths.push_back(width);
    }
    return widths;
}

TEST(HostRecords, WidthsAreTheDocumentedOnes) {
    EXPECT_EQ(KindWidths(FileKind::Binpack), DocumentedWidths("binpack.txt", false));
    EXPECT_EQ(KindWidths(FileKind::Q4pbl), DocumentedWidths("q4pbl.txt", false));
    EXPECT_EQ(KindWidths(FileKind::Dispatch), DocumentedWidths("data.txt", false));
    EXPECT_EQ(KindWidths(FileKind::Report), DocumentedWidths("LR.TXT (host", false));
    EXPECT_EQ(KindWidths(FileKind::Journal), DocumentedWidths("journal.txt", true));
    for (const auto& k : kKinds) EXPECT_EQ(KindWidths(k.kind).size(), KindColumns(k.kind).size());
}

TEST(HostRecords, CellsFollowTheLineFormat) {
    struct Case {
        FileKind kind;
        std::string line;
        std::vector<std::string> cells;
    } cases[] = {
        {FileKind::Binpack, "B01,P0007\r\n", {"B01", "P0007"}},
        // BEL separates, quotes and CR are dropped wherever they stand, a
        // missing cell is empty, trailing blanks go.
        {FileKind::Binpack, "\"B\r01\"\aP1   \n", {"B01", "P1"}},
        {FileKind::Binpack, "B01\n", {"B01", ""}},
        // Cut to the width: a pack number is its first 25 characters.
        {FileKind::Binpack, "B," + std::string(30, 'P') + "\n", {"B", std::string(25, 'P')}},
        {FileKind::Dispatch, "D001,A1,extra\r\n", {"D001", "A1"}},
        // Windows-1252 to UTF-8; NUL as U+FFFD.
        {FileKind::Dispatch, std::string("\x80\xe9\0,A1\n", 7), {"\xe2\x82\xac\xc3\xa9\xef\xbf\xbd", "A1"}},
        // The journal's escapes undone.
        {FileKind::Journal, "22/12/2026,10:00:00,Packs For Dispatch,scan,D\\x2C1\\\\,accepted,x,y,\r\n",
         {"22/12/2026", "10:00:00", "Packs For Dispatch", "scan", "D,1\\", "accepted", "x", "y", ""}},
    };
    for (const auto& c : cases) {
        Record r = RecordParse(c.kind, c.line);
        EXPECT_EQ(r.cells, c.cells) << c.line;
    }
}

TEST(HostRecords, ReportStatusByteAndOddLinesAreTold) {
    std::string line = "01/02/2026,DC1,M1,B1,G1,L001,N,Coil,Batch,Prime,ACME\r\n";
    Record r = RecordParse(FileKind::Report, line);
    ASSERT_GE(r.statusAt, 0);
    EXPECT_EQ(line[size_t(r.statusAt)], 'N');
    EXPECT_EQ(r.cells[6], "N");
    EXPECT_TRUE(r.problems.empty());
    // A line without a status cell cannot be marked.
    EXPECT_EQ(RecordParse(FileKind::Report, "TRUCK,,,,,\n").statusAt, -1);
    EXPECT_EQ(RecordParse(FileKind::Report, "a,b,c,d,e,f,,g\n").statusAt, -1);
    EXPECT_FALSE(RecordParse(FileKind::Binpack, std::string("B\x81,P\n")).problems.empty());
    EXPECT_FALSE(RecordParse(FileKind::Journal, "22/12/2026,10:00:00,cut\n").problems.empty());
}

}  // namespace
}  // namespace host
