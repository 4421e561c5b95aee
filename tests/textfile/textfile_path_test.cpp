// Writing while another program moves, deletes, empties or replaces the file:
// a result file follows its path, any other file refuses the write; every
// write is flushed once and a failed one is undone durably.
#include "textfile_fixture.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PathChange : public TextFileTest {
  protected:
    // What another program does to the file at name between two writes.
    enum Change { kMove, kDelete, kEmpty, kReplace };

    void Apply(Change change, const std::string& name) {
        switch (change) {
        case kMove:
            ASSERT_EQ(rename(HostPath(name).c_str(), HostPath("taken.txt").c_str()), 0);
            break;
        case kDelete:
            ASSERT_EQ(unlink(HostPath(name).c_str()), 0);
            break;
        case kEmpty:
            ASSERT_EQ(truncate(HostPath(name).c_str(), 0), 0);
            break;
        case kReplace:
            Put("new.txt", "R1,N\r\n");
            ASSERT_EQ(rename(HostPath("new.txt").c_str(), HostPath(name).c_str()), 0);
            break;
        }
    }
};

// The operations the writes made, one letter each: w write, s sync, d
// directory sync, t truncate (the kinds a power cut cares about).
std::string opsSeen;
void LogOp(OstraFileOp op, long) {
    if (op == kOstraOpWrite) opsSeen += 'w';
    if (op == kOstraOpSync) opsSeen += 's';
    if (op == kOstraOpDirSync) opsSeen += 'd';
    if (op == kOstraOpTruncate) opsSeen += 't';
}

TEST_F(PathChange, ResultFileFollowsItsPath) {
    struct Case {
        const char* what;
        Change change;
        std::string atPath; // the file the path names at the end
        std::string taken;  // the moved file ("" when there is none)
    } cases[] = {
        {"moved away", kMove, "P2, \r\nP3, \r\n", "K1,N\r\nP1, \r\n"},
        {"deleted", kDelete, "P2, \r\nP3, \r\n", ""},
        {"emptied in place", kEmpty, "P2, \r\nP3, \r\n", ""},
        {"replaced by another file", kReplace, "R1,N\r\nP2, \r\nP3, \r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(HostPath("taken.txt").c_str());
        auto file = Prepared("r.txt", "K1,N\r\n", {2, 1});
        TextFileMarkResult(file.get());
        ASSERT_EQ(AppendRecord(file.get(), Record({"P1"}).data()), 1);
        Apply(c.change, "r.txt");
        EXPECT_EQ(AppendRecord(file.get(), Record({"P2"}).data()), 1);
        EXPECT_EQ(AppendRecord(file.get(), Record({"P3"}).data()), 1);
        EXPECT_FALSE(TextFileChangedElsewhere(file.get()));
        EXPECT_EQ(Get("r.txt"), c.atPath);
        EXPECT_EQ(Exists("taken.txt") ? Get("taken.txt") : "", c.taken);
    }
}

// A file made anew is on disk with its directory entry before its first line.
TEST_F(PathChange, FileMadeAnewHasItsDirectorySyncedBeforeTheLine) {
    auto file = Prepared("r.txt", "K1,N\r\n", {2, 1});
    TextFileMarkResult(file.get());
    Apply(kDelete, "r.txt");
    opsSeen.clear();
    OstraFileOpLogSet(LogOp);
    EXPECT_EQ(AppendRecord(file.get(), Record({"P1"}).data()), 1);
    OstraFileOpLogSet(nullptr);
    EXPECT_EQ(opsSeen, "dws");
    EXPECT_EQ(Get("r.txt"), "P1, \r\n");
}

// Any other file (the loading report) is written only while its path names
// it: else nothing is written anywhere and the refusal says why.
TEST_F(PathChange, OtherFileRefusesTheWriteWhenThePathNamesAnotherFile) {
    struct Case {
        const char* what;
        Change change;
        bool changed;       // told as changed by another program
        std::string atPath; // what the path names afterwards, untouched
    } cases[] = {
        {"moved away", kMove, true, ""},
        {"deleted", kDelete, true, ""},
        {"replaced by another file", kReplace, true, "R1,N\r\n"},
        {"emptied in place", kEmpty, false, ""}, // the cell lies past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(HostPath("taken.txt").c_str());
        auto file = Prepared("lr.txt", "H,Y\r\nP1,N\r\nP2,N\r\n", {2, 1});
        LoadCells(file.get(), 0, -1);
        ASSERT_EQ(WriteCell(file.get(), 1, 1, "Y"), 1);
        Apply(c.change, "lr.txt");
        EXPECT_EQ(WriteCell(file.get(), 2, 1, "Y"), -1);
        EXPECT_EQ(TextFileChangedElsewhere(file.get()), c.changed);
        if (c.change != kEmpty) {
            EXPECT_EQ(AppendRecord(file.get(), Record({"P9", "Y"}).data()), -1);
            EXPECT_TRUE(TextFileChangedElsewhere(file.get()));
        }
        EXPECT_EQ(Exists("lr.txt") ? Get("lr.txt") : "", c.atPath);
        if (c.change == kMove) {
            EXPECT_EQ(Get("taken.txt"), "H,Y\r\nP1,Y\r\nP2,N\r\n");
        }
    }
}

// What a cell holds now, read at the offset its load remembered: the check
// that a line still holds the pack before its status is rewritten.
TEST_F(PathChange, CellIsReadAgainAtItsRememberedOffset) {
    auto file = Prepared("lr.txt", "H,Y\r\n\"P1\",N\r\nP22,N\r\n", {3, 1});
    LoadCells(file.get(), 0, -1);
    char text[8];
    ASSERT_EQ(TextFileReadCell(file.get(), 1, 0, text, sizeof text), 1);
    EXPECT_STREQ(text, "P1"); // the quotes are dropped as a load drops them
    ASSERT_EQ(TextFileReadCell(file.get(), 2, 0, text, sizeof text), 1);
    EXPECT_STREQ(text, "P22");
    ASSERT_EQ(TextFileReadCell(file.get(), 2, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "N");                // ends at the line end, CR dropped
    Put("lr.txt", "H,Y\r\nQ7,N\r\nP2\r\n"); // rewritten in place by another program
    ASSERT_EQ(TextFileReadCell(file.get(), 1, 0, text, sizeof text), 1);
    EXPECT_STREQ(text, "7"); // the offset is the old one's: after the quote
    ASSERT_EQ(TextFileReadCell(file.get(), 2, 0, text, 3), 1);
    EXPECT_STREQ(text, ""); // past the end of the shorter file: empty
    Put("lr.txt", "H,Y\r\n\"P1\",N\r\nP2233445566\r\n");
    ASSERT_EQ(TextFileReadCell(file.get(), 2, 0, text, 4), 1);
    EXPECT_STREQ(text, "P22"); // cut to the room given
    EXPECT_EQ(TextFileReadCell(file.get(), 9, 0, text, sizeof text), -1);
}

// Each write that reports success paid exactly one sync; a failed one is put
// back and that undo is synced before the failure is reported, so a power cut
// after the report cannot bring a partial line back.
TEST_F(PathChange, WritesAreFlushedOnceAndFailedOnesUndoneDurably) {
    struct Case {
        const char* what;
        OstraFileOp op;
        long n;
        std::string ops; // after the append: what reached the disk, in order
    } cases[] = {
        {"clean append", kOstraOpKinds, 0, "ws"},
        {"flush fails", kOstraOpSync, 1, "wsts"},
        // Nothing of a write that failed outright is on disk: nothing to cut.
        {"write fails", kOstraOpWrite, 1, "ws"},
        // Half of the line written, the rest refused (disk full): cut back.
        {"write cut short", kOstraOpWrite, 1, "wwts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("a.txt", "X,Y", {3, 3});
        TextFileMarkResult(file.get());
        if (c.n > 0) {
            bool cut = c.ops == "wwts";
            OstraFault fault = {c.op, c.n, cut ? kOstraFaultShort : kOstraFaultOnce,
                                static_cast<DWORD>(cut ? ERROR_DISK_FULL : ERROR_WRITE_FAULT), -1};
            OstraFaultSet(&fault);
        }
        opsSeen.clear();
        OstraFileOpLogSet(LogOp);
        int result = AppendRecord(file.get(), Record({"P1", "W"}).data());
        OstraFileOpLogSet(nullptr);
        OstraFaultSet(nullptr);
        EXPECT_EQ(result, c.n > 0 ? -1 : 1);
        EXPECT_EQ(opsSeen, c.ops);
        EXPECT_EQ(Get("a.txt"), c.n > 0 ? "X,Y" : "X,Y\r\nP1,W\r\n");
    }
}

// Another program empties the file at the worst moment: after the writer
// last looked at it and just before its write (the fault seam empties it
// there). The line goes to the file's real end, its new start: no hole of
// NUL bytes where the old lines were, and the append succeeds.
TEST_F(PathChange, FileEmptiedJustBeforeTheWriteGetsTheLineAtItsNewStart) {
    struct Case {
        const char* what;
        int writesBefore; // appends before the one that meets the emptying
    } cases[] = {
        {"first append of the handle", 0},
        {"a later append", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("e.txt", "X1,Y\r\nX2,Y\r\n", {3, 3});
        TextFileMarkResult(file.get());
        for (int i = 0; i < c.writesBefore; i++)
            ASSERT_EQ(AppendRecord(file.get(), Record({"Q", "Z"}).data()), 1);
        OstraFault empty = {kOstraOpWrite, 1, kOstraFaultEmpty, 0, 0};
        OstraFaultSet(&empty);
        int result = AppendRecord(file.get(), Record({"P1", "W"}).data());
        bool struck = OstraFaultStruck();
        OstraFaultSet(nullptr);
        EXPECT_TRUE(struck);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Get("e.txt"), "P1,W\r\n");
    }
}

TEST_F(PathChange, FailedFlushOfAnInPlaceWritePutsTheOldBytesBack) {
    auto file = Prepared("w.txt", "P1,N\r\nP2,N", {2, 1});
    LoadCells(file.get(), 0, -1);
    OstraFault fault = {kOstraOpSync, 1, kOstraFaultOnce, ERROR_WRITE_FAULT, -1};
    OstraFaultSet(&fault);
    EXPECT_EQ(WriteCell(file.get(), 1, 1, "Y"), -1);
    OstraFaultSet(nullptr);
    EXPECT_FALSE(TextFileChangedElsewhere(file.get()));
    EXPECT_EQ(Get("w.txt"), "P1,N\r\nP2,N");
    EXPECT_EQ(WriteCell(file.get(), 1, 1, "Y"), 1);
    EXPECT_EQ(Get("w.txt"), "P1,N\r\nP2,Y");
}

// A line may take the whole 2047 bytes, CR LF included, whatever its number
// of fields; one byte more is refused and nothing is written.
TEST_F(PathChange, LineOfTheFullLengthIsWrittenAndOneByteMoreRefused) {
    struct Case {
        const char* what;
        std::vector<int> widths;
        int result;
    } cases[] = {
        {"one field of 2045", {2045}, 1},
        {"one field of 2046", {2046}, -1},
        {"two fields, 2047 bytes", {1000, 1044}, 1},
        {"two fields, 2048 bytes", {1000, 1045}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("l.txt", "", c.widths);
        std::vector<std::string> texts;
        size_t bytes = 2 + c.widths.size() - 1;
        for (int w : c.widths) {
            texts.emplace_back(static_cast<size_t>(w), 'a');
            bytes += static_cast<size_t>(w);
        }
        EXPECT_EQ(AppendRecord(file.get(), Record(texts).data()), c.result);
        EXPECT_EQ(Get("l.txt").size(), c.result == 1 ? bytes : 0u);
        if (c.result != 1) continue;
        PrepareColumns(file.get()); // the line reads back as one line
        EXPECT_EQ(TextFileLineCount(file.get()), 1);
    }
}

} // namespace

namespace {

// Writes made in one go: no sync until the batch ends, then one; a file
// changed by another program meanwhile makes the end refuse, and a failed
// write inside the batch is still put back.
TEST_F(PathChange, BatchIsSyncedOnceAtItsEndAndFindsAChangedFile) {
    struct Case {
        const char* what;
        bool replace;       // another file renamed over it during the batch
        bool failSecond;    // the second write meets a full disk
        int endResult;
        std::string opsSeen; // w write (a failed byte needs no undo), s sync
        std::string lr;      // what lr.txt holds at the end
    } cases[] = {
        {"undisturbed", false, false, 1, "wwws", "H,Y\r\nP1,Y\r\nP2,Y\r\nP3,Y\r\n"},
        {"replaced during the batch", true, false, -1, "www", "R1,N\r\n"},
        {"a write fails", false, true, 1, "wwws", "H,Y\r\nP1,Y\r\nP2,N\r\nP3,Y\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Prepared("lr.txt", "H,Y\r\nP1,N\r\nP2,N\r\nP3,N\r\n", {2, 1});
        LoadCells(file.get(), 0, -1);
        opsSeen.clear();
        OstraFileOpLogSet(LogOp);
        TextFileBeginBatch(file.get());
        EXPECT_EQ(WriteCell(file.get(), 1, 1, "Y"), 1);
        if (c.replace) Apply(kReplace, "lr.txt");
        if (c.failSecond) {
            const OstraFault full = {kOstraOpWrite, 1, kOstraFaultOnce, 112, 0};
            OstraFaultSet(&full);
            EXPECT_EQ(WriteCell(file.get(), 2, 1, "Y"), -1);
            OstraFaultSet(nullptr);
        } else {
            EXPECT_EQ(WriteCell(file.get(), 2, 1, "Y"), 1);
        }
        EXPECT_EQ(WriteCell(file.get(), 3, 1, "Y"), 1);
        EXPECT_EQ(TextFileEndBatch(file.get()), c.endResult);
        OstraFileOpLogSet(nullptr);
        EXPECT_EQ(TextFileChangedElsewhere(file.get()), c.replace);
        EXPECT_EQ(opsSeen, c.opsSeen);
        EXPECT_EQ(Get("lr.txt"), c.lr);
        // After the batch every write is flushed on its own again.
        if (!c.replace) {
            opsSeen.clear();
            OstraFileOpLogSet(LogOp);
            EXPECT_EQ(WriteCell(file.get(), 1, 1, "N"), 1);
            OstraFileOpLogSet(nullptr);
            EXPECT_EQ(opsSeen, "ws");
        }
    }
}

} // namespace
