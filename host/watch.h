// Which device folders to look at now: inotify on local folders (a change is
// seen at once), and every device again each poll interval, which is all a
// network share gets (change notification does not see other machines'
// writes there). Watches lost with a folder that went away are made again
// when it comes back.
#pragma once

#include <string>
#include <vector>

#include "collector.h"

namespace host {

class Watcher {
public:
    // notify false: polling only, also on local folders.
    Watcher(const std::vector<DeviceSpec>& devices, double pollSeconds, bool notify = true);
    ~Watcher();
    // Waits until a device changed or its poll time came; the devices to
    // collect now (indexes into the list given).
    std::vector<size_t> Wait();
    // Whether the device's folder gets change notification.
    bool Notified(size_t device) const;

private:
    struct Entry {
        std::string folder, archive;
        int folderWd = -1, archiveWd = -1;
        bool local = false;
    };
    void Rewatch(Entry& e);

    std::vector<Entry> entries_;
    int fd_ = -1;
    double poll_;
    double nextPoll_ = 0;
};

// Seconds on the monotonic clock.
double MonotonicSeconds();

}  // namespace host
