// The page's count of lines not yet collected: the complete lines of a
// device file beyond the checkpoint of the same file, all of them for a file
// the database does not know, nothing for one that shrank or is missing.
#include "serve_backlog.h"

#include "collector.h"
#include "schema.h"
#include "serve_data.h"
#include "serve_http.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace host;

class Backlogs : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/serve-backlog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    BacklogCheckpoint Of(const std::string& path, std::uint64_t offset) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), offset};
    }
    std::string dir_;
};

const std::string kFile = "B01,P1\r\nB01,P2\r\nB01,P3\r\nB01,P"; // 3 lines and a fragment

TEST_F(Backlogs, LinesBeyondTheCheckpointOfTheSameFile) {
    std::string path = Put("binpack.txt", kFile);
    std::string other = Put("other.txt", "x\n");
    BacklogCheckpoint afterOne = Of(path, 8), atEnd = Of(path, 24), beyond = Of(path, 400);
    BacklogCheckpoint ofOther = Of(other, 8);
    struct Case {
        const char* name;
        const BacklogCheckpoint* checkpoint;
        long long lines, bytes;
    } cases[] = {
        {"no checkpoint: a new file, all of it", nullptr, 3, 29},
        {"one line taken", &afterOne, 2, 21},
        {"every complete line taken: the fragment waits", &atEnd, 0, 5},
        {"shrank below the checkpoint: the collector's to report", &beyond, 0, 0},
        {"another file's checkpoint: this one is new", &ofOther, 3, 29},
    };
    for (const Case& c : cases) {
        Backlog b = BacklogOfFile(path, c.checkpoint);
        EXPECT_EQ(b.lines, c.lines) << c.name;
        EXPECT_EQ(b.bytes, c.bytes) << c.name;
        EXPECT_FALSE(b.partial) << c.name;
        EXPECT_EQ(b.problem, "") << c.name;
    }
    EXPECT_TRUE(BacklogSameFile(path, afterOne.device, afterOne.inode));
    EXPECT_FALSE(BacklogSameFile(path, ofOther.device, ofOther.inode));
}

TEST_F(Backlogs, MissingFileFolderAndReadingLimit) {
    Backlog missing = BacklogOfFile(dir_ + "/data.txt", nullptr);
    EXPECT_EQ(missing.lines, 0);
    EXPECT_EQ(missing.problem, "");

    ASSERT_EQ(mkdir((dir_ + "/LR.TXT").c_str(), 0755), 0);
    Backlog folder = BacklogOfFile(dir_ + "/LR.TXT", nullptr);
    EXPECT_EQ(folder.lines, 0);
    EXPECT_NE(folder.problem, "");

    std::string path = Put("journal.txt", kFile);
    Backlog cut = BacklogOfFile(path, nullptr, 10); // reads "B01,P1\r\nB0"
    EXPECT_EQ(cut.lines, 1);
    EXPECT_EQ(cut.bytes, 29);
    EXPECT_TRUE(cut.partial);
}

// The collector never reads through a symbolic link, so the lines behind one
// are never "not yet collected": the page says what it is and counts none.
TEST_F(Backlogs, SymbolicLinkInAFilesPlace) {
    std::string target = Put("elsewhere.txt", kFile);
    std::string link = dir_ + "/binpack.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const BacklogCheckpoint ofTarget = Of(target, 0);
    for (const BacklogCheckpoint* checkpoint : {static_cast<const BacklogCheckpoint*>(nullptr), &ofTarget}) {
        Backlog b = BacklogOfFile(link, checkpoint);
        EXPECT_EQ(b.lines, 0);
        EXPECT_EQ(b.bytes, 0);
        EXPECT_EQ(b.problem, "a symbolic link, which the host does not collect");
    }
    EXPECT_FALSE(BacklogSameFile(link, ofTarget.device, ofTarget.inode));
}

// A file moved by hand into an archive folder outside the device folder is
// followed at an absolute path; the page counts the lines it has there
// beyond the checkpoint, as it does for the files in the device folder.
TEST_F(Backlogs, FollowedFileInAnArchiveFolderOutsideTheDevice) {
    std::string device = dir_ + "/dock", archive = dir_ + "/kept";
    ASSERT_EQ(mkdir(device.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(archive.c_str(), 0755), 0);
    Put("dock/binpack.txt", "B01,P1\r\n");
    auto db = SqliteOpen(dir_ + "/host.db");
    SchemaInit(*db);
    Collector collector(*db, DeviceParse("dock=" + device, archive));
    EXPECT_EQ(collector.Pass(), 1);
    ASSERT_EQ(rename((device + "/binpack.txt").c_str(), (archive + "/binpack-1.txt").c_str()), 0);
    EXPECT_EQ(collector.Pass(), 0);
    FILE* f = std::fopen((archive + "/binpack-1.txt").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("B01,P2\r\nB01,P3\r\n", f);
    std::fclose(f);

    PageDay day;
    ASSERT_TRUE(PageDayOf("", &day));
    PageData page = PageLoad(*db, PageRequest(), day);
    ASSERT_EQ(page.devices.size(), 1u);
    EXPECT_EQ(page.devices[0].uncollectedLines, 2) << page.devices[0].uncollectedNote;
}

} // namespace
