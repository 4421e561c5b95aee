// ostrascan-host lines --db DB DEVICE FILE: the lines the database holds of
// a device's file, byte for byte as read, in file order, each generation of
// the file after the one before (journal.txt includes what was read as
// journal.old). For LR.TXT, each report's lines with the last status seen.
// An auditor compares it with the device's files.
#include <cstdio>
#include <strings.h>

#include "args.h"
#include "collector.h"
#include "schema.h"

namespace host {

int Cmd_lines(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db"}, {});
    if (args.rest.size() != 2) throw UsageError("give one DEVICE and one FILE");
    std::string device = DeviceParse(args.rest[0]).name;
    std::string file = args.rest[1];
    if (!strcasecmp(file.c_str(), "journal.old")) file = "journal.txt";
    const KindInfo* kind = nullptr;
    for (const auto& k : kKinds)
        if (!strcasecmp(file.c_str(), k.file)) kind = &k;
    if (!kind)
        throw UsageError("FILE is one of binpack.txt, q4pbl.txt, data.txt, LR.TXT, journal.txt");
    auto db = DbOpen(args.Value("db"));
    SchemaCheck(*db);
    bool report = kind->kind == FileKind::Report;
    std::vector<int64_t> generations;
    db->Each("SELECT id FROM generations WHERE device = ? AND file = ? ORDER BY id",
             {device, kind->file}, [&](const Row& r) { generations.push_back(r.Int(0)); });
    if (generations.empty() && !db->One("SELECT 1 FROM devices WHERE name = ?", {device}))
        throw std::runtime_error("the database holds no device " + device);
    std::string sql = std::string("SELECT raw") + (report ? ", status_at, status_byte" : "") +
                      " FROM " + kind->table + " WHERE generation = ? ORDER BY line_no";
    for (int64_t id : generations) {
        db->Each(sql, {id}, [&](const Row& r) {
            std::string raw = r.Str(0);
            if (report) {
                int64_t at = r.Int(1);
                if (at >= 0 && at < (int64_t)raw.size()) raw[size_t(at)] = char(r.Int(2));
            }
            if (std::fwrite(raw.data(), 1, raw.size(), stdout) != raw.size())
                throw std::runtime_error("cannot write the lines to standard output");
        });
    }
    if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the lines to standard output");
    return 0;
}

}  // namespace host
