// Change notification and polling for the collect loop.
#include "watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <set>

namespace host {

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

namespace {

// The kernel also delivers IN_IGNORED and IN_Q_OVERFLOW, which need no place in this mask; Wait
// handles both.
constexpr uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                             IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Network and user-space file systems, where inotify sees only this
// machine's own writes.
bool IsLocal(const std::string& folder) {
    struct statfs fs;
    // A folder that cannot be reached counts as not local, so it gets no watch until a later
    // Rewatch finds it there.
    if (statfs(folder.c_str(), &fs) != 0) return false;
    switch ((unsigned long)fs.f_type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9p
    case 0x564c:      // NCP
    case 0x73757245:  // Coda
    case 0x47504653:  // GPFS
    case 0x5346414f:  // AFS
        return false;
    default:
        return true;
    }
}

}  // namespace

Watcher::Watcher(const std::vector<DeviceSpec>& devices, double pollSeconds, bool notify)
    : poll_(pollSeconds) {
    // With notify off, or when inotify cannot be started, fd_ is negative and the polls alone find
    // changes.
    fd_ = notify ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    for (const auto& d : devices) {
        Entry e;
        e.folder = d.folder;
        e.archive = d.archive;
        entries_.push_back(e);
    }
    for (auto& e : entries_) Rewatch(e);
}

Watcher::~Watcher() {
    if (fd_ >= 0) close(fd_);
}

bool Watcher::Notified(size_t device) const { return entries_[device].folderWd >= 0; }

// Only descriptors below 0 are asked for, so calling this again is cheap, and a watch that could
// not be made is tried again at the next poll.
void Watcher::Rewatch(Entry& e) {
    if (fd_ < 0) return;
    if (e.folderWd < 0) {
        e.local = IsLocal(e.folder);
        if (e.local) e.folderWd = inotify_add_watch(fd_, e.folder.c_str(), kEvents);
    }
    if (e.local && e.archiveWd < 0) e.archiveWd = inotify_add_watch(fd_, e.archive.c_str(), kEvents);
}

std::vector<size_t> Watcher::Wait() {
    std::set<size_t> dirty;
    double now = MonotonicSeconds();
    // The first call finds the poll already due and returns every device at once.
    if (nextPoll_ == 0) nextPoll_ = now;
    while (dirty.empty()) {
        now = MonotonicSeconds();
        if (now >= nextPoll_) {
            // Watches come before the devices are handed out: a change made while the caller
            // collects then raises an event instead of waiting for the next poll.
            for (auto& e : entries_) Rewatch(e);
            for (size_t i = 0; i < entries_.size(); ++i) dirty.insert(i);
            nextPoll_ = now + poll_;
            break;
        }
        pollfd p{fd_, POLLIN, 0};
        // Rounded up, so that 0.4 ms left waits 1 ms; cut to 0 it would spin until the poll is
        // due.
        int ms = int(std::ceil((nextPoll_ - now) * 1000));
        int ready = poll(&p, fd_ >= 0 ? 1 : 0, ms);
        if (ready < 0 && errno == EINTR) break;  // a signal: the caller looks at it
        if (ready <= 0) continue;
        alignas(inotify_event) char buf[16384];
        ssize_t n;
        // The descriptor does not block, so read takes all that is queued and then fails, which
        // ends the loop.
        while ((n = read(fd_, buf, sizeof buf)) > 0) {
            for (char* at = buf; at < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(at);
                at += sizeof(inotify_event) + ev->len;
                std::string name = ev->len ? ev->name : "";
                // Events were lost, and nothing tells whose, so every device is looked at.
                if (ev->mask & IN_Q_OVERFLOW)
                    for (size_t i = 0; i < entries_.size(); ++i) dirty.insert(i);
                // No stop at the first match: devices sharing a folder get the same watch
                // descriptor from inotify.
                for (size_t i = 0; i < entries_.size(); ++i) {
                    Entry& e = entries_[i];
                    if (ev->wd != e.folderWd && ev->wd != e.archiveWd) continue;
                    // The kernel has dropped this watch; -1 lets Rewatch make a new one.
                    if (ev->mask & IN_IGNORED) {
                        if (ev->wd == e.folderWd) e.folderWd = -1;
                        else e.archiveWd = -1;
                    }
                    // The host's own writes would wake it for nothing.
                    if (name == "collected.txt" || name == "collected.tmp") continue;
                    dirty.insert(i);
                    // A newly made archive folder is watched too.
                    if (ev->wd == e.folderWd && (ev->mask & (IN_CREATE | IN_MOVED_TO)) &&
                        e.archiveWd < 0)
                        Rewatch(e);
                }
            }
        }
    }
    return std::vector<size_t>(dirty.begin(), dirty.end());
}

}  // namespace host
