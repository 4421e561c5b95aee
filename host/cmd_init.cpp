// ostrascan-host init --db DB: creates the host's tables (see schema.cpp).
#include <cstdio>

#include "args.h"
#include "db.h"
#include "schema.h"

namespace host {

int Cmd_init(const std::vector<std::string>& argv) {
    Args args = ArgsParse(argv, {"db"}, {});
    if (!args.rest.empty()) throw UsageError("unexpected " + args.rest[0]);
    std::string url = args.Value("db");
    auto db = DbOpen(url);
    SchemaInit(*db);
    std::printf("%s: schema version %d ready\n", DbDisplayName(url).c_str(), kSchemaVersion);
    return 0;
}

}  // namespace host
