// What both database backends share: opening by URL, row accessors.
#include "db.h"

namespace host {

const std::string& Row::Str(size_t i) const {
    static const std::string empty;
    const auto& cell = cells.at(i);
    return cell ? *cell : empty;
}

int64_t Row::Int(size_t i) const {
    const auto& cell = cells.at(i);
    return cell && !cell->empty() ? std::stoll(*cell) : 0;
}

std::vector<Row> Db::Query(const std::string& sql, const Params& params) {
    std::vector<Row> rows;
    Each(sql, params, [&](const Row& row) { rows.push_back(row); });
    return rows;
}

std::optional<Row> Db::One(const std::string& sql, const Params& params) {
    std::optional<Row> first;
    Each(sql, params, [&](const Row& row) {
        if (!first) first = row;
    });
    return first;
}

bool DbIsPostgres(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0 ||
           url.rfind("pg:", 0) == 0;
}

std::unique_ptr<Db> DbOpen(const std::string& url) {
    if (url.rfind("pg:", 0) == 0) return PostgresOpen(url.substr(3));
    if (DbIsPostgres(url)) return PostgresOpen(url);
    return SqliteOpen(url);
}

std::string DbDisplayName(const std::string& url) {
    if (!DbIsPostgres(url)) return url;
    // postgresql://user:secret@host/db -> postgresql://user@host/db
    size_t scheme = url.find("://");
    size_t at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos) return url;
    size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + url.substr(at);
}

}  // namespace host
