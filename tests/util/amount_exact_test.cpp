// Exact decimal amounts: the grammar of ParseAmount, exact sums, rounding and
// the text the forms show.
#include "amount_exact.h"
#include "textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr long long kOne = 1000000000; // units of 1

std::string Text(AmountUnits units) {
    bool negative = units < 0;
    if (negative) units = -units;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
        units /= 10;
    } while (units != 0);
    return (negative ? "-" : "") + digits;
}

// Random texts of up to 10 characters (a weight cell) from alphabet, the
// seed told on failure.
struct RandomTexts {
    std::string alphabet;
    unsigned seed = std::random_device{}();
    std::mt19937 random{seed};

    std::string Next() {
        std::string text(random() % 11, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        return text;
    }
};

TEST(ParseAmountUnits, ReadsTheDecimalValueOfEachText) {
    struct Case {
        const char* text;
        AmountUnits units;
    } cases[] = {
        {"24.3", 24300000000},
        {"  24.3    ", 24300000000}, // a 10-character cell as a record holds it
        {"25.40", 25400000000},
        {"0.125", 125000000},
        {".123456789", 123456789},
        {"9999999999", AmountUnits(9999999999) * kOne},
        {"1.0000000019", kOne + 1}, // the tenth decimal is not taken
        {"007.5", 7500000000},
        {"", 0},
        {"          ", 0},
        {"abc", 0},
        {"12abc", 12 * kOne},
        {"25.4kg", 25400000000},
        {"1.2.3", 1200000000},
        {"(5", -5 * kOne},
        {"((7", -7 * kOne},
        {"(+5)", 5 * kOne},
        {"- 5", -5 * kOne},
        {"+ 8.25", 8250000000},
        {"7CR", -7 * kOne},
        {"7cr", 7 * kOne},
        {"7CR       ", 7 * kOne}, // "CR" must end the text
        {"123.50 CR", 123500000000},
        {"  (1,23.50)", -123500000000},
        {"1,23.50CR", -123500000000},
        {",123", 123 * kOne},
        {"1.5,5", 1500000000},
        {"-", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(ParseAmountUnits(c.text)), Text(c.units)) << '"' << c.text << '"';
    }
}

// Texts made of the characters the grammar gives a meaning, and a few more:
// the exact value and ParseAmount's double agree to the double's precision,
// so both read the same digits, signs and ends.
TEST(ParseAmountUnits, ReadsEveryTextAsParseAmountDoes) {
    RandomTexts texts{" (+-,.0123456789CRx)"};
    for (int i = 0; i < 200000; ++i) {
        std::string text = texts.Next();
        double exact = static_cast<double>(ParseAmountUnits(text.c_str())) / kOne;
        double parsed = ParseAmount(text.c_str());
        ASSERT_LE(std::fabs(exact - parsed), 1e-12 * std::fabs(parsed))
            << '"' << text << "\" seed " << texts.seed;
    }
}

// Weights that add up to a whole requirement, with one, two and three
// decimals: their exact sum is the requirement, where double sums miss it.
TEST(AmountUnits, DecimalWeightsAddUpExactly) {
    struct Case {
        std::vector<const char*> weights;
        long long sum;
    } cases[] = {
        {{"24.3", "25.1", "25.2", "25.4"}, 100},
        {{"0.1", "0.2", "0.7"}, 1},
        {{"33.33", "33.33", "33.34"}, 100},
        {{"10.01", "20.02", "69.97"}, 100},
        {{"12.345", "0.655", "87"}, 100},
        {{"0.001", "0.002", "99.997"}, 100},
        {{" 24.3", "25.1    ", "2,5.2", "25.4kg"}, 100}, // padded, a comma, a unit
    };
    for (const Case& c : cases) {
        AmountUnits sum = 0;
        double doubleSum = 0;
        for (const char* weight : c.weights) {
            sum += ParseAmountUnits(weight);
            doubleSum += ParseAmount(weight);
        }
        EXPECT_EQ(Text(sum), Text(c.sum * kOne)) << c.weights[0];
        // Reaching exactly the whole number passes; one thousandth more does not.
        EXPECT_FALSE(sum > c.sum * kOne);
        EXPECT_TRUE(sum + ParseAmountUnits("0.001") > c.sum * kOne);
    }
    // The first case is the one that double sums refused.
    EXPECT_GT(ParseAmount("24.3") + ParseAmount("25.1") + ParseAmount("25.2") + ParseAmount("25.4"),
              100.0);
}

TEST(AmountUnitsRound, HalvesAwayFromZero) {
    struct Case {
        const char* text;
        int decimals;
        long long rounded;
    } cases[] = {
        {"2.5", 0, 3},      {"-2.5", 0, -3},     {"2.499999999", 0, 2}, {"0.5", 0, 1},
        {"-0.4", 0, 0},     {"1.005", 2, 101},   {"1.004999", 2, 100},  {"123.6", 0, 124},
        {"7", 3, 7000},     {".123456789", 9, 123456789},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(AmountUnitsRound(ParseAmountUnits(c.text), c.decimals)), Text(c.rounded))
            << c.text << " to " << c.decimals;
    }
}

TEST(AmountUnitsQuotient, NearestWholeNumber) {
    struct Case {
        long long numerator, denominator, quotient;
    } cases[] = {
        {100, 40, 3}, {100, 30, 3}, {7, 2, 4}, {-7, 2, -4}, {7, -2, -4},
        {5, 3, 2},    {4, 3, 1},    {0, 9, 0}, {9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(AmountUnitsQuotient(c.numerator, c.denominator)), Text(c.quotient))
            << c.numerator << " / " << c.denominator;
    }
}

// The counters show every value as FormatAmount would: the same field for
// each text of a 10-character cell, and the same layout for sums.
TEST(FormatAmountUnits, ShowsWhatFormatAmountShows) {
    RandomTexts texts{" (+-,.0123456789CR"};
    for (int i = 0; i < 100000; ++i) {
        std::string text = texts.Next();
        std::string expected = FormatAmountText(text.c_str(), 5, 0);
        ASSERT_EQ(FormatAmountUnits(ParseAmountUnits(text.c_str()), 5, 0), expected)
            << '"' << text << "\" seed " << texts.seed;
    }
    struct Case {
        long long units;
        int width, decimals;
        const char* shown;
    } cases[] = {
        {0, 5, 0, "    0"},
        {99999 * kOne, 5, 0, "99999"},
        {100000 * kOne, 5, 0, "*****"},
        {-400000000, 5, 0, "    0"},
        {-500000000, 5, 0, "   -1"},
        {234500000000, 5, 0, "  235"},
        {100 * kOne + 1, 5, 0, "  100"},
        {1005000000, 6, 2, "  1.01"}, // from the exact digits, not the double's
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FormatAmountUnits(c.units, c.width, c.decimals), c.shown) << c.shown;
    }
}

} // namespace
