// The SQLite backend, over SQLite's C API: one connection, WAL journal,
// synchronous=FULL (a committed checkpoint survives a power cut), statements
// kept prepared by their text.
#include <sqlite3.h>

#include <map>

#include "db.h"

namespace host {
namespace {

// Runs the host's SQL on one SQLite connection. Run and Each get a statement from Bind, which
// prepares a text once and keeps it in stmts_, step it to its end, then pass the last result code
// to Finish; BulkInsert is a loop over Run. Fail turns a result code into a DbError. Statements
// are shared by their text, so the callback of Each must not run the same text again.
class SqliteDb final : public Db {
public:
    explicit SqliteDb(const std::string& path) : path_(path) {
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close; a failed open
            // can still leave a handle to close.
            std::string what = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbError("cannot open SQLite database " + path + ": " + what);
        }
        // Fail needs the extended codes to tell a duplicate key from other broken constraints.
        sqlite3_extended_result_codes(db_, 1);
        // Several hosts (or a host and a reader) may share the file: wait for
        // a writer rather than fail at once.
        sqlite3_busy_timeout(db_, 10000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
    }
    ~SqliteDb() override {
        // sqlite3_close refuses a connection that still has prepared statements, so they go first.
        for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    Kind kind() const override { return Kind::Sqlite; }

    void Exec(const std::string& sql) override {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string what = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            Fail(rc, what);
        }
    }

    int64_t Run(const std::string& sql, const Params& params) override {
        sqlite3_stmt* stmt = Bind(sql, params);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        Finish(stmt, rc);
        return sqlite3_changes64(db_);
    }

    void Each(const std::string& sql, const Params& params, const RowFn& fn) override {
        sqlite3_stmt* stmt = Bind(sql, params);
        int rc;
        Row row;
        try {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                int n = sqlite3_column_count(stmt);
                // The same Row serves the whole result; refilling it with nullopt clears the cells
                // of the row before.
                row.cells.assign(n, std::nullopt);
                for (int i = 0; i < n; ++i) {
                    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) continue;
                    const void* data = sqlite3_column_blob(stmt, i);
                    int len = sqlite3_column_bytes(stmt, i);
                    // An empty blob comes as a null pointer with length 0 and becomes an empty
                    // string, distinct from NULL, which stays nullopt. An integer 42 arrives as
                    // the text "42".
                    row.cells[i] = std::string(static_cast<const char*>(data ? data : ""), len);
                }
                fn(row);
            }
        } catch (...) {
            sqlite3_reset(stmt);
            throw;
        }
        Finish(stmt, rc);
    }

    // Takes the write lock at the start, so the wait for another writer happens here and not
    // midway through the transaction.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override {
        // SQLite ends the transaction itself after some errors, such as a full disk; a ROLLBACK
        // would then fail.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                    const std::vector<Params>& rows) override {
        std::string sql = "INSERT INTO " + table + " (";
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? "," : "") + columns[i];
            marks += i ? ",?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        for (const auto& row : rows) Run(sql, row);
    }

private:
    sqlite3_stmt* Bind(const std::string& sql, const Params& params) {
        sqlite3_stmt*& stmt = stmts_[sql];
        if (!stmt) {
            int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
            if (rc != SQLITE_OK) {
                stmts_.erase(sql);
                Fail(rc, sqlite3_errmsg(db_));
            }
        }
        sqlite3_reset(stmt);
        // A reset keeps the old bindings; clearing them makes a parameter not given this time
        // NULL.
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            int at = static_cast<int>(i + 1);
            switch (p.kind) {
            case Param::Null: sqlite3_bind_null(stmt, at); break;
            case Param::Int: sqlite3_bind_int64(stmt, at, p.i); break;
            case Param::Text:
                // SQLITE_TRANSIENT has SQLite copy the bytes, so params need not outlive the
                // statement's run.
                sqlite3_bind_text(stmt, at, p.s.data(), (int)p.s.size(), SQLITE_TRANSIENT);
                break;
            case Param::Bytes:
                sqlite3_bind_blob(stmt, at, p.s.data(), (int)p.s.size(), SQLITE_TRANSIENT);
                break;
            }
        }
        return stmt;
    }

    void Finish(sqlite3_stmt* stmt, int rc) {
        // The reset ends the statement's read or write before any throw; the connection still
        // reports the step's error afterwards.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) Fail(rc, sqlite3_errmsg(db_));
    }

    [[noreturn]] void Fail(int rc, const std::string& what) {
        // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19,
        // SQLITE_CONSTRAINT.
        int primary = rc & 0xff;
        std::string text = "SQLite database " + path_ + ": " + what;
        if (primary == SQLITE_FULL) text += " (the disk holding it is full)";
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
            text += " (check the permissions of the file and its folder)";
        throw DbError(text, rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY);
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> stmts_;
};

}  // namespace

std::unique_ptr<Db> SqliteOpen(const std::string& path) { return std::make_unique<SqliteDb>(path); }

}  // namespace host
