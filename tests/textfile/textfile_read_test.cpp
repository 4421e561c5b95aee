// Reading delimited text files: the line format, cells and their offsets,
// rows as records, long lines and cells, block boundaries, chunked loading.
#include "textfile_fixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

using RowList = std::vector<std::vector<std::string>>;

// The number of widths also sets the number of columns. The expected rows hold cells as the record
// gives them, padded with blanks or cut to those widths: "AB" in a column of 4 is "AB  ".
struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<int> widths;
    int lines;
    RowList rows;
};

// The parameter is the block size, handed to Prepared as its last argument.
class Read : public TextFileTest, public ::testing::WithParamInterface<int> {};

// A loaded cell: its text (null: absent) and its file offset.
struct Cell {
    int row, column;
    const char* text;
    // An empty text can come with -1 or with a real offset: the middle cell of "A,,C" has none,
    // while the empty first cell of ",Z" has the offset where it starts.
    long offset;
};

// ASSERT_NE guards the string comparison, but on failure it leaves this helper only; the calling
// test runs on. Offsets are compared for absent cells too, which are expected to give -1.
void ExpectCells(const TextFile* file, const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        const char* text = TextFileCellText(file, c.row, c.column);
        if (c.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(TextFileCellOffset(file, c.row, c.column), c.offset);
    }
}

// Every case is read with the usual block and with tiny blocks, so that lines
// and cells cross block boundaries.
TEST_P(Read, SmallFixtureFiles) {
    const LineCase cases[] = {
        {"empty file", "", {3}, 0, {}},
        {"last line without LF", "A,B\r\nC,D", {1, 1}, 2, {{"A", "B"}, {"C", "D"}}},
        {"bare LF and CR LF alike", "A\nB\r\n", {1}, 2, {{"A"}, {"B"}}},
        {"empty middle cell", "A,,C\n", {1, 1, 1}, 1, {{"A", " ", "C"}}},
        {"trailing separator", "A,B,\n", {1, 1, 1}, 1, {{"A", "B", " "}}},
        {"more cells than columns", "A,B,C,D\n", {1, 1}, 1, {{"A", "B"}}},
        {"quotes dropped, commas inside split",
         "\"X1\",\"a,b\"\n",
         {2, 1, 1},
         1,
         {{"X1", "a", "b"}}},
        {"empty line mid-file", "A,B\n\nC,D\n", {1, 1}, 3, {{"A", "B"}, {" ", " "}, {"C", "D"}}},
        {"over-wide cell is cut", "ABCDEFGH,x\n", {3, 2}, 1, {{"ABC", "x "}}},
        {"BEL separates", "A\aB\n", {1, 1}, 1, {{"A", "B"}}},
        {"CR dropped mid-line", "A\rB,C\r\n", {2, 1}, 1, {{"AB", "C"}}},
        {"blanks are text", " A , B\n", {3, 2}, 1, {{" A ", " B"}}},
        {"other bytes below '-' are text too",
         "a -x\t!#$%&'()*+,-y\n",
         {16, 2},
         1,
         {{"a -x\t!#$%&'()*+ ", "-y"}}},
        {"only CRs after the last LF", "A\n\r\r", {1}, 1, {{"A"}}},
        {"NUL ends a cell's text",
         std::string("AB\0CD,E\0\n\0X,Y", 13),
         {4, 1},
         2,
         {{"AB  ", "E"}, {"    ", "Y"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("f.txt", c.bytes, c.widths, GetParam());
        EXPECT_EQ(TextFileLineCount(file.get()), c.lines);
        LoadCells(file.get(), 0, -1);
        EXPECT_EQ(AllRows(file.get()), c.rows);
    }
}

TEST_P(Read, CellTextsAndOffsets) {
    auto file = Prepared("f.txt", "A,,C\r\n\"X1\",B,\n,Z\n", {2, 2, 2}, GetParam());
    ASSERT_EQ(TextFileLineCount(file.get()), 3);
    // The result is the offset just past the last line read: 6 + 8 + 3 = 17 bytes, line ends
    // included.
    EXPECT_EQ(LoadCells(file.get(), 0, -1), 17);
    // X1 has offset 7, not 6, because the offset points past the opening quote. What follows a
    // trailing comma is an absent cell with a null text, unlike the empty cell between two commas,
    // whose text is "".
    const std::vector<Cell> cells = {
        {0, 0, "A", 0},      {0, 1, "", -1}, {0, 2, "C", 3},  {1, 0, "X1", 7},     {1, 1, "B", 11},
        {1, 2, nullptr, -1}, {2, 0, "", 14}, {2, 1, "Z", 15}, {2, 2, nullptr, -1},
    };
    ExpectCells(file.get(), cells);
    // Row 3 and column 3 lie one past the end and get the same answers as an absent cell.
    EXPECT_EQ(TextFileCellText(file.get(), 3, 0), nullptr);
    EXPECT_EQ(TextFileCellOffset(file.get(), 0, 3), -1);
}

// A NUL byte ends its cell's text: the bytes after it up to the next
// separator are dropped, so the text and the record agree (a pack read with
// a NUL in it can be matched by the text before it). Lines with and without a
// quote take the reader's two paths.
TEST_P(Read, NulEndsTheCellsText) {
    // The explicit length keeps the embedded NULs: 9 + 5 + 5 + 8 + 5 = 32 bytes.
    const std::string bytes("AB\0CD,EF\n"  // offset 0
                            "\0X,Y\n"      // 9
                            "A,B\0\n"      // 14
                            "\"Q\"\0Z,K\n" // 19
                            "P\0,\0\n",    // 27
                            32);
    auto file = Prepared("f.txt", bytes, {6, 6}, GetParam());
    ASSERT_EQ(TextFileLineCount(file.get()), 5);
    EXPECT_EQ(LoadCells(file.get(), 0, -1), 32);
    // A NUL at the start of a first cell leaves an empty text at a real offset (9), but a last
    // cell holding nothing except a NUL is absent, as if the line had ended at the comma.
    const std::vector<Cell> cells = {
        {0, 0, "AB", 0}, {0, 1, "EF", 6}, {1, 0, "", 9},   {1, 1, "Y", 12}, {2, 0, "A", 14},
        {2, 1, "B", 16}, {3, 0, "Q", 20}, {3, 1, "K", 25}, {4, 0, "P", 27}, {4, 1, nullptr, -1},
    };
    ExpectCells(file.get(), cells);
    RowList expected = {{"AB    ", "EF    "},
                        {"      ", "Y     "},
                        {"A     ", "B     "},
                        {"Q     ", "K     "},
                        {"P     ", "      "}};
    EXPECT_EQ(AllRows(file.get()), expected);
}

TEST_P(Read, LastLineWithoutLfAtWholeBlocks) {
    // 20480 is also the largest block size the suite runs with, so files of one and two such
    // blocks end exactly where a block ends, and 20481 leaves a single byte for a further block.
    for (size_t size : {size_t(20480), size_t(40960), size_t(20481)}) {
        for (bool endsWithLf : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (endsWithLf ? " LF" : " no LF"));
            // Lines of "nnnnnnnn,x" plus LF; the last one padded to the size.
            std::string bytes;
            int lines = 0;
            // A full line takes 11 bytes, so the loop stops with 30 to 40 bytes to go: room for
            // "LAST,", some padding and the LF.
            while (bytes.size() + 40 < size) {
                bytes += std::to_string(10000000 + lines) + ",x\n";
                lines++;
            }
            std::string last = "LAST,";
            last.resize(size - bytes.size() - (endsWithLf ? 1 : 0), 'y');
            bytes += last + (endsWithLf ? "\n" : "");
            ASSERT_EQ(bytes.size(), size);
            auto file = Prepared("f.txt", bytes, {8, 1}, GetParam());
            EXPECT_EQ(TextFileLineCount(file.get()), lines + 1);
            // The end offset is the file size whether or not the last line has its LF.
            EXPECT_EQ(LoadCells(file.get(), 0, -1), static_cast<long>(size));
            RowList rows = AllRows(file.get());
            ASSERT_EQ(rows.size(), static_cast<size_t>(lines + 1));
            EXPECT_EQ(rows.back(), (std::vector<std::string>{"LAST    ", "y"}));
        }
    }
}

TEST_P(Read, LongLinesComeInPiecesAndNoRowIsLost) {
    // A piece holds up to 2047 characters, so 4094 still makes two, and 5000 makes three, of 2047,
    // 2047 and 906.
    struct Case {
        size_t length;
        int pieces;
    } cases[] = {{2047, 1}, {2048, 2}, {4094, 2}, {5000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string line(c.length, 'a');
        // Commas 100 apart keep the cells well under the 255-character limit. Index 2047 stays an
        // 'a', so the second piece starts with text and its first cell has an offset to check.
        for (size_t i = 0; i < c.length; i += 100) line[i] = ',';
        auto file = Prepared("f.txt", "FIRST\n" + line + "\r\nLAST", {5}, GetParam());
        EXPECT_EQ(TextFileLineCount(file.get()), c.pieces + 2);
        LoadCells(file.get(), 0, -1);
        RowList rows = AllRows(file.get());
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.pieces + 2));
        EXPECT_EQ(rows.front()[0], "FIRST");
        EXPECT_EQ(rows.back()[0], "LAST ");
        // The second piece starts with the 2048th character of the line.
        if (c.pieces > 1) {
            // Row 0 is FIRST and row 1 the first piece; the 6 is the length of "FIRST" with its
            // LF.
            EXPECT_EQ(TextFileCellOffset(file.get(), 2, 0), 6 + 2047);
        }
    }
}

TEST_P(Read, CellOverTheLimitIsCutAt255) {
    std::string cell(300, 'c');
    // L is the 255th character, the last one kept, and X the first one dropped. The column is 300
    // wide so that the cut comes from the cell limit, not from the width.
    cell[254] = 'L';
    cell[255] = 'X';
    auto file = Prepared("f.txt", cell + ",next\n", {300, 4}, GetParam());
    LoadCells(file.get(), 0, -1);
    std::string text = TextFileCellText(file.get(), 0, 0);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.back(), 'L');
    // The rest of the long cell is skipped up to its comma, so the next cell comes out whole.
    EXPECT_STREQ(TextFileCellText(file.get(), 0, 1), "next");
    RowList rows = AllRows(file.get());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], text + std::string(45, ' '));
}

TEST_P(Read, ChunkedLoadingAcrossBatchBoundaries) {
    std::string bytes;
    for (int i = 0; i < 10; i++)
        bytes += "P" + std::to_string(i) + ",w" + std::to_string(i) + "\r\n";
    auto file = Prepared("f.txt", bytes, {3, 3}, GetParam());
    ASSERT_EQ(TextFileLineCount(file.get()), 10);
    std::vector<std::string> seen;
    std::vector<size_t> batches;
    long offset = 0;
    for (;;) {
        // The offset returned by one load is where the next begins. With lines of 7 bytes and
        // batches of 4 it runs 0, 28, 56 and ends at 70.
        offset = LoadCells(file.get(), offset, 4);
        RowList rows = AllRows(file.get());
        batches.push_back(rows.size());
        for (const auto& row : rows) seen.push_back(row[0] + row[1]);
        // Offsets are file offsets, also in later batches.
        if (!rows.empty()) {
            std::string all = Get("f.txt");
            // Row numbers start again in each batch while offsets do not: in the second batch this
            // cell is at 28 + 3 = 31.
            long first = TextFileCellOffset(file.get(), 0, 1);
            EXPECT_EQ(all.substr(static_cast<size_t>(first), 1), "w");
        }
        ResetCells(file.get());
        // A short batch marks the end. Had the line count been a multiple of 4, a last empty batch
        // would come first, which the check for empty rows above allows for.
        if (rows.size() < 4) break;
    }
    EXPECT_EQ(batches, (std::vector<size_t>{4, 4, 2}));
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], "P0 w0 ");
    EXPECT_EQ(seen[9], "P9 w9 ");
    EXPECT_EQ(offset, static_cast<long>(bytes.size()));
}

// A write between two chunks moves the file: each load must read from the
// offset it is given, not from where its own reads left the file.
TEST_P(Read, WritesBetweenChunksLeaveTheNextChunkInPlace) {
    auto file = Prepared("f.txt", "A,1\nB,2\nC,3\nD,4\n", {1, 1}, GetParam());
    ASSERT_EQ(TextFileLineCount(file.get()), 4);
    // The two lines loaded take 8 bytes, so the next chunk must start at 8, whatever the writes
    // below do to the file position.
    long offset = LoadCells(file.get(), 0, 2);
    EXPECT_EQ(AllRows(file.get()), (RowList{{"A", "1"}, {"B", "2"}}));
    ASSERT_EQ(WriteCell(file.get(), 1, 1, "9"), 1);
    // The record is each field followed by a NUL. The literal is split because "\05" in one piece
    // would be read as a single octal escape.
    ASSERT_EQ(AppendRecord(file.get(), "E\0" "5"), 1);
    ResetCells(file.get());
    offset = LoadCells(file.get(), offset, 2);
    EXPECT_EQ(AllRows(file.get()), (RowList{{"C", "3"}, {"D", "4"}}));
    EXPECT_EQ(TextFileCellOffset(file.get(), 0, 1), 10);
    ResetCells(file.get());
    // The load goes by the offset, now 16, and so finds the appended line although it came after
    // the count of 4.
    LoadCells(file.get(), offset, 2);
    EXPECT_EQ(AllRows(file.get()), (RowList{{"E", "5"}}));
    EXPECT_EQ(Get("f.txt"), "A,1\nB,9\nC,3\nD,4\nE,5\r\n");
}

// Every byte value at every place of an 8-byte word (a prefix of 0 to 15
// characters before it), in lines the fast split takes and in lines with a
// quote that take the byte-by-byte path: each byte must be sorted as the line
// format says (a separator missed or a plain byte taken for one would split
// the line wrongly without a sign). Each line is "<prefix><byte>b,c" ended by
// CR LF, or with a quote before its end.
TEST_P(Read, EveryByteAtEveryPlaceOfAWord) {
    struct Expected {
        std::vector<std::string> texts;
        std::vector<long> offsets; // columns 0 to 2
    };
    std::string bytes;
    std::vector<Expected> expected;
    for (bool quoted : {false, true}) {
        for (int value = 0; value < 256; value++) {
            for (int place = 0; place < 16; place++) {
                const char c = static_cast<char>(value);
                const std::string prefix(static_cast<size_t>(place), 'a');
                const long line = static_cast<long>(bytes.size());
                const long b = line + place + 1; // the offset of "b"
                bytes += prefix + c + "b,c" + (quoted ? "\"" : "") + "\r\n";
                if (c == ',' || c == '\a') {
                    expected.push_back({{prefix, "b", "c"}, {line, b, b + 2}});
                } else if (c == '\n') {
                    expected.push_back({{prefix}, {line, -1, -1}});
                    expected.push_back({{"b", "c"}, {b, b + 2, -1}});
                } else if (c == 0) {
                    expected.push_back({{prefix, "c"}, {line, b + 2, -1}});
                } else if (c == '"' || c == '\r') {
                    // Dropped: a cell's offset is its first character's.
                    expected.push_back({{prefix + "b", "c"}, {place > 0 ? line : b, b + 2, -1}});
                } else {
                    expected.push_back({{prefix + c + "b", "c"}, {line, b + 2, -1}});
                }
            }
        }
    }
    auto file = Prepared("f.txt", bytes, {17, 2, 2}, GetParam());
    ASSERT_EQ(TextFileLineCount(file.get()), static_cast<int>(expected.size()));
    EXPECT_EQ(LoadCells(file.get(), 0, -1), static_cast<long>(bytes.size()));
    RowList rows = AllRows(file.get());
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t row = 0; row < expected.size(); row++) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(rows[row], Fields(Record(expected[row].texts)));
        for (int column = 0; column < 3; column++) {
            EXPECT_EQ(TextFileCellOffset(file.get(), static_cast<int>(row), column),
                      expected[row].offsets[static_cast<size_t>(column)]);
        }
    }
}

// With blocks of 1 each byte is a boundary, also between CR and LF or next to a quote.
INSTANTIATE_TEST_SUITE_P(BlockSizes, Read, ::testing::Values(20480, 7, 1));

TEST_F(TextFileTest, NextRowPastTheEndBlanksTheRecord) {
    auto file = Prepared("f.txt", "AB,C\n", {2, 1});
    LoadCells(file.get(), 0, -1);
    std::vector<char> record(RecordSize(), 'x');
    EXPECT_EQ(FirstRow(file.get(), record.data()), 1);
    // The only row has been taken, so this call returns -1 and must replace the record's contents
    // with blanks to the full width of both columns.
    EXPECT_EQ(NextRow(file.get(), record.data()), -1);
    EXPECT_EQ(Fields(record), (std::vector<std::string>{"  ", " "}));
}

TEST_F(TextFileTest, NextRowWithoutColumnListTouchesNothing) {
    Put("f.txt", "A\n");
    // The file is opened by hand, without the column widths that Prepared takes, so there is no
    // record layout to blank.
    auto file = Make("f.txt");
    int error = 0;
    ASSERT_EQ(OpenExisting(file.get(), &error, false), 1);
    char record[4] = "xyz";
    EXPECT_EQ(NextRow(file.get(), record), -1);
    EXPECT_STREQ(record, "xyz");
}

TEST_F(TextFileTest, FailedReadIsKeptForTheOwner) {
    auto file = Prepared("f.txt", "A\nB\n", {1});
    EXPECT_FALSE(TextFileReadFailed(file.get()));
    EXPECT_EQ(TextFileLineCount(file.get()), 2);
    // The fault is set after the first count of 2, so it hits the reading that PrepareColumns does
    // to count again.
    OstraFault fault = {kOstraOpRead, 1, kOstraFaultOnce, ERROR_READ_FAULT, -1};
    OstraFaultSet(&fault);
    PrepareColumns(file.get());
    OstraFaultSet(nullptr);
    // This flag tells a failed read from an empty file, since both give a line count of 0.
    EXPECT_TRUE(TextFileReadFailed(file.get()));
    EXPECT_EQ(TextFileLineCount(file.get()), 0); // counted as if the file had ended
}

// The counter takes the LFs of a block in fixed pieces and the rest after:
// lines of every length from 0 to 300 (some ending CR LF) put the LFs at every
// place in and around the pieces, and the count must still be the rows read.
TEST_F(TextFileTest, CountAgreesWithTheRowsOverEveryLineLength) {
    std::string bytes;
    for (int length = 0; length <= 300; length++) {
        bytes += std::string(static_cast<size_t>(length), 'a' + length % 26);
        bytes += length % 3 == 0 ? "\r\n" : "\n";
    }
    for (int block : {20480, 1000, 129}) {
        SCOPED_TRACE(block);
        auto file = Prepared("f.txt", bytes, {4}, block);
        EXPECT_EQ(TextFileLineCount(file.get()), 301);
        LoadCells(file.get(), 0, -1);
        EXPECT_EQ(AllRows(file.get()).size(), 301u);
    }
}

// A field too near the record's end for whole words gets exactly its text's
// characters, blanks after them, its NUL, and nothing past the record: texts
// of every length from 0 to over the width.
TEST_F(TextFileTest, FieldsNearTheRecordsEndTakeExactlyTheirText) {
    std::string bytes;
    std::vector<std::string> texts;
    for (int length = 0; length <= 24; length++) {
        std::string text;
        for (int k = 0; k < length; k++) text += static_cast<char>('a' + (length + k) % 26);
        texts.push_back(text);
        bytes += "ab," + text + "\r\n";
    }
    auto file = Prepared("f.txt", bytes, {3, 20}); // the 20 wide field: 3 words would pass the end
    LoadCells(file.get(), 0, -1);
    std::vector<char> record(RecordSize() + 8, 'x');
    size_t row = 0;
    for (int r = FirstRow(file.get(), record.data()); r == 1; r = NextRow(file.get(), record.data())) {
        ASSERT_LT(row, texts.size());
        std::string expected = texts[row].substr(0, 20);
        expected.resize(20, ' ');
        EXPECT_EQ(Fields(record), (std::vector<std::string>{"ab ", expected})) << row;
        EXPECT_EQ(std::string(record.data() + RecordSize(), 8), std::string(8, 'x')) << row;
        row++;
    }
    EXPECT_EQ(row, texts.size());
}

TEST_F(TextFileTest, EmptyFileHasNoFirstRow) {
    auto file = Prepared("f.txt", "", {2});
    EXPECT_EQ(LoadCells(file.get(), 0, -1), 0);
    // Two characters for the single column and one for its NUL.
    char record[3];
    EXPECT_EQ(FirstRow(file.get(), record), -1);
}



// Offsets kept across batch loads (TextFileKeepOffsets) against one whole
// load of the same random file: every kept cell's offset by its row in the
// file, after the cell index is let go; the kept cells read back as the load
// split them (TextFileReadLoadedCells); no offset for the other columns; and
// a cell write through a kept offset lands on that cell.
TEST_F(TextFileTest, KeptOffsetsMatchAWholeLoadAcrossBatches) {
    const char alphabet[] = {'a', 'b', ' ', ',', ',', '"', '\r', '\0', '\a', 'Z', '\n'};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string bytes;
        int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            int length = random() % 9 == 0 ? 300 + static_cast<int>(random() % 2100)
                                           : static_cast<int>(random() % 30);
            for (int k = 0; k < length; ++k) bytes += alphabet[random() % (sizeof alphabet - 1)];
            bytes += random() % 2 ? "\r\n" : "\n";
        }
        if (random() % 2) bytes += "tail,no,line,end";
        const std::vector<int> widths = {5, 5, 5, 5};
        auto whole = Prepared("whole.txt", bytes, widths);
        LoadCells(whole.get(), 0, -1);
        auto kept = Prepared("kept.txt", bytes, widths);
        // Column 6 is kept but never defined: its cells have no offsets.
        const int columns[] = {3, 1, 6};
        ASSERT_EQ(TextFileKeepOffsets(kept.get(), columns, seed % 2 ? 3 : 2), 1);
        const int batch = 1 + static_cast<int>(random() % 7);
        long offset = 0;
        for (int rows = batch; rows == batch;) {
            offset = LoadCells(kept.get(), offset, batch);
            rows = kept->rowsLoaded > 0 ? kept->rowsLoaded : 0;
            ResetCells(kept.get());
        }
        TextFileFreeCells(kept.get());
        const int count = TextFileLineCount(whole.get());
        for (int row = 0; row < count; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(TextFileCellOffset(kept.get(), row, 3), TextFileCellOffset(whole.get(), row, 3));
            EXPECT_EQ(TextFileCellOffset(kept.get(), row, 1), TextFileCellOffset(whole.get(), row, 1));
            EXPECT_EQ(TextFileCellOffset(kept.get(), row, 0), -1) << "not kept";
            EXPECT_EQ(TextFileCellOffset(kept.get(), row, 6), -1) << "not in the index";
            char texts[2][kTextFileCellLimit];
            ASSERT_EQ(TextFileReadLoadedCells(kept.get(), row, columns, 2, texts), 1);
            for (int i = 0; i < 2; ++i) {
                const char* loaded = TextFileCellText(whole.get(), row, columns[i]);
                EXPECT_STREQ(texts[i], loaded ? loaded : "") << "column " << columns[i];
            }
        }
        EXPECT_EQ(TextFileCellOffset(kept.get(), count, 1), -1);
        for (int row = 0; row < count; ++row) {
            if (TextFileCellOffset(whole.get(), row, 1) < 0) continue;
            ASSERT_EQ(WriteCell(kept.get(), row, 1, "#"), 1);
            std::string expected = bytes;
            expected[static_cast<size_t>(TextFileCellOffset(whole.get(), row, 1))] = '#';
            EXPECT_EQ(Get("kept.txt"), expected);
            break;
        }
    }
}

} // namespace
