// ostrascan-host: collects the device folders' result files into a database
// exactly once, and delivers master files to them. The subcommands are listed
// in commands.def; each lives in a file of its own.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "args.h"
#include "db.h"

// Runs the subcommand named by the first argument, passing it the arguments that follow. The list
// in commands.def is included twice, with HOST_COMMAND defined first to declare the handlers and
// then to fill kCommands, so a command needs only its entry there and a matching Cmd_ function.
// Usage and main both walk that table.
#define HOST_COMMAND(name, usage) int Cmd_##name(const std::vector<std::string>& args);
namespace host {
#include "commands.def"
}
#undef HOST_COMMAND

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
    const char* usage;
};

#define HOST_COMMAND(name, usage) {#name, host::Cmd_##name, usage},
const Command kCommands[] = {
#include "commands.def"
};
#undef HOST_COMMAND

void Usage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  ostrascan-host %s\n", c.usage);
    std::fprintf(out, "DB is a SQLite file or postgresql://...; DEVICE is NAME=FOLDER or a folder.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Help that was asked for goes to stdout with exit code 0; a call without arguments gets the
    // same text on stderr and 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name)) continue;
        // The exit code tells the failures apart: 2 for wrong arguments, 1 for any other
        // std::exception.
        try {
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const host::UsageError& e) {
            std::fprintf(stderr, "ostrascan-host %s: %s\nusage: ostrascan-host %s\n", c.name,
                         e.what(), c.usage);
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ostrascan-host %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "ostrascan-host: unknown command %s\n", argv[1]);
    Usage(stderr);
    return 2;
}
