// ostrascan-host deliver --db DB [--wait] DEVICE FILE...: puts bin.txt,
// book.txt, LR.TXT or LR.PRV into a device folder atomically: written beside
// (a dot file the collector never reads), flushed, renamed over the old one,
// the folder flushed. A power cut leaves the old file or the new one, never
// a part. LR.TXT and LR.PRV only while Loading Report is closed (the device's
// report.lock, held by the host until the new file is in place), and only
// after the old report's last status bytes are in the database, so that no
// loaded mark goes with the old file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "args.h"
#include "collector.h"
#include "folder_sync.h"
#include "report_lock.h"
#include "schema.h"

namespace host {

int64_t PassSettled(Collector& collector);

namespace {

const char* DeliveredName(const std::string& path) {
    std::string base = path.substr(path.rfind('/') + 1);
    for (const char* name : {"bin.txt", "book.txt", "LR.TXT", "LR.PRV"})
        if (!strcasecmp(base.c_str(), name)) return name;
    return nullptr;
}

void Deliver(const std::string& source, const std::string& folder, const char* name) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("cannot read " + source + ": " + std::strerror(errno));
    std::string tmp = folder + "/." + name + ".delivering";
    unlink(tmp.c_str());  // left by a delivery cut short
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        int e = errno;
        close(in);
        throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(e));
    }
    char buf[65536];
    ssize_t n;
    bool ok = true;
    while (ok && (n = read(in, buf, sizeof buf)) != 0) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    int e = errno;
    close(in);
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), (folder + "/" + name).c_str()) != 0) {
        if (ok) e = errno;
        unlink(tmp.c_str());
        throw std::runtime_error(std::string("cannot deliver ") + name + " to " + folder + ": " +
                                 std::strerror(e) + " (the old file is unchanged)");
    }
    if (!FolderSync(folder))
        throw std::runtime_error("delivered " + std::string(name) + " but cannot flush the folder " +
                                 folder + ": " + std::strerror(errno));
}

}  // namespace

int Cmd_deliver(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db", "archive"}, {"wait"});
    if (args.rest.size() < 2) throw UsageError("give one DEVICE and the FILEs to deliver");
    DeviceSpec spec = DeviceParse(args.rest[0], args.Value("archive", "archive"));
    std::vector<std::pair<std::string, const char*>> files;
    bool report = false;
    for (size_t i = 1; i < args.rest.size(); ++i) {
        const char* name = DeliveredName(args.rest[i]);
        if (!name)
            throw UsageError("cannot deliver " + args.rest[i] +
                             ": only bin.txt, book.txt, LR.TXT and LR.PRV are delivered");
        report = report || name[0] == 'L';
        files.push_back({args.rest[i], name});
    }
    struct stat st;
    if (stat(spec.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("no device folder " + spec.folder);

    ReportLock lock(spec.folder);
    if (report) {
        for (bool told = false;;) {
            ReportLock::Result r = lock.Try();
            if (r == ReportLock::Held) break;
            if (r == ReportLock::Failed) throw std::runtime_error(lock.error());
            if (!args.Has("wait")) {
                std::fprintf(stderr, "Loading Report is open on %s; deliver when it is closed\n",
                             spec.name.c_str());
                return 3;
            }
            if (!told)
                std::fprintf(stderr, "Loading Report is open on %s; waiting until it is closed\n",
                             spec.name.c_str());
            told = true;
            usleep(200000);
        }
        // The old report's last marks into the database before it is replaced.
        auto db = DbOpen(args.Value("db"));
        SchemaCheck(*db);
        Collector collector(*db, spec);
        PassSettled(collector);
        if (!collector.folderError().empty()) throw std::runtime_error(collector.folderError());
    }
    for (const auto& [source, name] : files) {
        Deliver(source, spec.folder, name);
        std::printf("%s: %s delivered\n", spec.name.c_str(), name);
    }
    return 0;
}

}  // namespace host
