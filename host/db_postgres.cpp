// The PostgreSQL backend, over libpq: one connection, statements prepared
// once per connection, large results read row by row (single-row mode), bulk
// rows by COPY. A connection that broke is opened again at the next call, so
// a server stopped and started costs the calls made while it was away (each
// a DbError), nothing more.
#include <libpq-fe.h>

#include <map>

#include "db.h"

namespace host {
namespace {

constexpr Oid kByteaOid = 17;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string HexDecode(const char* text, int len) {
    std::string out;
    if (len < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, len);
    out.reserve((len - 2) / 2);
    for (int i = 2; i + 1 < len; i += 2) out += char(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
    return out;
}

// `?` placeholders as `$1`, `$2`, ... (the host's statements hold no `?`
// inside a literal).
std::string Numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?') out += "$" + std::to_string(++n);
        else out += c;
    }
    return out;
}

void CopyEscape(std::string& out, const Param& p) {
    static const char hex[] = "0123456789abcdef";
    switch (p.kind) {
    case Param::Null: out += "\\N"; return;
    case Param::Int: out += std::to_string(p.i); return;
    case Param::Bytes:
        out += "\\\\x";
        for (unsigned char c : p.s) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return;
    case Param::Text:
        for (char c : p.s) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
        return;
    }
}

class PgDb final : public Db {
public:
    explicit PgDb(const std::string& conninfo) : conninfo_(conninfo) { Connect(); }
    ~PgDb() override {
        if (conn_) PQfinish(conn_);
    }

    Kind kind() const override { return Kind::Postgres; }

    void Exec(const std::string& sql) override {
        Ready();
        Check(PQexec(conn_, sql.c_str()), sql);
    }

    int64_t Run(const std::string& sql, const Params& params) override {
        PGresult* res = Send(sql, params, false);
        const char* n = PQcmdTuples(res);
        int64_t changed = (n && *n) ? std::stoll(n) : 0;
        PQclear(res);
        return changed;
    }

    void Each(const std::string& sql, const Params& params, const RowFn& fn) override {
        Send(sql, params, true);
        Row row;
        std::string failure;
        bool conflict = false;
        while (PGresult* res = PQgetResult(conn_)) {
            ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_SINGLE_TUPLE && failure.empty()) {
                int n = PQnfields(res);
                row.cells.assign(n, std::nullopt);
                for (int i = 0; i < n; ++i) {
                    if (PQgetisnull(res, 0, i)) continue;
                    const char* v = PQgetvalue(res, 0, i);
                    int len = PQgetlength(res, 0, i);
                    row.cells[i] = PQftype(res, i) == kByteaOid ? HexDecode(v, len) : std::string(v, len);
                }
                try {
                    fn(row);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            } else if (st != PGRES_TUPLES_OK && st != PGRES_SINGLE_TUPLE && st != PGRES_COMMAND_OK &&
                       failure.empty()) {
                failure = ErrorText(res);
                conflict = IsConflict(res);
            }
            PQclear(res);
        }
        if (!failure.empty()) {
            Broken();
            throw DbError(failure, conflict);
        }
    }

    void Begin() override { Exec("BEGIN"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK &&
            PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
    }

    void BulkInsert(const std::string& table, const std::vector<std::string>& columns,
                    const std::vector<Params>& rows) override {
        Ready();
        std::string sql = "COPY " + table + " (";
        for (size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + columns[i];
        sql += ") FROM STDIN";
        PGresult* res = PQexec(conn_, sql.c_str());
        if (PQresultStatus(res) != PGRES_COPY_IN) Check(res, sql);
        PQclear(res);
        std::string buf;
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) buf += '\t';
                CopyEscape(buf, row[i]);
            }
            buf += '\n';
            if (buf.size() > (1 << 20)) Put(buf);
        }
        Put(buf);
        if (PQputCopyEnd(conn_, nullptr) != 1) Lost("COPY");
        while (PGresult* r = PQgetResult(conn_)) Check(r, sql);
    }

private:
    void Connect() {
        if (conn_) PQfinish(conn_);
        stmts_.clear();
        conn_ = PQconnectdb(conninfo_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string what = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw DbError("cannot connect to PostgreSQL: " + Trim(what));
        }
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        Check(PQexec(conn_, "SET client_encoding TO 'UTF8'"), "SET");
    }

    // A connection that broke (server restarted) is made again, outside a
    // transaction only: a transaction cut by it is gone and its caller hears so.
    void Ready() {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) Connect();
    }

    void Broken() {
        if (conn_ && PQstatus(conn_) != CONNECTION_OK) {
            PQfinish(conn_);
            conn_ = nullptr;
            stmts_.clear();
        }
    }

    PGresult* Send(const std::string& sql, const Params& params, bool rows) {
        Ready();
        std::string& name = stmts_[sql];
        if (name.empty()) {
            std::string fresh = "s" + std::to_string(stmts_.size());
            PGresult* res = PQprepare(conn_, fresh.c_str(), Numbered(sql).c_str(), 0, nullptr);
            if (PQresultStatus(res) != PGRES_COMMAND_OK) {
                stmts_.erase(sql);
                Check(res, sql);
            }
            PQclear(res);
            name = fresh;
        }
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        std::vector<std::string> ints(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            if (p.kind == Param::Null) continue;
            if (p.kind == Param::Int) {
                ints[i] = std::to_string(p.i);
                values[i] = ints[i].c_str();
            } else {
                values[i] = p.s.data();
                lengths[i] = (int)p.s.size();
                formats[i] = p.kind == Param::Bytes ? 1 : 0;
            }
        }
        if (rows) {
            if (!PQsendQueryPrepared(conn_, name.c_str(), (int)params.size(), values.data(),
                                     lengths.data(), formats.data(), 0))
                Lost(sql);
            PQsetSingleRowMode(conn_);
            return nullptr;
        }
        PGresult* res = PQexecPrepared(conn_, name.c_str(), (int)params.size(), values.data(),
                                       lengths.data(), formats.data(), 0);
        ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Check(res, sql);
        return res;
    }

    void Put(std::string& buf) {
        if (!buf.empty() && PQputCopyData(conn_, buf.data(), (int)buf.size()) != 1) Lost("COPY");
        buf.clear();
    }

    // Throws unless res is a success; always frees it.
    void Check(PGresult* res, const std::string& sql) {
        ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            PQclear(res);
            return;
        }
        std::string what = res ? ErrorText(res) : Trim(PQerrorMessage(conn_));
        bool conflict = res && IsConflict(res);
        PQclear(res);
        Broken();
        throw DbError(what, conflict);
    }

    [[noreturn]] void Lost(const std::string& what) {
        std::string text = "PostgreSQL: " + Trim(PQerrorMessage(conn_));
        Broken();
        throw DbError(text + " (" + what.substr(0, 40) + ")");
    }

    static bool IsConflict(const PGresult* res) {
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        std::string s = state ? state : "";
        return s == "23505" || s == "40001" || s == "40P01";
    }

    std::string ErrorText(const PGresult* res) {
        std::string what = Trim(PQresultErrorMessage(res));
        if (what.empty()) what = Trim(PQerrorMessage(conn_));
        return "PostgreSQL: " + what;
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> stmts_;
};

}  // namespace

std::unique_ptr<Db> PostgresOpen(const std::string& conninfo) {
    return std::make_unique<PgDb>(conninfo);
}

}  // namespace host
