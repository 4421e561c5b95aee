// The Loading Report lock of a device folder (docs/files.md, report.lock):
// the program holds it while the form is open; a host that gets it knows the
// form is closed, and the form cannot open while the host holds it.
#pragma once

#include <string>

namespace host {

class ReportLock {
public:
    enum Result { Held, Busy, Failed };
    explicit ReportLock(const std::string& folder) : folder_(folder) {}
    ~ReportLock();
    // Tries once, without waiting.
    Result Try();
    // Why Try failed (Failed).
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    int fd_ = -1;
    std::string error_;
};

}  // namespace host
