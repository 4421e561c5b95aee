// The supervisor's page: what it shows (PageData, filled from the database
// by serve_data.cpp) and its rendering to HTML (serve_page.cpp).
//
// Every text is UTF-8 as the database holds it (the collector converted the
// device files' cells from Windows-1252), except those marked "book.txt
// bytes", read from a device folder as they are. Rendering writes every one
// of them through Html (html.h), the one place that escapes.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace host {

struct PageDevice {
    std::string name;     // the host's name of the device
    std::string lastSeen; // local time the host last took a line from it, or empty
    std::string modeOpen; // the mode of the last `open` without a `close`; empty: none
    long long accepted = 0, refused = 0, ignored = 0; // today's scan and typed outcomes
    long long uncollectedLines =
        -1; // complete lines in its files beyond the checkpoints; -1 unknown
    long long uncollectedBytes = 0;
    std::string uncollectedNote; // why the count is unknown or partial (folder not reachable ...)
};

struct PageVehicle {
    std::string device;
    std::string vehicle;                            // device bytes: the report's header cell
    std::string seen;                               // when the host first saw this report
    long long planned = 0, loaded = 0, outside = 0; // missing = planned - loaded
};

struct PageRequirement {
    std::string device;
    long long serial = 0;
    std::string material, batch, grade; // book.txt bytes
    double required = 0, dispatched = 0;
    long long packs = 0; // packs dispatched against it
};

// A device's dispatch when its booking is not in the database: what data.txt says.
struct PageDispatchOnly {
    std::string device;
    std::string location;
    long long packs = 0;
};

struct PageRefusal {
    std::string device;
    std::string time; // hh:mm:ss
    std::string mode;
    std::string text;   // the scan or typed text
    std::string notice; // the notice shown
};

struct PagePackHit {
    std::string device;
    std::string where;  // "bin", "stock count", "dispatch", "vehicle"
    std::string place;  // the bin, the loading location, the vehicle
    std::string detail; // a date and time, a status
    std::string seen;   // when the host first saw the line
};

struct PageData {
    std::string day;       // yyyy-mm-dd, the host's local day shown
    std::string generated; // local time of the rendering
    int refreshSeconds = 10;
    std::string nonce; // the script's and style's CSP nonce (letters and digits)
    std::string error; // a database error: shown instead of the sections

    std::vector<PageDevice> devices;
    std::vector<PageVehicle> vehicles;
    bool bookingKnown = false; // some device's booking could be read
    std::string bookingNote;   // whose booking is not known, and why
    std::vector<PageRequirement> requirements;
    std::vector<PageDispatchOnly> dispatchOnly;
    std::array<long long, 24> scansPerHour{};
    std::vector<PageRefusal> refusals;

    bool searched = false;
    std::string search;        // the pack number searched for, as typed
    std::string searchProblem; // why the search could not be made
    std::vector<PagePackHit> hits;
};

// The whole page as UTF-8 HTML.
std::string PageRender(const PageData& page);

// The places to show a required weight with: 0 for a whole number, else as
// few as show its exact figure (at most 9).
int RequiredPlaces(double weight);

} // namespace host
