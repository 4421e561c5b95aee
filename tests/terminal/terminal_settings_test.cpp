// The terminal display's input settings: each variable's defaults, valid
// values and the refusal of a value that is not one, naming the variable.
#include "display/terminal_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Runs the settings reader against a table of made-up environments instead of the real one. Each
// case is copied into gVariables, and Lookup, handed to TermInputSettingsRead as its source of
// values, answers from that map. A case with a problem text must be refused with a message that
// starts with it and quotes the value; the others must be read and give the four expected numbers.
std::map<std::string, std::string> gVariables;

// Null means the variable is not set, which differs from set but empty: an empty
// OSTRA_WEDGE_PREFIX reads as 0, while an empty OSTRA_WEDGE_GAP_MS is refused. The pointer belongs
// to gVariables and holds only until the map is next changed.
const char* Lookup(const char* name) {
    auto found = gVariables.find(name);
    return found == gVariables.end() ? nullptr : found->second.c_str();
}

struct Case {
    std::map<std::string, std::string> variables;
    // The prefix is a character code, 0 for none: "0x02" gives 2 and "~" gives '~'.
    int escapeMs, gapMs, minLength, prefix; // expected when valid
    const char* problem;                    // expected start of the problem, or null
};

TEST(TermInputSettings, FromTheEnvironment) {
    const Case cases[] = {
        {{}, 1000, 30, 4, 0, nullptr},
        {{{"OSTRA_ESCAPE_MS", "400"}}, 400, 30, 4, 0, nullptr},
        {{{"OSTRA_WEDGE_GAP_MS", "0"}, {"OSTRA_WEDGE_MIN_LENGTH", "1"}}, 1000, 0, 1, 0, nullptr},
        {{{"OSTRA_WEDGE_GAP_MS", "45"}, {"OSTRA_WEDGE_MIN_LENGTH", "8"}}, 1000, 45, 8, 0, nullptr},
        {{{"OSTRA_WEDGE_PREFIX", "~"}}, 1000, 30, 4, '~', nullptr},
        {{{"OSTRA_WEDGE_PREFIX", "0x02"}}, 1000, 30, 4, 2, nullptr},
        {{{"OSTRA_WEDGE_PREFIX", "0X1d"}}, 1000, 30, 4, 0x1D, nullptr},
        {{{"OSTRA_WEDGE_PREFIX", ""}}, 1000, 30, 4, 0, nullptr},
        {{{"OSTRA_ESCAPE_MS", "10"}}, 0, 0, 0, 0, "OSTRA_ESCAPE_MS must be a whole number from 50"},
        {{{"OSTRA_ESCAPE_MS", "1s"}}, 0, 0, 0, 0, "OSTRA_ESCAPE_MS must be"},
        {{{"OSTRA_WEDGE_GAP_MS", "-5"}}, 0, 0, 0, 0, "OSTRA_WEDGE_GAP_MS must be"},
        {{{"OSTRA_WEDGE_GAP_MS", ""}}, 0, 0, 0, 0, "OSTRA_WEDGE_GAP_MS must be"},
        {{{"OSTRA_WEDGE_GAP_MS", "99999999999"}}, 0, 0, 0, 0, "OSTRA_WEDGE_GAP_MS must be"},
        {{{"OSTRA_WEDGE_MIN_LENGTH", "0"}}, 0, 0, 0, 0, "OSTRA_WEDGE_MIN_LENGTH must be"},
        {{{"OSTRA_WEDGE_MIN_LENGTH", "2000"}}, 0, 0, 0, 0, "OSTRA_WEDGE_MIN_LENGTH must be"},
        {{{"OSTRA_WEDGE_PREFIX", "ab"}}, 0, 0, 0, 0, "OSTRA_WEDGE_PREFIX must be"},
        {{{"OSTRA_WEDGE_PREFIX", "0x0d"}}, 0, 0, 0, 0, "OSTRA_WEDGE_PREFIX must be"},
        {{{"OSTRA_WEDGE_PREFIX", "0x09"}}, 0, 0, 0, 0, "OSTRA_WEDGE_PREFIX must be"},
        {{{"OSTRA_WEDGE_PREFIX", "0xZZ"}}, 0, 0, 0, 0, "OSTRA_WEDGE_PREFIX must be"},
        {{{"OSTRA_WEDGE_PREFIX", "\xc3\x9c"}}, 0, 0, 0, 0, "OSTRA_WEDGE_PREFIX must be"},
    };
    for (const Case& c : cases) {
        gVariables = c.variables;
        std::string label = c.variables.empty()
                                ? "(none)"
                                : c.variables.begin()->first + "=" + c.variables.begin()->second;
        TermInputSettings settings{};
        std::string problem;
        int ok = TermInputSettingsRead(&settings, Lookup, &problem);
        if (c.problem) {
            EXPECT_EQ(ok, 0) << label;
            // Searching backwards from position 0 can match only there, so this tests how the
            // message starts.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << label << ": " << problem;
            // The value given is quoted back.
            EXPECT_NE(problem.find("\"" + c.variables.begin()->second + "\""), std::string::npos)
                << problem;
            // After a refusal the settings are not looked at, so the zeros in those rows are
            // fillers.
            continue;
        }
        ASSERT_EQ(ok, 1) << label << ": " << problem;
        EXPECT_EQ(settings.escapeMs, c.escapeMs) << label;
        EXPECT_EQ(settings.wedge.gapMs, c.gapMs) << label;
        EXPECT_EQ(settings.wedge.minLength, c.minLength) << label;
        EXPECT_EQ(settings.wedge.prefix, c.prefix) << label;
        // No row sets sequenceMs, so only its bounds are checked: with OSTRA_ESCAPE_MS at 400 it
        // must lie from 1 to 400.
        EXPECT_GT(settings.sequenceMs, 0);
        EXPECT_LE(settings.sequenceMs, settings.escapeMs);
    }
}

} // namespace
