// The host database's schema: its version (here and nowhere else), the
// tables of both databases from one text, and the statements that insert a
// collected line into its kind's table.
#pragma once

#include <string>

#include "db.h"

namespace host {

extern const int kSchemaVersion;

// A database without the host's tables or with another version of them.
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The kinds of device file the host collects, and where their lines go.
enum class FileKind { Binpack, Q4pbl, Dispatch, Report, Journal };

struct KindInfo {
    FileKind kind;
    const char* file;   // the name the program gives the file
    const char* table;  // the table of its lines
};
const KindInfo& KindOf(FileKind kind);
const KindInfo* KindByFile(const std::string& file);  // nullptr when not collected
extern const KindInfo kKinds[5];

// Creates every table and index that is missing (in a new database or one
// of this version) and records the version; a database of another version
// is refused (SchemaError).
void SchemaInit(Db& db);
// Throws SchemaError with what to do unless the database holds this version.
void SchemaCheck(Db& db);
// The schema text for one database (for docs/host.md and tests).
std::string SchemaText(Db::Kind kind);

}  // namespace host
