// Parsing of a subcommand's options.
#include "args.h"

namespace host {

std::string Args::Value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) throw UsageError("--" + name + " is required");
    return it->second;
}

// An option given with an empty value, as in "--name=", counts as present, so the fallback stays
// unused.
std::string Args::Value(const std::string& name, const std::string& fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

// Options and plain arguments may be mixed; the plain ones keep their order in rest. Throws
// UsageError at the first bad option, so the caller gets no partial result.
Args ArgsParse(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions) {
    Args args;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--") {
            args.rest.insert(args.rest.end(), argv.begin() + i + 1, argv.end());
            break;
        }
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            args.rest.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        size_t eq = name.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            // Cut the value before name is shortened, since eq indexes the full text. Only the
            // first '=' splits: "--a=b=c" gives name "a" and value "b=c".
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (valueOptions.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= argv.size()) throw UsageError("--" + name + " needs a value");
                // Takes the next argument whatever it looks like, even "--", and the advanced i
                // keeps the loop from reading it again.
                value = argv[++i];
            }
            // A repeated option keeps its last value.
            args.values[name] = value;
        } else if (flagOptions.count(name) && !inlineValue) {
            args.flags.insert(name);
        } else {
            // A flag written with "=value" ends up here too.
            throw UsageError("unknown option --" + name);
        }
    }
    return args;
}

}  // namespace host
