// ostrascan-host serve --db DB [--listen 127.0.0.1:8080] [--token FILE]
//                      [--refresh SECONDS] [--day YYYY-MM-DD]
// The supervisor's read-only page (serve_page.h) on one address: loopback
// unless a token file is given (serve_auth.h). The database is opened for
// reading only (SQLite: an existing file, query_only; PostgreSQL: read-only
// transactions); a database that fails is shown on the page and opened anew
// at the next request, so a restarted server is picked up again.
#include "args.h"
#include "db.h"
#include "schema.h"
#include "serve_data.h"
#include "serve_http.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace host {

namespace {

std::unique_ptr<Db> OpenForReading(const std::string& url) {
    if (!DbIsPostgres(url)) {
        struct stat st;
        if (stat(url.c_str(), &st) != 0)
            throw DbError("no database at " + url + ": the page only reads one that " +
                          "`ostrascan-host init` made");
    }
    std::unique_ptr<Db> db = DbOpen(url);
    SchemaCheck(*db);
    if (db->kind() == Db::Kind::Sqlite)
        db->Exec("PRAGMA query_only=ON");
    else
        db->Exec("SET default_transaction_read_only = on");
    return db;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "ostrascan-host serve: %s\n", message.c_str());
    return 2;
}

} // namespace

int Cmd_serve(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db", "listen", "token", "refresh", "day"}, {});
    if (!args.rest.empty()) throw UsageError("unexpected " + args.rest[0]);
    std::string url = args.Value("db");
    ServeConfig config;
    std::string error;
    if (!ListenParse(args.Value("listen", "127.0.0.1:8080"), &config.listen, &error))
        throw UsageError(error);
    if (!config.listen.loopback && !args.Has("token"))
        return Refuse(config.listen.host +
                      " is not a loopback address; a page on it needs --token FILE");
    if (args.Has("token") && !TokenLoad(args.Value("token"), &config.token, &error))
        return Refuse(error);
    int refresh = std::atoi(args.Value("refresh", "10").c_str());
    if (refresh < 2 || refresh > 3600) throw UsageError("--refresh wants 2 to 3600 seconds");
    std::string fixedDay = args.Value("day", "");
    PageDay day;
    if (!PageDayOf(fixedDay, &day)) throw UsageError("--day wants YYYY-MM-DD");

    std::unique_ptr<Db> db = OpenForReading(url);
    return ServeHttp(config, [&](const PageRequest& request) {
        PageDay today = day;
        if (fixedDay.empty()) PageDayOf("", &today);
        PageData page;
        try {
            if (!db) db = OpenForReading(url);
            page = PageLoad(*db, request, today);
        } catch (const std::exception& e) {
            db.reset();
            page = PageData();
            page.day = today.iso;
            page.nonce = request.nonce;
            page.searched = request.searched;
            page.search = request.pack;
            page.error = "The database " + DbDisplayName(url) + " could not be read: " + e.what();
        }
        page.refreshSeconds = refresh;
        return PageRender(page);
    });
}

} // namespace host
