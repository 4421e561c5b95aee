// ostrascan-host archive --db DB [--archive DIR] DEVICE: empties the device
// folder of its result files at the end of a shift by the safe protocol of
// docs/files.md: each file is moved into the archive folder (never copied and
// emptied), the host waits a second for a write that had begun before the
// move, takes the moved file's remaining lines, and marks it archived. The
// program meanwhile makes each file anew at its path at its next line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "args.h"
#include "collector.h"
#include "folder_sync.h"
#include "schema.h"

namespace host {

// A pass, again while another host moves the same checkpoints.
int64_t PassSettled(Collector& collector) {
    for (int attempt = 0;; ++attempt) {
        try {
            return collector.Pass();
        } catch (const DbError& e) {
            if (!e.conflict || attempt >= 20) throw;
            collector.Forget();
            usleep(50000);
        }
    }
}

namespace {

struct Moved {
    std::string name, to;
};

// Each result file that holds something moved into the archive folder under
// a time-stamped name that no file there has yet.
std::vector<Moved> MoveResults(const DeviceSpec& spec) {
    std::vector<Moved> moved;
    std::string stamp = StampForName();
    for (const char* name : {"binpack.txt", "q4pbl.txt", "data.txt"}) {
        std::string from = spec.folder + "/" + name;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
        std::string stem = std::string(name).substr(0, std::strlen(name) - 4);
        std::string to;
        for (int n = 0;; ++n) {
            to = spec.archive + "/" + stem + "-" + stamp + (n ? "-" + std::to_string(n) : "") + ".txt";
            if (RenameNoReplace(from, to) == 0) break;
            if (errno != EEXIST)
                throw std::runtime_error("cannot move " + from + " to " + to + ": " + std::strerror(errno));
        }
        moved.push_back({name, to});
    }
    return moved;
}

}  // namespace

int Cmd_archive(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db", "archive"}, {});
    if (args.rest.size() != 1) throw UsageError("give one DEVICE");
    DeviceSpec spec = DeviceParse(args.rest[0], args.Value("archive", "archive"));
    auto db = DbOpen(args.Value("db"));
    SchemaCheck(*db);
    Collector collector(*db, spec);
    PassSettled(collector);
    if (!collector.folderError().empty()) throw std::runtime_error(collector.folderError());
    if (mkdir(spec.archive.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the archive folder " + spec.archive + ": " +
                                 std::strerror(errno));

    std::vector<Moved> moved = MoveResults(spec);
    if (moved.empty()) {
        std::printf("%s: no result file to archive\n", spec.name.c_str());
        return 0;
    }
    FolderSync(spec.folder);
    FolderSync(spec.archive);
    // A line whose write began before the move still lands in the moved file.
    sleep(1);
    PassSettled(collector);
    for (const auto& m : moved) {
        struct stat st;
        if (stat(m.to.c_str(), &st) != 0) {
            std::fprintf(stderr, "ostrascan-host archive: %s went away from the archive folder\n",
                         m.to.c_str());
            continue;
        }
        Generation* gen = collector.ByIdentity(int64_t(st.st_dev), int64_t(st.st_ino));
        if (!gen) {
            std::printf("%s: %s moved to %s (no complete line)\n", spec.name.c_str(), m.name.c_str(),
                        m.to.c_str());
            continue;
        }
        std::string left;
        if (st.st_size > gen->offset)
            left = "an incomplete last line of " + std::to_string(st.st_size - gen->offset) +
                   " bytes left unread (a write cut short; never signalled)";
        int64_t lines = gen->lines;
        collector.Archive(*gen, left);
        std::printf("%s: %s moved to %s, %lld lines\n", spec.name.c_str(), m.name.c_str(),
                    m.to.c_str(), (long long)lines);
    }
    return 0;
}

}  // namespace host
