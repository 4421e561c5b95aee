// ostrascan-host collect --db DB [--once] [--poll SECONDS] [--no-notify] [--archive DIR] DEVICE...
//
// Runs until stopped (SIGINT, SIGTERM); --once collects what there is and
// ends. A database that fails (server away, disk full, permission refused)
// stops collection with one message; it goes on by itself when the database
// takes commits again, from the checkpoints the database holds.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>

#include "args.h"
#include "collector.h"
#include "schema.h"
#include "watch.h"

namespace host {
namespace {

volatile sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

void Pause(double seconds) {
    double until = MonotonicSeconds() + seconds;
    while (!gStop && MonotonicSeconds() < until) usleep(50000);
}

// The database and a collector per device, made anew after a failure so
// that collection goes on from the checkpoints the database holds.
struct Collection {
    std::string url;
    const std::vector<DeviceSpec>& devices;
    std::unique_ptr<Db> db;
    std::vector<Collector> collectors;

    // A pass over each due device; the lines committed. A device whose lines
    // another host took first reads its checkpoints again (*conflicted).
    int64_t Round(const std::vector<size_t>& due, bool* conflicted) {
        if (!db) {
            db = DbOpen(url);
            SchemaCheck(*db);
            collectors.clear();
            for (const auto& d : devices) collectors.emplace_back(*db, d);
        }
        int64_t committed = 0;
        for (size_t i : due) {
            try {
                committed += collectors[i].Pass();
            } catch (const DbError& e) {
                if (!e.conflict) throw;
                collectors[i].Forget();
                *conflicted = true;
            }
        }
        return committed;
    }

    void Drop() {
        collectors.clear();
        db.reset();
    }
};

}  // namespace

std::vector<DeviceSpec> DevicesParse(const std::vector<std::string>& rest, const std::string& archive) {
    if (rest.empty()) throw UsageError("name at least one DEVICE (NAME=FOLDER or FOLDER)");
    std::vector<DeviceSpec> devices;
    std::set<std::string> names;
    for (const auto& arg : rest) {
        DeviceSpec spec = DeviceParse(arg, archive);
        if (spec.name.empty() || spec.folder.empty()) throw UsageError("cannot read DEVICE " + arg);
        if (!names.insert(spec.name).second) throw UsageError("device " + spec.name + " named twice");
        devices.push_back(spec);
    }
    return devices;
}

int Cmd_collect(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db", "poll", "archive"}, {"once", "no-notify"});
    std::string url = args.Value("db");
    double poll = 0;
    try {
        poll = std::stod(args.Value("poll", "1"));
    } catch (const std::exception&) {
    }
    if (!(poll >= 0.05 && poll <= 3600)) throw UsageError("--poll takes seconds, 0.05 to 3600");
    std::vector<DeviceSpec> devices = DevicesParse(args.rest, args.Value("archive", "archive"));
    bool once = args.Has("once");

    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);

    Watcher watcher(devices, poll, !args.Has("no-notify"));
    Collection collection{url, devices, nullptr, {}};
    std::string shown;  // the database failure last told
    std::vector<size_t> due;
    for (size_t i = 0; i < devices.size(); ++i) due.push_back(i);
    bool failed = false;
    int conflictRounds = 0;  // --once: rounds that only met other hosts' commits
    while (!gStop) {
        int64_t committed = 0;
        bool conflicted = false;
        try {
            committed = collection.Round(due, &conflicted);
            if (!shown.empty()) {
                std::fprintf(stderr, "ostrascan-host collect: the database takes commits again; "
                                     "collection goes on\n");
                shown.clear();
            }
            failed = false;
        } catch (const SchemaError&) {
            throw;
        } catch (const DbError& e) {
            if (e.what() != shown)
                std::fprintf(stderr, "ostrascan-host collect: %s; collection stopped, trying again\n",
                             e.what());
            shown = e.what();
            failed = true;
            collection.Drop();
            if (once) break;
            Pause(1);
            continue;
        }
        if (once) {
            conflictRounds = committed == 0 && conflicted ? conflictRounds + 1 : 0;
            if (conflictRounds > 100)
                throw std::runtime_error("the checkpoints keep moving under this host (another "
                                         "host collecting the same devices); try again later");
            if (committed == 0 && !conflicted) break;
            if (conflictRounds) Pause(0.05);
            continue;  // until a round takes nothing more
        }
        due = watcher.Wait();
        if (gStop) break;
    }
    return failed ? 1 : 0;
}

}  // namespace host
