// The peer of a backlog collected by ostrascan-host: the same rows (every
// line of each device's data.txt, read into its cells as the host does)
// inserted as fast as the database takes them: SQLite one transaction of
// prepared inserts, PostgreSQL COPY. Only the insert and its commit are
// timed; the rows are made before.
//
//   host_bulk_insert DB FOLDER...      prints the seconds and the rows
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "db.h"
#include "records.h"
#include "schema.h"

using namespace host;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: host_bulk_insert DB FOLDER...\n");
        return 2;
    }
    auto db = DbOpen(argv[1]);
    SchemaInit(*db);
    std::vector<Params> rows;
    const auto& names = KindColumns(FileKind::Dispatch);
    std::vector<std::string> columns = {"generation", "line_no", "byte_offset", "device", "seen", "raw"};
    columns.insert(columns.end(), names.begin(), names.end());
    for (int i = 2; i < argc; ++i) {
        std::string device = "bulk" + std::to_string(i);
        db->Run("INSERT INTO devices (name, folder) VALUES (?, ?)", {device, argv[i]});
        db->Run("INSERT INTO generations (device, file, fs_dev, fs_ino, head, path, taken_offset, "
                "taken_lines, state, first_seen) VALUES (?, 'data.txt', 0, ?, ?, 'data.txt', 0, 0, "
                "'open', 'now')",
                {device, int64_t(i), Param::Blob("x")});
        int64_t gen = db->One("SELECT id FROM generations WHERE device = ?", {device})->Int(0);
        std::ifstream in(std::string(argv[i]) + "/data.txt", std::ios::binary);
        std::string line;
        int64_t offset = 0, no = 0;
        while (std::getline(in, line)) {
            line += '\n';
            Record rec = RecordParse(FileKind::Dispatch, line);
            Params row = {gen, no++, offset, device, "2027-01-03 00:00:00.000", Param::Blob(line)};
            for (auto& cell : rec.cells) row.emplace_back(cell);
            rows.push_back(std::move(row));
            offset += int64_t(line.size());
        }
    }
    auto start = std::chrono::steady_clock::now();
    db->Begin();
    db->BulkInsert("dispatch", columns, rows);
    db->Commit();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %zu\n", seconds, rows.size());
    return 0;
}
