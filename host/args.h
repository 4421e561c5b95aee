// Command-line options of a subcommand: `--name value`, `--name=value`,
// flags, and the rest in order. Unknown options are refused with a message.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Args {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> rest;

    bool Has(const std::string& name) const { return flags.count(name) || values.count(name); }
    // The option's value; UsageError when it is required and missing.
    std::string Value(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback) const;
};

Args ArgsParse(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions);

}  // namespace host
