// Writing delimited text files: appended lines, the line end put before them,
// failed appends that leave the file as it was, and cells rewritten in place.
#include "textfile_fixture.h"

#include <string>
#include <vector>

namespace {

class Write : public TextFileTest {
  protected:
    // The fault stays set until the caller passes a null to OstraFaultSet, which the tests do
    // before they write again or compare the file.
    static void Arm(OstraFileOp op, OstraFaultMode mode, DWORD error, long bytes = -1) {
        OstraFault fault = {op, 1, mode, error, bytes};
        OstraFaultSet(&fault);
    }
};

TEST_F(Write, AppendWritesTrimmedFieldsJoinedByCommas) {
    // Padding is trimmed from the fields, but an empty field is written as one blank, hence "A1,
    // ". A missing line end is put in front of the new line; a lone CR ends up as CR LF, not CR CR
    // LF, and a bare LF is left as it is.
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"empty file", "", "A1, \r\n"},
        {"ended last line", "X,Y\r\n", "X,Y\r\nA1, \r\n"},
        {"last line without line end", "X,Y", "X,Y\r\nA1, \r\n"},
        {"last line ending in a lone CR", "X,Y\r", "X,Y\r\nA1, \r\n"},
        {"bare LF", "X\n", "X\nA1, \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("a.txt", c.before, {25, 5});
        EXPECT_EQ(AppendRecord(file.get(), Record({"A1", ""}).data()), 1);
        EXPECT_EQ(Get("a.txt"), c.after);
    }
}

TEST_F(Write, AppendedLinesReadBackAsRows) {
    // The last line has no line end, so without the one the append adds, "7" and "P2" would run
    // together into one cell.
    auto file = Prepared("a.txt", "P1,7", {3, 2});
    ASSERT_EQ(AppendRecord(file.get(), Record({"P2", "8"}).data()), 1);
    // The leading blank of " Q" must survive the trimming, which takes blanks from the end only.
    ASSERT_EQ(AppendRecord(file.get(), Record({" Q", "  "}).data()), 1);
    // The file is read again to count the appended lines, and the columns are defined anew before
    // the cells are loaded.
    PrepareColumns(file.get());
    DefineColumn(file.get(), 0, 'C', 3, 0);
    DefineColumn(file.get(), 1, 'C', 2, 0);
    EXPECT_EQ(TextFileLineCount(file.get()), 3);
    LoadCells(file.get(), 0, -1);
    EXPECT_EQ(AllRows(file.get()),
              (std::vector<std::vector<std::string>>{{"P1 ", "7 "}, {"P2 ", "8 "}, {" Q ", "  "}}));
}

// The journal reads the note after a failure has deleted its own file: the
// note holds what was written and the file's name by itself, never the file.
TEST_F(Write, LastWriteNoteOutlivesItsFile) {
    auto kept = Prepared("k.txt", "K1\r\n", {2});
    auto gone = Prepared("g.txt", "G1\r\n", {2});
    ASSERT_EQ(AppendRecord(kept.get(), Record({"K2"}).data()), 1);
    // The number is copied here because the next append changes the note. It counts across files:
    // the write to g.txt follows the one to k.txt by exactly one.
    unsigned serial = TextFileLastWrite()->serial;
    ASSERT_EQ(AppendRecord(gone.get(), Record({"G2"}).data()), 1);
    gone.reset();
    kept.reset();
    const TextFileWriteNote* note = TextFileLastWrite();
    EXPECT_EQ(note->serial, serial + 1);
    EXPECT_EQ(std::u16string(note->name), u"g.txt");
    // An append has no row to name, so the note gives -1.
    EXPECT_EQ(note->row, -1);
    // The note has the text of the line without its line end, and its length says where it stops.
    EXPECT_EQ(std::string(note->bytes, note->length), "G2");
}

TEST_F(Write, FailedAppendIsReportedAndLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        OstraFileOp op;
        OstraFaultMode mode;
        DWORD error;
    } cases[] = {
        {"disk full", kOstraOpWrite, kOstraFaultOnce, ERROR_DISK_FULL},
        {"short write, then disk full", kOstraOpWrite, kOstraFaultShort, ERROR_DISK_FULL},
        {"write fault", kOstraOpWrite, kOstraFaultOnce, ERROR_WRITE_FAULT},
        {"sync fails", kOstraOpSync, kOstraFaultOnce, ERROR_WRITE_FAULT},
        {"end not found", kOstraOpSeek, kOstraFaultOnce, ERROR_WRITE_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The append has to add the missing CR LF first, so a failure must take back that line end
        // as well as the new text.
        auto file = Prepared("a.txt", "X,Y", {3, 3}); // last line without its LF
        Arm(c.op, c.mode, c.error, 2);
        EXPECT_EQ(AppendRecord(file.get(), Record({"P1", "W"}).data()), -1);
        OstraFaultSet(nullptr);
        EXPECT_EQ(Get("a.txt"), "X,Y");
        // The next append is a clean line of its own, nothing glued to it.
        EXPECT_EQ(AppendRecord(file.get(), Record({"P2", "V"}).data()), 1);
        EXPECT_EQ(Get("a.txt"), "X,Y\r\nP2,V\r\n");
    }
}

TEST_F(Write, AppendRefusesAClosedFileAndAnOverlongLine) {
    // The two fields and their comma make 3001 characters, more than the 2047 the reader takes as
    // one piece, so such a line could not be read back as one row.
    auto file = Prepared("a.txt", "", {1500, 1500});
    std::vector<char> wide = Record({std::string(1500, 'a'), std::string(1500, 'b')});
    EXPECT_EQ(AppendRecord(file.get(), wide.data()), -1);
    EXPECT_EQ(Get("a.txt"), "");
    Close(file.get());
    // This record is short once trimmed, so the refusal comes from the closed file and not from
    // the length.
    EXPECT_EQ(AppendRecord(file.get(), Record({"a", "b"}).data()), -1);
    EXPECT_EQ(Get("a.txt"), "");
}

TEST_F(Write, WriteCellChecksRangeAndOffset) {
    auto file = Prepared("w.txt", "P1,N\r\nP2,,\r\nP3,N\r\nP4,N", {2, 1, 1});
    LoadCells(file.get(), 0, 2); // rows 2 and 3 are counted but not loaded
    struct Case {
        const char* what;
        int row, column;
        const char* text;
        // The result is 0 for a row or column outside the counts, -1 for a place within them that
        // has no known offset, and 1 for a cell written.
        int result;
    } cases[] = {
        {"row beyond the line count", 4, 1, "Y", 0},
        {"negative row", -1, 1, "Y", 0},
        {"column beyond the column count", 0, 3, "Y", 0},
        {"row counted but not loaded", 3, 1, "Y", -1},
        {"cell without offset", 1, 1, "Y", -1},
        {"absent cell", 0, 2, "Y", -1},
        {"status cell", 0, 1, "Y", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WriteCell(file.get(), c.row, c.column, c.text), c.result);
    }
    // One byte has changed, at offset 3; the refused calls left no trace.
    EXPECT_EQ(Get("w.txt"), "P1,Y\r\nP2,,\r\nP3,N\r\nP4,N");
    EXPECT_STREQ(TextFileCellText(file.get(), 0, 1), "N"); // the index is not changed
}

TEST_F(Write, WriteCellStaysInsideTheFileAndReportsFailure) {
    auto file = Prepared("w.txt", "P1,N\r\nP2,N", {2, 1});
    LoadCells(file.get(), 0, -1);
    // The cell is at offset 9 of a 10-byte file, so one character fits and three would reach 12.
    EXPECT_EQ(WriteCell(file.get(), 1, 1, "YES"), -1); // would run past the end
    Arm(kOstraOpWrite, kOstraFaultOnce, ERROR_DISK_FULL);
    EXPECT_EQ(WriteCell(file.get(), 1, 1, "Y"), -1);
    OstraFaultSet(nullptr);
    EXPECT_EQ(Get("w.txt"), "P1,N\r\nP2,N");
    // The same call now succeeds, so a failed write does not block later ones.
    EXPECT_EQ(WriteCell(file.get(), 1, 1, "Y"), 1);
    EXPECT_EQ(Get("w.txt"), "P1,N\r\nP2,Y");
}

} // namespace
