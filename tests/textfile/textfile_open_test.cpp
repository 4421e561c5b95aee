// Opening, creating, closing and removing text files, and the path rules.
#include "textfile_fixture.h"

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks how a TextFile forms its path, and what opening, creating, removing and closing return
// and leave in error and state. Most tests put a file in the test directory, build a TextFile on
// it with Make and then open it. Sharing is tried both between handles of one process and against
// a forked child that holds the file. ProgramDirectory cuts the executable's path before its last
// backslash, giving the folder the path test expects when none is given.
std::u16string ProgramDirectory() {
    WCHAR exe[PATH_MAX];
    DWORD n = GetModuleFileNameW(nullptr, exe, PATH_MAX);
    std::u16string path(exe, n);
    return path.substr(0, path.find_last_of(u'\\'));
}

TEST(TextFilePath, FolderBlankOrGiven) {
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        std::u16string expected;
    } cases[] = {
        {u"\\data", u"bin.txt", u"\\data\\bin.txt"},
        {u" ", u"bin.txt", ProgramDirectory() + u"\\bin.txt"},
        {u" ", u"\\other\\bin.txt", u"\\other\\bin.txt"},
        {nullptr, u"book.txt", ProgramDirectory() + u"\\book.txt"},
    };
    for (const Case& c : cases) {
        TextFile file(c.folder, c.name, 20480);
        EXPECT_EQ(std::u16string(file.path), c.expected);
        EXPECT_EQ(file.state, kTextFileNotOpened);
    }
    // A path too long to store is left empty rather than cut short, so a later open fails with a
    // path error instead of reaching some other file.
    std::u16string longName(300, u'n');
    TextFile tooLong(u"\\d", longName.c_str(), 20480);
    EXPECT_EQ(tooLong.path[0], 0);
    int error = 0;
    EXPECT_EQ(OpenExisting(&tooLong, &error, false), -1);
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

class Open : public TextFileTest {};

TEST_F(Open, MissingFileOrFolderGivesTheirCodes) {
    int error = 0;
    auto missing = Make("missing.txt");
    EXPECT_EQ(OpenExisting(missing.get(), &error, false), -1);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    TextFile noFolder((PlatformDir() + u"\\nowhere").c_str(), u"x.txt", 20480);
    EXPECT_EQ(OpenExisting(&noFolder, &error, true), -1);
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    // Unlike OpenExisting, a failed create reports its failure only by the result: error still
    // holds ERROR_PATH_NOT_FOUND from the call before and must come back as 0.
    EXPECT_EQ(CreateOrTruncate(&noFolder, &error, false), -1);
    EXPECT_EQ(error, 0);
}

TEST_F(Open, FileHeldByAnotherProcessWithoutSharingGives32) {
    Put("held.txt", "A\n");
    // The child reports over ready whether it got the file. Nothing is ever written to hold: the
    // child blocks reading it until the parent closes the write end.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child must drop its own copy of the write end, or its read on hold would never see
        // the end and waitpid would wait forever.
        close(hold[1]);
        auto file = Make("held.txt");
        int error = 0;
        char ok = OpenExisting(file.get(), &error, true) == 1 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        // Leaves without running destructors or the test framework's exit code copied by fork; the
        // system closes the file as the process ends.
        _exit(0);
    }
    close(hold[0]);
    // With the parent's copy closed, a child that dies before reporting ends the read below with 0
    // bytes instead of hanging it.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    auto file = Make("held.txt");
    int error = 0;
    EXPECT_EQ(OpenExisting(file.get(), &error, false), -1);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenExisting(file.get(), &error, true), -1);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    close(hold[1]);
    close(ready[0]);
    int status = 0;
    // Waiting until the child is gone makes sure its hold has ended before the file is opened
    // again.
    waitpid(pid, &status, 0);
    EXPECT_EQ(OpenExisting(file.get(), &error, true), 1);
    EXPECT_EQ(error, 0);
}

TEST_F(Open, SharedOpensCoexist) {
    Put("s.txt", "A\n");
    auto one = Make("s.txt");
    auto two = Make("s.txt");
    int error = 0;
    EXPECT_EQ(OpenExisting(one.get(), &error, false), 1);
    EXPECT_EQ(OpenExisting(two.get(), &error, false), 1);
    // Passing true asks for sole use, which is refused while other handles are open, even in the
    // same process.
    auto alone = Make("s.txt");
    EXPECT_EQ(OpenExisting(alone.get(), &error, true), -1);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
}

TEST_F(Open, CreateOrTruncateEmptiesAndMayCloseAtOnce) {
    Put("c.txt", "old\n");
    auto file = Make("c.txt");
    int error = -1;
    // Here the last argument means close at once, not sole use as in OpenExisting.
    EXPECT_EQ(CreateOrTruncate(file.get(), &error, true), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file->state, kTextFileClosed);
    EXPECT_EQ(Get("c.txt"), "");
    auto fresh = Make("new.txt");
    EXPECT_EQ(CreateOrTruncate(fresh.get(), &error, false), 1);
    EXPECT_EQ(fresh->state, kTextFileOpen);
    EXPECT_TRUE(Exists("new.txt"));
}

// A file the program only reads opens for reading also where it may not be
// written (read-only storage, a file made immutable); writing through such a
// handle fails and leaves the file as it was.
TEST_F(Open, OpenForReadingServesAFileThatMayNotBeWritten) {
    Put("bin.txt", "A-01\r\nB-02\r\n");
    if (!MakeUnwritable(HostPath("bin.txt"))) GTEST_SKIP() << "cannot make a file unwritable here";
    auto writable = Make("bin.txt");
    int error = 0;
    EXPECT_EQ(OpenExisting(writable.get(), &error, false), -1);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    auto file = Make("bin.txt");
    error = -1;
    ASSERT_EQ(OpenForReading(file.get(), &error), 1);
    EXPECT_EQ(error, 0);
    PrepareColumns(file.get());
    DefineColumn(file.get(), 0, 'C', 4, 0);
    // Prepared cannot be used, since it opens with OpenExisting, which is refused here. So widths_
    // is set by hand: AllRows and Record size their buffers from it.
    widths_ = {4};
    LoadCells(file.get(), 0, -1);
    EXPECT_EQ(AllRows(file.get()), (std::vector<std::vector<std::string>>{{"A-01"}, {"B-02"}}));
    EXPECT_EQ(AppendRecord(file.get(), Record({"C-03"}).data()), -1);
    EXPECT_EQ(WriteCell(file.get(), 0, 0, "X"), -1);
    Close(file.get());
    MakeWritable(HostPath("bin.txt"));
    EXPECT_EQ(Get("bin.txt"), "A-01\r\nB-02\r\n");
}

// A missing file opens for reading no more than for writing.
TEST_F(Open, OpenForReadingGivesTheCodesOfOpenExisting) {
    int error = 0;
    auto missing = Make("missing.txt");
    EXPECT_EQ(OpenForReading(missing.get(), &error), -1);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    // A directory under the file's name gives access denied, not file not found.
    mkdir(HostPath("folder.txt").c_str(), 0755);
    auto folder = Make("folder.txt");
    EXPECT_EQ(OpenForReading(folder.get(), &error), -1);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

TEST_F(Open, CloseRemoveAndDestroy) {
    Put("r.txt", "A\n");
    auto file = Make("r.txt");
    int error = 0;
    ASSERT_EQ(OpenExisting(file.get(), &error, true), 1);
    EXPECT_NE(Remove(file.get()), 0); // closes first, then deletes
    EXPECT_EQ(file->state, kTextFileClosed);
    EXPECT_FALSE(Exists("r.txt"));
    // The file is already gone, so the second removal reports 0.
    EXPECT_EQ(Remove(file.get()), 0);
    Put("d.txt", "A\n");
    {
        TextFile* held = new TextFile(PlatformDir().c_str(), u"d.txt", 20480);
        ASSERT_EQ(OpenExisting(held, &error, true), 1);
        delete held; // the destructor closes the file
    }
    auto again = Make("d.txt");
    // Asking for sole use makes this a real check: a handle left open by the destructor would
    // cause a sharing violation.
    EXPECT_EQ(OpenExisting(again.get(), &error, true), 1);
    EXPECT_EQ(Close(again.get()), 1);
    EXPECT_EQ(again->state, kTextFileClosed);
}

} // namespace
