// The supervisor page's data (see serve_data.h). Each section is one small
// query over the tables of docs/host.md; "today" is the journal's Date
// column (the device's clock) for events, and the host's `seen` and
// `last_commit` times for collected lines.
//
// Rules the page applies to the rows:
//  1. The mode open on a device is the mode of its last journal `open` with
//     no `close` after it.
//  2. Accepted / refused / ignored count today's scan, typed and busy events
//     by their outcome.
//  3. A report line outside the plan is one the program appended: all of
//     DCDate, DCRef, MaterialCode, BatchRef and GradeCode blank. Every other
//     line after the header is planned; loaded when its status is Y.
//  4. A device's dispatch today is the data.txt lines of the generations
//     still followed or committed today; a pack counts once.
//  5. The booking is each device folder's book.txt, read as the program
//     reads it (requirement lines numbered from 0 in file order, a pack line
//     belonging to the requirement of its material, batch and grade above
//     it); a requirement's dispatched weight is the sum of its booked packs'
//     weights that are in the day's dispatch (rule 4).
#include "serve_data.h"

#include "commit.h"
#include "cp1252.h"
#include "records.h"
#include "serve_backlog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string Seconds(const std::string& hostTime) {
    return hostTime.substr(0, 19);
}

// The host's clock as the page shows it, to the second.
std::string NowLocal() { return HostNow().substr(0, 19); }

// Rule 1, from the device's newest journal generations (journal.txt and the
// journal.old before it), newest line first, by the lines' primary key.
std::string ModeOpen(Db& db, const std::string& device) {
    std::vector<std::int64_t> newest;
    db.Each("SELECT id FROM generations WHERE device = ? AND file = 'journal.txt' "
            "ORDER BY id DESC LIMIT 2",
            {device}, [&](const Row& row) { newest.push_back(row.Int(0)); });
    for (std::int64_t generation : newest) {
        auto last = db.One("SELECT mode, event FROM journal WHERE generation = ? AND event IN "
                           "('open', 'close') ORDER BY line_no DESC LIMIT 1",
                           {generation});
        if (last) return last->Str(1) == "open" ? last->Str(0) : std::string();
    }
    return "";
}

// Rule 2. Each of the day's journal queries names the device and the day,
// the journal's index (device, ev_date).
void DeviceActivity(Db& db, const PageDay& day, PageDevice& d) {
    db.Each("SELECT outcome, COUNT(*) FROM journal WHERE device = ? AND ev_date = ? AND "
            "event IN ('scan', 'typed', 'busy') GROUP BY outcome",
            {d.name, day.journal}, [&](const Row& row) {
                const std::string& outcome = row.Str(0);
                if (outcome == "accepted") d.accepted += row.Int(1);
                if (outcome == "refused") d.refused += row.Int(1);
                if (outcome == "ignored") d.ignored += row.Int(1);
            });
    d.modeOpen = ModeOpen(db, d.name);
}

struct Generation {
    std::string file, path, state;
    std::uint64_t fsDev = 0, fsIno = 0, taken = 0;
};

// The complete lines in a device's folder that the database does not hold
// yet: the followed generations beyond their checkpoints, and the result
// files at their paths that no generation knows (all their lines).
void DeviceBacklog(Db& db, const std::string& folder, PageDevice& device) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        device.uncollectedNote = "folder not reachable from this host";
        return;
    }
    std::vector<Generation> generations;
    db.Each("SELECT file, path, state, fs_dev, fs_ino, taken_offset FROM generations "
            "WHERE device = ?",
            {device.name}, [&](const Row& row) {
                generations.push_back({row.Str(0), row.Str(1), row.Str(2),
                                       std::uint64_t(row.Int(3)), std::uint64_t(row.Int(4)),
                                       std::uint64_t(row.Int(5))});
            });
    device.uncollectedLines = 0;
    auto add = [&](const std::string& path, const BacklogCheckpoint* checkpoint) {
        Backlog b = BacklogOfFile(path, checkpoint);
        device.uncollectedLines += b.lines;
        device.uncollectedBytes += b.bytes;
        if (b.partial) device.uncollectedNote = "at least";
        if (!b.problem.empty()) device.uncollectedNote = path + ": " + b.problem;
    };
    std::set<std::string> known; // paths whose file a generation holds
    for (const Generation& g : generations) {
        // Relative to the device folder, or absolute for an archive folder
        // outside it.
        std::string path = !g.path.empty() && g.path[0] == '/' ? g.path : folder + "/" + g.path;
        if (!BacklogSameFile(path, g.fsDev, g.fsIno)) continue;
        known.insert(g.path);
        if (g.state != "open") continue;
        BacklogCheckpoint checkpoint{g.fsDev, g.fsIno, g.taken};
        add(path, &checkpoint);
    }
    for (const KindInfo& kind : kKinds) {
        if (!known.count(kind.file)) add(folder + "/" + kind.file, nullptr);
    }
}

std::vector<PageDevice> Devices(Db& db, const PageDay& day) {
    std::vector<PageDevice> devices;
    std::vector<std::string> folders;
    db.Each("SELECT name, folder, last_seen, last_error FROM devices ORDER BY name", {},
            [&](const Row& row) {
                PageDevice d;
                d.name = row.Str(0);
                d.lastSeen = Seconds(row.Str(2));
                if (!row.IsNull(3) && !row.Str(3).empty()) d.uncollectedNote = row.Str(3);
                devices.push_back(d);
                folders.push_back(row.Str(1));
            });
    for (std::size_t i = 0; i < devices.size(); i++) {
        DeviceActivity(db, day, devices[i]);
        std::string lastError = devices[i].uncollectedNote;
        devices[i].uncollectedNote.clear();
        DeviceBacklog(db, folders[i], devices[i]);
        if (!lastError.empty()) {
            std::string& note = devices[i].uncollectedNote;
            note = note.empty() ? "last error: " + lastError : note + "; last error: " + lastError;
        }
    }
    return devices;
}

// Rule 3: each device's latest report, and every report committed today.
std::vector<PageVehicle> Vehicles(Db& db, const PageDay& day) {
    std::vector<PageVehicle> vehicles;
    const char* outside = "(r.dc_date = '' AND r.dc_ref = '' AND r.material_code = '' AND "
                          "r.batch_ref = '' AND r.grade_code = '')";
    std::string sql =
        std::string("SELECT g.device, MAX(CASE WHEN r.line_no = 0 THEN r.dc_date END), "
                    "g.first_seen, "
                    "SUM(CASE WHEN r.line_no > 0 AND NOT ") +
        outside +
        " THEN 1 ELSE 0 END), "
        "SUM(CASE WHEN r.line_no > 0 AND NOT " +
        outside +
        " AND r.status = 'Y' THEN 1 ELSE 0 END), "
        "SUM(CASE WHEN r.line_no > 0 AND " +
        outside +
        " THEN 1 ELSE 0 END) "
        "FROM generations g LEFT JOIN report_lines r ON r.generation = g.id "
        "WHERE g.file = 'LR.TXT' AND (substr(g.last_commit, 1, 10) = ? OR g.id IN "
        "(SELECT MAX(id) FROM generations WHERE file = 'LR.TXT' GROUP BY device)) "
        "GROUP BY g.id, g.device, g.first_seen ORDER BY g.device, g.id";
    db.Each(sql, {day.iso}, [&](const Row& row) {
        PageVehicle v;
        v.device = row.Str(0);
        v.vehicle = row.Str(1);
        v.seen = Seconds(row.Str(2));
        v.planned = row.Int(3);
        v.loaded = row.Int(4);
        v.outside = row.Int(5);
        vehicles.push_back(v);
    });
    return vehicles;
}

// Rule 4.
// (The generations first, so that the lines are found by their key.)
const char* const kDispatchToday =
    "FROM dispatch d WHERE d.generation IN (SELECT id FROM generations WHERE file = 'data.txt' "
    "AND (state = 'open' OR substr(last_commit, 1, 10) = ?))";

// A book.txt line's cells: pack, material, batch, grade, weight.
std::vector<std::string> BookCells(std::string_view line) {
    static const int kWidths[] = {25, 50, 50, 50, 10};
    std::vector<std::string> cells = LineCells(line, 255);
    cells.resize(5);
    for (std::size_t i = 0; i < 5; i++) cells[i] = CellFit(cells[i], kWidths[i]);
    return cells;
}

} // namespace

double BookAmount(const std::string& text) {
    // The program's grammar (util's ParseAmountUnits), step for step: blanks
    // and '(' (negative), one sign, blanks, digits with ',' skipped, '.',
    // up to 9 decimals, and "CR" ending the text makes it negative. The
    // digits taken go to strtod as a plain decimal text, so each figure is
    // the double nearest the program's exact value (and never -0).
    const char* p = text.c_str();
    bool negative = false;
    for (; *p == ' ' || *p == '('; p++) negative = negative || *p == '(';
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    while (*p == ' ') p++;
    std::string plain = "0";
    int digits = 0;
    for (; (*p >= '0' && *p <= '9') || *p == ','; p++) {
        bool leading = digits == 0 && *p == '0';
        if (*p != ',' && !leading && digits++ < 28) plain += *p;
    }
    if (*p == '.') {
        plain += '.';
        int decimals = 0;
        for (p++; *p >= '0' && *p <= '9'; p++) {
            if (decimals++ < 9) plain += *p;
        }
    }
    if (p[0] == 'C' && p[1] == 'R' && p[2] == 0) negative = true;
    double value = std::strtod(plain.c_str(), nullptr);
    return negative && value != 0 ? -value : value;
}

double RequiredWeight(const std::string& cell) {
    double exact = BookAmount(cell);
    double whole = std::round(exact); // halves away from zero, as the program rounds
    if (whole == 0) return exact > 0 ? exact : 0; // a negative figure: no requirement, never "-0"
    return whole;
}

namespace {

// book.txt of a folder, or false when there is none to read. Never through
// a symbolic link: its cells are shown on the page, and a link would show
// any file the server can read.
bool ReadBook(const std::string& folder, std::string* text) {
    std::string path = folder + "/book.txt";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20)) {
        close(fd);
        return false;
    }
    text->resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < text->size()) {
        ssize_t n = pread(fd, text->data() + got, text->size() - got, off_t(got));
        if (n <= 0) break;
        got += std::size_t(n);
    }
    close(fd);
    text->resize(got);
    return true;
}

// Rule 5 for one device: its requirements with their dispatched weights.
void DeviceRequirements(const std::string& device, const std::string& book,
                        const std::set<std::string>& dispatched,
                        std::vector<PageRequirement>& out) {
    std::map<std::string, std::size_t> byKey; // material, batch, grade -> index in out
    long long serial = 0;
    for (std::size_t at = 0; at < book.size();) {
        std::size_t end = book.find('\n', at);
        if (end == std::string::npos) end = book.size();
        std::vector<std::string> c = BookCells(std::string_view(book).substr(at, end - at));
        at = end + 1;
        std::string key = c[1] + '\n' + c[2] + '\n' + c[3];
        if (c[0].empty()) {
            long long mine = serial++;
            if (byKey.count(key)) continue; // the program refuses the second one
            PageRequirement r;
            r.device = device;
            r.serial = mine;
            r.material = c[1];
            r.batch = c[2];
            r.grade = c[3];
            r.required = RequiredWeight(c[4]);
            byKey[key] = out.size();
            out.push_back(r);
            continue;
        }
        auto it = byKey.find(key);
        if (it == byKey.end() || !dispatched.count(Cp1252ToUtf8(c[0]))) continue;
        PageRequirement& r = out[it->second];
        r.dispatched += BookAmount(c[4]);
        r.packs++;
    }
}

void Booking(Db& db, const PageDay& day, PageData& page) {
    std::vector<std::pair<std::string, std::string>> devices;
    db.Each("SELECT name, folder FROM devices ORDER BY name", {},
            [&](const Row& row) { devices.emplace_back(row.Str(0), row.Str(1)); });
    std::vector<std::string> without;
    for (const auto& [name, folder] : devices) {
        std::string book;
        if (!ReadBook(folder, &book)) {
            without.push_back(name);
            continue;
        }
        std::set<std::string> packs;
        db.Each(std::string("SELECT DISTINCT d.pack ") + kDispatchToday + " AND d.device = ?",
                {day.iso, name}, [&](const Row& row) { packs.insert(row.Str(0)); });
        DeviceRequirements(name, book, packs, page.requirements);
        page.bookingKnown = true;
    }
    if (without.empty()) return;
    std::string names;
    for (const std::string& n : without) names += (names.empty() ? "" : ", ") + n;
    page.bookingNote = "The host's database does not keep the booking (book.txt), and no "
                       "book.txt could be read in the folder of " +
                       names + ": the packs loaded for dispatch there, by location:";
    std::set<std::string> lacking(without.begin(), without.end());
    db.Each(std::string("SELECT d.device, d.location, COUNT(DISTINCT d.pack) ") + kDispatchToday +
                " GROUP BY d.device, d.location ORDER BY d.device, d.location",
            {day.iso}, [&](const Row& row) {
                if (!lacking.count(row.Str(0))) return;
                page.dispatchOnly.push_back({row.Str(0), row.Str(1), row.Int(2)});
            });
}

void Hours(Db& db, const PageDay& day, const std::string& device, PageData& page) {
    db.Each("SELECT substr(ev_time, 1, 2), COUNT(*) FROM journal WHERE device = ? AND "
            "ev_date = ? AND event = 'scan' GROUP BY substr(ev_time, 1, 2)",
            {device, day.journal}, [&](const Row& row) {
                int hour = std::atoi(row.Str(0).c_str());
                if (hour >= 0 && hour < 24) page.scansPerHour[hour] += row.Int(1);
            });
}

const std::size_t kMostRefusals = 500;

void Refusals(Db& db, const PageDay& day, const std::string& device, PageData& page) {
    db.Each(
        "SELECT device, ev_time, mode, text, detail FROM journal WHERE device = ? AND "
        "ev_date = ? AND outcome = 'refused' ORDER BY ev_time DESC, generation DESC, "
        "line_no DESC LIMIT ?",
        {device, day.journal, std::int64_t(kMostRefusals)}, [&](const Row& row) {
            page.refusals.push_back({row.Str(0), row.Str(1), row.Str(2), row.Str(3), row.Str(4)});
        });
}

// The day's journal of every device: scans per hour, and the refusals
// newest first (the latest kMostRefusals of them).
void Journal(Db& db, const PageDay& day, PageData& page) {
    for (const PageDevice& d : page.devices) {
        Hours(db, day, d.name, page);
        Refusals(db, day, d.name, page);
    }
    std::stable_sort(page.refusals.begin(), page.refusals.end(),
                     [](const PageRefusal& a, const PageRefusal& b) { return a.time > b.time; });
    if (page.refusals.size() > kMostRefusals) page.refusals.resize(kMostRefusals);
}

// The search box's text as the program would fit a pack number: its
// characters in Windows-1252, cut to 25, trailing blanks dropped.
bool FitPack(const std::string& utf8, std::string* pack, std::string* problem) {
    std::string bytes;
    if (!Utf8ToCp1252(utf8, bytes)) {
        *problem = "No device file can hold this text: it has characters outside Windows-1252.";
        return false;
    }
    if (bytes.size() > 25) bytes.resize(25);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (bytes.empty()) {
        *problem = "Type a pack number to search for.";
        return false;
    }
    *pack = Cp1252ToUtf8(bytes);
    return true;
}

void Search(Db& db, const PageRequest& request, PageData& page) {
    page.searched = request.searched;
    page.search = request.pack;
    if (!request.searched) return;
    std::string pack;
    if (!FitPack(request.pack, &pack, &page.searchProblem)) return;
    struct Source {
        const char* where;
        const char* sql;
    } sources[] = {
        {"bin", "SELECT device, bin, '', seen FROM binpack WHERE pack = ?"},
        {"stock count",
         "SELECT device, bin, scan_date || ' ' || scan_time, seen FROM q4pbl WHERE pack = ?"},
        {"dispatch", "SELECT device, location, '', seen FROM dispatch WHERE pack = ?"},
        {"vehicle", "SELECT r.device, h.dc_date, 'status ' || r.status, r.seen FROM "
                    "report_lines r JOIN report_lines h ON h.generation = r.generation AND "
                    "h.line_no = 0 WHERE r.pack = ? AND r.line_no > 0"},
    };
    for (const Source& s : sources) {
        db.Each(std::string(s.sql) + " ORDER BY 4 LIMIT 200", {pack}, [&](const Row& row) {
            page.hits.push_back({row.Str(0), s.where, row.Str(1), row.Str(2), Seconds(row.Str(3))});
        });
    }
    std::stable_sort(page.hits.begin(), page.hits.end(),
                     [](const PagePackHit& a, const PagePackHit& b) { return a.seen < b.seen; });
}

} // namespace

bool PageDayOf(const std::string& iso, PageDay* day) {
    int y = 0, m = 0, d = 0;
    if (iso.empty()) {
        std::string now = NowLocal();
        std::sscanf(now.c_str(), "%d-%d-%d", &y, &m, &d);
    } else {
        char extra = 0;
        if (iso.size() != 10 ||
            std::sscanf(iso.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 || m > 12 ||
            d < 1 || d > 31)
            return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    day->iso = text;
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
    day->journal = text;
    return true;
}

PageData PageLoad(Db& db, const PageRequest& request, const PageDay& day) {
    PageData page;
    page.day = day.iso;
    page.generated = NowLocal();
    page.nonce = request.nonce;
    Search(db, request, page);
    page.devices = Devices(db, day);
    page.vehicles = Vehicles(db, day);
    Booking(db, day, page);
    Journal(db, day, page);
    return page;
}

} // namespace host
