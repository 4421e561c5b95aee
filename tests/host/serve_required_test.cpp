// The page's required weight against the program's: the same figure for
// each booking cell, the page showing it as the program limits loading.
// The program's rule (modes/dispatch.cpp, RequirementWeightText) is local to
// its file, so it is taken here from the same util functions it is made of.
#include "serve_data.h"
#include "serve_page.h"

#include "util/amount_exact.h"
#include "util/textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// What the program holds for a requirement's weight cell, as a double.
double ProgramRequirement(const std::string& cell) {
    const char* rounded = FormatAmountText(cell.c_str(), 10, 0);
    const char* kept =
        ParseAmountUnits(rounded) == 0 && ParseAmountUnits(cell.c_str()) > 0 ? cell.c_str() : rounded;
    return double(ParseAmountUnits(kept)) / 1e9;
}

std::string Shown(double weight) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", host::RequiredPlaces(weight), weight);
    return text;
}

TEST(RequiredWeight, AsTheProgramHoldsIt) {
    struct Case {
        const char* cell;
        double weight;
        const char* shown;
    } cases[] = {
        {"0.4", 0.4, "0.4"},         // above zero, rounds to 0: a limit at its figure
        {"0.49999", 0.49999, "0.49999"},
        {"0.5", 1, "1"},             // halves away from zero
        {"1.5", 2, "2"},
        {"0", 0, "0"},               // no requirement
        {"", 0, "0"},                // blank: no requirement
        {"       0.4", 0.4, "0.4"},  // as the 10-character cell holds it
        {"12.4", 12, "12"},
        {"(0.4)", 0, "0"},           // negative: no requirement, as in the program
        {"1,500.4", 1500, "1500"},   // ',' skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell \"") + c.cell + "\"");
        double page = host::RequiredWeight(c.cell);
        EXPECT_DOUBLE_EQ(page, c.weight);
        EXPECT_DOUBLE_EQ(page, ProgramRequirement(c.cell));
        EXPECT_EQ(Shown(page), c.shown);
    }
}

// Every weight cell as the program's parser reads it: the page's figures
// (requirements and dispatched sums) come from this one reading.
TEST(BookAmount, AsTheProgramParses) {
    struct Case {
        const char* cell;
        double value;
    } cases[] = {
        {"12.5", 12.5},          {"   12.5", 12.5},      {"1,500", 1500},
        {"1,234,567.25", 1234567.25}, {"(12.5)", -12.5},  {"( 12.5", -12.5},
        {"12.5CR", -12.5},       {"12.5CR ", 12.5},     {"12.5CRX", 12.5},
        {"(12.5CR", -12.5},      {"-12.5", -12.5},      {"+12.5", 12.5},
        {"- 12.5", -12.5},       {"-(12.5", 0},      {"(-12.5", -12.5},
        {"(+12.5", 12.5},        {".5", 0.5},           {"5.", 5},
        {"1.2.3", 1.2},          {"12kg", 12},          {"1e3", 1},
        {"0x10", 0},             {"abc", 0},            {"", 0},
        {"(0)", 0},              {"0CR", 0},            {"007.50", 7.5},
        {"0.1234567891", 0.123456789}, {"12 5", 12},    {",5", 5},
        {"\t5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell \"") + c.cell + "\"");
        double page = host::BookAmount(c.cell);
        EXPECT_DOUBLE_EQ(page, c.value);
        EXPECT_EQ(page, double(ParseAmountUnits(c.cell)) / 1e9);
        EXPECT_FALSE(page == 0 && std::signbit(page)) << "no negative zero";
    }
}

} // namespace
