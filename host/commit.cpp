// The one place that commits what the host collects.
//
// THE RULE: a line is stored together with the checkpoint that says it was
// taken, in one transaction, or not at all. The checkpoint (a generation's
// taken_offset and taken_lines) only moves here, and only from the value the
// collector read (a compare-and-set on the row, which also locks it on
// PostgreSQL): a host that crashes before COMMIT leaves neither the lines nor
// the checkpoint, and reads them again from the old checkpoint; two hosts
// reading the same file both try to move the checkpoint from the same value,
// and the one that comes second finds it moved, rolls back and reads the
// checkpoint again. The primary keys (generation, line_no) refuse a second
// copy of a line even if this rule were broken. A report's status bytes keep
// the same rule with the line's own status_changes as their checkpoint.
#include "commit.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace host {

std::string HostNow() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(tv.tv_usec / 1000));
    return text;
}

namespace {

// Runs fn inside a transaction; rolls back on any failure.
template <class Fn>
void InTransaction(Db& db, Fn&& fn) {
    db.Begin();
    try {
        fn();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

void AddProblems(Db& db, const std::string& device, const Generation& gen,
                 const std::vector<Problem>& problems, const std::string& now) {
    for (const auto& p : problems)
        db.Run("INSERT INTO problems (device, file, generation, byte_offset, seen, what) "
               "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
               {device, KindOf(gen.kind).file, gen.id, p.offset, now, p.what});
}

void InsertLines(Db& db, const Batch& b, const std::string& now) {
    if (b.lines.empty()) return;
    const auto& names = KindColumns(b.gen->kind);
    std::vector<std::string> columns = {"generation", "line_no", "byte_offset", "device", "seen", "raw"};
    columns.insert(columns.end(), names.begin(), names.end());
    bool report = b.gen->kind == FileKind::Report;
    if (report) {
        columns.push_back("status_at");
        columns.push_back("first_status");
        columns.push_back("status_byte");
    }
    std::vector<Params> rows;
    rows.reserve(b.lines.size());
    for (const auto& t : b.lines) {
        Params row = {b.gen->id, t.lineNo, t.offset, b.device, now, Param::Blob(t.raw)};
        for (const auto& cell : t.rec.cells) row.emplace_back(cell);
        if (report) {
            row.emplace_back(int64_t(t.rec.statusAt));
            row.emplace_back(t.rec.cells[6]);
            row.emplace_back(int64_t(t.rec.statusAt >= 0 ? (unsigned char)t.raw[t.rec.statusAt] : 32));
        }
        rows.push_back(std::move(row));
    }
    db.BulkInsert(KindOf(b.gen->kind).table, columns, rows);
}

// A status byte as the status column holds it (as a cell: converted, a blank
// dropped).
std::string StatusText(char byte) {
    return byte == ' ' ? std::string() : CellText(std::string(1, byte));
}

void ApplyChanges(Db& db, const Batch& b, const std::string& now) {
    for (const auto& c : b.changes) {
        const StatusSlot& slot = b.gen->slots[c.slot];
        std::string from = StatusText(slot.status), to = StatusText(c.to);
        if (db.Run("UPDATE report_lines SET status = ?, status_byte = ?, status_changes = ? "
                   "WHERE generation = ? AND line_no = ? AND status_changes = ?",
                   {to, int64_t((unsigned char)c.to), slot.changes + 1, b.gen->id, slot.lineNo,
                    slot.changes}) != 1)
            throw DbError("a report line's status was taken by another host", true);
        db.Run("INSERT INTO report_status (generation, line_no, change_no, device, seen, "
               "status_from, status_to) VALUES (?, ?, ?, ?, ?, ?, ?)",
               {b.gen->id, slot.lineNo, slot.changes + 1, b.device, now, from, to});
    }
}

}  // namespace

void CommitBatch(Db& db, Batch& b) {
    Generation& gen = *b.gen;
    std::string now = HostNow();
    std::string state = b.state.empty() ? gen.state : b.state;
    InTransaction(db, [&] {
        // The compare-and-set first: on PostgreSQL it takes the row's lock, so
        // a second host waits here and then finds the checkpoint moved.
        bool moved = b.toOffset != gen.offset || !b.lines.empty();
        if (db.Run("UPDATE generations SET taken_offset = ?, taken_lines = ?, path = ?, state = ?, "
                   "last_commit = CASE WHEN ? = 1 THEN ? ELSE last_commit END "
                   "WHERE id = ? AND taken_offset = ? AND taken_lines = ? AND state = 'open'",
                   {b.toOffset, b.toLines, b.path, state, int64_t(moved), now, gen.id, gen.offset,
                    gen.lines}) != 1)
            throw DbError("the checkpoint of " + gen.path + " was moved by another host", true);
        InsertLines(db, b, now);
        ApplyChanges(db, b, now);
        AddProblems(db, b.device, gen, b.problems, now);
        if (moved || !b.changes.empty())
            db.Run("UPDATE devices SET last_seen = ? WHERE name = ?", {now, b.device});
    });
    gen.offset = b.toOffset;
    gen.lines = b.toLines;
    gen.path = b.path;
    gen.state = state;
    if (!b.lines.empty()) gen.lastCommit = now;
    for (const auto& c : b.changes) {
        gen.slots[c.slot].status = c.to;
        ++gen.slots[c.slot].changes;
    }
    if (gen.kind == FileKind::Report && gen.slotsLoaded)
        for (const auto& t : b.lines)
            if (t.rec.statusAt >= 0)
                gen.slots.push_back({t.lineNo, t.offset + t.rec.statusAt, t.raw[t.rec.statusAt], 0});
}

namespace {

void InsertGeneration(Db& db, const std::string& device, const Generation& gen,
                      const std::string& now) {
    db.Run("INSERT INTO generations (device, file, fs_dev, fs_ino, head, reborn, start_offset, "
           "path, taken_offset, taken_lines, state, first_seen) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'open', ?) ON CONFLICT DO NOTHING",
           {device, KindOf(gen.kind).file, gen.dev, gen.ino, Param::Blob(gen.head), gen.reborn,
            gen.start, gen.path, gen.start, now});
}

void InsertDevice(Db& db, const std::string& device, const std::string& folder) {
    db.Run("INSERT INTO devices (name, folder) VALUES (?, ?) ON CONFLICT DO NOTHING",
           {device, folder});
}

}  // namespace

void CommitGeneration(Db& db, const std::string& device, const std::string& folder,
                      const Generation& gen) {
    std::string now = HostNow();
    InTransaction(db, [&] {
        InsertDevice(db, device, folder);
        InsertGeneration(db, device, gen, now);
    });
}

void CommitShrink(Db& db, const std::string& device, Generation& old, const std::string& what,
                  const Generation* next) {
    std::string now = HostNow();
    InTransaction(db, [&] {
        if (db.Run("UPDATE generations SET state = 'shrunk' WHERE id = ? AND state = 'open'",
                   {old.id}) != 1)
            throw DbError("generation " + std::to_string(old.id) + " was closed by another host", true);
        AddProblems(db, device, old, {{old.offset, what}}, now);
        if (next) InsertGeneration(db, device, *next, now);
    });
    old.state = "shrunk";
}

void CommitDeviceState(Db& db, const std::string& device, const std::string& folder,
                       const std::string& error) {
    InTransaction(db, [&] {
        InsertDevice(db, device, folder);
        db.Run("UPDATE devices SET folder = ?, last_error = ? WHERE name = ?",
               {folder, error.empty() ? Param() : Param(error), device});
    });
}

}  // namespace host
