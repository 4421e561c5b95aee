// The small database interface the host uses in front of SQLite and
// PostgreSQL. Statements are written once, with `?` placeholders; each
// backend turns them into its own form and keeps them prepared.
//
// Promises: every failure is a DbError with the server's or library's own
// message; a transaction is only ever committed by Commit() (see commit.cpp,
// the one place that calls it for collected rows); a connection lost in the
// middle of a transaction leaves nothing of it behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct DbError : std::runtime_error {
    // conflict: a unique key or a compare-and-set lost to another writer;
    // the caller rolls back and reads the checkpoint again.
    bool conflict = false;
    explicit DbError(const std::string& what, bool isConflict = false)
        : std::runtime_error(what), conflict(isConflict) {}
};

// A statement parameter: NULL, an integer, a text (UTF-8) or raw bytes.
struct Param {
    enum Kind { Null, Int, Text, Bytes } kind = Null;
    int64_t i = 0;
    std::string s;
    Param() = default;
    Param(int64_t v) : kind(Int), i(v) {}
    Param(int v) : kind(Int), i(v) {}
    Param(const char* v) : kind(Text), s(v) {}
    Param(std::string v) : kind(Text), s(std::move(v)) {}
    static Param Blob(std::string bytes) {
        Param p;
        p.kind = Bytes;
        p.s = std::move(bytes);
        return p;
    }
};

// One result row: each cell's bytes (a blob's raw bytes, an integer's
// decimal text), or nothing for NULL.
struct Row {
    std::vector<std::optional<std::string>> cells;
    bool IsNull(size_t i) const { return !cells.at(i); }
    const std::string& Str(size_t i) const;  // "" for NULL
    int64_t Int(size_t i) const;             // 0 for NULL
};

using Params = std::vector<Param>;
using RowFn = std::function<void(const Row&)>;

class Db {
public:
    enum class Kind { Sqlite, Postgres };
    virtual ~Db() = default;
    virtual Kind kind() const = 0;
    // A statement without parameters or results (DDL, PRAGMA, SET).
    virtual void Exec(const std::string& sql) = 0;
    // A statement with parameters; the number of rows it changed.
    virtual int64_t Run(const std::string& sql, const Params& params = {}) = 0;
    // Each result row in turn, without holding them all.
    virtual void Each(const std::string& sql, const Params& params, const RowFn& fn) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;  // never throws
    // Rows written as fast as the database takes them (COPY on PostgreSQL, one
    // prepared insert per row on SQLite); for the bulk comparison and backfills.
    virtual void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<Params>& rows) = 0;

    std::vector<Row> Query(const std::string& sql, const Params& params = {});
    std::optional<Row> One(const std::string& sql, const Params& params = {});
};

// "postgresql://..." or "postgres://..." (or a libpq "host=... dbname=..."
// string starting with "pg:") is PostgreSQL; anything else a SQLite file.
std::unique_ptr<Db> DbOpen(const std::string& url);
bool DbIsPostgres(const std::string& url);
std::unique_ptr<Db> SqliteOpen(const std::string& path);
std::unique_ptr<Db> PostgresOpen(const std::string& conninfo);

// For messages: the URL without a password.
std::string DbDisplayName(const std::string& url);

}  // namespace host
