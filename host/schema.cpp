// The host database's schema, version kSchemaVersion. One text serves both
// databases: {ID}, {INT} and {BLOB} stand for each one's own types. Every
// table and column is described in docs/host.md; change both together, and
// raise the version with any change to a table.
#include "schema.h"

namespace host {

const int kSchemaVersion = 1;

const KindInfo kKinds[5] = {
    {FileKind::Binpack, "binpack.txt", "binpack"},
    {FileKind::Q4pbl, "q4pbl.txt", "q4pbl"},
    {FileKind::Dispatch, "data.txt", "dispatch"},
    {FileKind::Report, "LR.TXT", "report_lines"},
    {FileKind::Journal, "journal.txt", "journal"},
};

const KindInfo& KindOf(FileKind kind) { return kKinds[static_cast<int>(kind)]; }

const KindInfo* KindByFile(const std::string& file) {
    for (const auto& k : kKinds)
        if (file == k.file) return &k;
    return nullptr;
}

namespace {

// Each collected line keeps where it came from and when the host first saw
// it; the typed columns are the line's cells fitted to their widths (cut,
// trailing blanks dropped) and converted from Windows-1252 to UTF-8, while
// `raw` holds the bytes exactly as read, line end included.
#define LINE_COLUMNS                                                   \
    "  generation {INT} NOT NULL REFERENCES generations(id),\n"        \
    "  line_no {INT} NOT NULL,\n"                                      \
    "  byte_offset {INT} NOT NULL,\n"                                  \
    "  device TEXT NOT NULL,\n"                                        \
    "  seen TEXT NOT NULL,\n"                                          \
    "  raw {BLOB} NOT NULL,\n"

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS schema_info (\n"
    "  name TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS devices (\n"
    "  name TEXT PRIMARY KEY,\n"
    "  folder TEXT NOT NULL,\n"
    "  last_seen TEXT,\n"
    "  last_error TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS generations (\n"
    "  id {ID},\n"
    "  device TEXT NOT NULL REFERENCES devices(name),\n"
    "  file TEXT NOT NULL,\n"
    "  fs_dev {INT} NOT NULL,\n"
    "  fs_ino {INT} NOT NULL,\n"
    "  head {BLOB} NOT NULL,\n"
    "  reborn {INT} NOT NULL DEFAULT 0,\n"
    "  start_offset {INT} NOT NULL DEFAULT 0,\n"
    "  path TEXT NOT NULL,\n"
    "  taken_offset {INT} NOT NULL,\n"
    "  taken_lines {INT} NOT NULL,\n"
    "  state TEXT NOT NULL,\n"
    "  first_seen TEXT NOT NULL,\n"
    "  last_commit TEXT,\n"
    "  UNIQUE (device, fs_ino, head, reborn)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS generations_by_file ON generations (device, file);\n"
    "CREATE TABLE IF NOT EXISTS binpack (\n" LINE_COLUMNS
    "  bin TEXT NOT NULL,\n"
    "  pack TEXT NOT NULL,\n"
    "  PRIMARY KEY (generation, line_no)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS q4pbl (\n" LINE_COLUMNS
    "  bin TEXT NOT NULL,\n"
    "  pack TEXT NOT NULL,\n"
    "  scan_date TEXT NOT NULL,\n"
    "  scan_time TEXT NOT NULL,\n"
    "  PRIMARY KEY (generation, line_no)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS dispatch (\n" LINE_COLUMNS
    "  pack TEXT NOT NULL,\n"
    "  location TEXT NOT NULL,\n"
    "  PRIMARY KEY (generation, line_no)\n"
    ");\n"
    // The page's pack search: every table with a pack is found by it, in the
    // order of `seen`, the order the search lists its hits in.
    "CREATE INDEX IF NOT EXISTS binpack_by_pack ON binpack (pack, seen);\n"
    "CREATE INDEX IF NOT EXISTS q4pbl_by_pack ON q4pbl (pack, seen);\n"
    "CREATE INDEX IF NOT EXISTS dispatch_by_pack ON dispatch (pack, seen);\n"
    "CREATE TABLE IF NOT EXISTS report_lines (\n" LINE_COLUMNS
    "  dc_date TEXT NOT NULL,\n"
    "  dc_ref TEXT NOT NULL,\n"
    "  material_code TEXT NOT NULL,\n"
    "  batch_ref TEXT NOT NULL,\n"
    "  grade_code TEXT NOT NULL,\n"
    "  pack TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  material_name TEXT NOT NULL,\n"
    "  batch_name TEXT NOT NULL,\n"
    "  grade TEXT NOT NULL,\n"
    "  company TEXT NOT NULL,\n"
    "  status_at {INT} NOT NULL,\n"
    "  status_byte {INT} NOT NULL,\n"
    "  first_status TEXT NOT NULL,\n"
    "  status_changes {INT} NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY (generation, line_no)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS report_lines_by_pack ON report_lines (pack, seen);\n"
    "CREATE TABLE IF NOT EXISTS report_status (\n"
    "  generation {INT} NOT NULL REFERENCES generations(id),\n"
    "  line_no {INT} NOT NULL,\n"
    "  change_no {INT} NOT NULL,\n"
    "  device TEXT NOT NULL,\n"
    "  seen TEXT NOT NULL,\n"
    "  status_from TEXT NOT NULL,\n"
    "  status_to TEXT NOT NULL,\n"
    "  PRIMARY KEY (generation, line_no, change_no)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS journal (\n" LINE_COLUMNS
    "  ev_date TEXT NOT NULL,\n"
    "  ev_time TEXT NOT NULL,\n"
    "  mode TEXT NOT NULL,\n"
    "  event TEXT NOT NULL,\n"
    "  text TEXT NOT NULL,\n"
    "  outcome TEXT NOT NULL,\n"
    "  detail TEXT NOT NULL,\n"
    "  fields TEXT NOT NULL,\n"
    "  field_key TEXT NOT NULL,\n"
    "  PRIMARY KEY (generation, line_no)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS journal_by_day ON journal (device, ev_date);\n"
    "CREATE TABLE IF NOT EXISTS problems (\n"
    "  id {ID},\n"
    "  device TEXT NOT NULL,\n"
    "  file TEXT NOT NULL,\n"
    "  generation {INT} NOT NULL,\n"
    "  byte_offset {INT} NOT NULL,\n"
    "  seen TEXT NOT NULL,\n"
    "  what TEXT NOT NULL,\n"
    "  UNIQUE (device, file, generation, byte_offset, what)\n"
    ");\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string SchemaText(Db::Kind kind) {
    bool pg = kind == Db::Kind::Postgres;
    std::string text = kSchema;
    text = Replace(text, "{ID}", pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                    : "INTEGER PRIMARY KEY");
    text = Replace(text, "{INT}", pg ? "BIGINT" : "INTEGER");
    text = Replace(text, "{BLOB}", pg ? "BYTEA" : "BLOB");
    return text;
}

namespace {

int StoredVersion(Db& db) {
    bool present = false;
    if (db.kind() == Db::Kind::Sqlite)
        present = db.One("SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_info'")
                      .has_value();
    else
        present = db.One("SELECT 1 FROM information_schema.tables WHERE table_name='schema_info' "
                         "AND table_schema=current_schema()")
                      .has_value();
    if (!present) return 0;
    auto row = db.One("SELECT value FROM schema_info WHERE name='version'");
    return row ? std::stoi(row->Str(0)) : 0;
}

}  // namespace

void SchemaInit(Db& db) {
    // A database of this version is completed too: every statement of the
    // schema creates only what is missing (an index added to the version).
    int stored = StoredVersion(db);
    if (stored != 0 && stored != kSchemaVersion)
        throw SchemaError("the database holds schema version " + std::to_string(stored) +
                      "; this ostrascan-host uses version " + std::to_string(kSchemaVersion));
    db.Begin();
    try {
        // Two hosts initialising at once: the second waits for the first's lock.
        if (db.kind() == Db::Kind::Postgres) db.Exec("SELECT pg_advisory_xact_lock(7152025)");
        db.Exec(SchemaText(db.kind()));
        db.Run(db.kind() == Db::Kind::Postgres
                   ? "INSERT INTO schema_info (name, value) VALUES ('version', ?) "
                     "ON CONFLICT (name) DO NOTHING"
                   : "INSERT OR IGNORE INTO schema_info (name, value) VALUES ('version', ?)",
               {std::to_string(kSchemaVersion)});
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

void SchemaCheck(Db& db) {
    int stored = StoredVersion(db);
    if (stored == kSchemaVersion) return;
    if (stored == 0)
        throw SchemaError("the database has no ostrascan-host tables: run `ostrascan-host init --db DB` first");
    throw SchemaError("the database holds schema version " + std::to_string(stored) +
                  "; this ostrascan-host uses version " + std::to_string(kSchemaVersion));
}

}  // namespace host
