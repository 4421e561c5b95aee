// Exact decimal amounts: the grammar of ParseAmount, exact sums, rounding and
// the text the forms show.
#include "amount_exact.h"
#include "textutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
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
        // Plain fields and the ends that make them more than plain.
        {"12.5      ", 12500000000},
        {"12.", 12 * kOne},
        {"0", 0},
        {"12,5", 125 * kOne},
        {"5CR", -5 * kOne},
        {"5.25CR", -5250000000},
        {"5C", 5 * kOne},
        {"1.1234567891CR", -1123456789},
        {"1.123456789", 1123456789},
        {"00000000000000000012.5", 12500000000}, // zeros in front take no room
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
        for (const char* weight : c.weights) {
            sum += ParseAmountUnits(weight);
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

// The largest and the most negative texts of a 10-character field, each
// added a million times: the sum is exact (its digits, and the double that
// strtod makes of them), it is the value times a million, and taking the
// value away a million times gives 0 again. The sums pass 2^64 units.
TEST(AmountUnits, LargestFieldsSumExactlyAMillionTimes) {
    struct Case {
        const char* text;
        const char* sum;
    } cases[] = {
        {"9999999999", "9999999999000000000000000"}, {"99999999.9", "99999999900000000000000"},
        {".999999999", "999999999000000"},           {"-999999999", "-999999999000000000000000"},
        {"(999999999", "-999999999000000000000000"}, {"99999999CR", "-99999999000000000000000"},
        {"-.99999999", "-999999990000000"},
    };
    const int kTimes = 1000000;
    for (const Case& c : cases) {
        AmountUnits units = ParseAmountUnits(c.text);
        AmountUnits sum = 0;
        for (int i = 0; i < kTimes; ++i) sum += units;
        EXPECT_EQ(Text(sum), c.sum) << c.text;
        EXPECT_EQ(static_cast<double>(sum), std::stod(c.sum)) << c.text;
        EXPECT_TRUE(sum == units * kTimes) << c.text;
        EXPECT_TRUE(sum / kTimes == units && sum % kTimes == 0) << c.text;
        EXPECT_EQ(sum > 0, units > 0) << c.text;
        for (int i = 0; i < kTimes; ++i) sum -= units;
        EXPECT_TRUE(sum == 0) << c.text;
    }
    // The largest and the most negative in turn: the running sum crosses
    // 2^63 and 2^64 units up and down at every step.
    AmountUnits sum = 0;
    for (int i = 0; i < kTimes; ++i) {
        sum += ParseAmountUnits("9999999999");
        EXPECT_TRUE(sum > ParseAmountUnits("999999999")) << i;
        sum += ParseAmountUnits("-999999999");
    }
    EXPECT_EQ(Text(sum), "9000000000000000000000000");
}

// Random whole numbers of up to 62 bits with either sign: n = a * b + r
// (r of the product's sign, below |b|) reads back through division
// with remainder and the rounding quotient, agrees with the doubles'
// product, and undoes with subtraction and negation.
TEST(AmountUnits, ArithmeticBeyondSixtyFourBits) {
    unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    auto next = [&random]() {
        long long magnitude = static_cast<long long>(random() >> (2 + random() % 62));
        return random() % 2 ? -magnitude : magnitude;
    };
    for (int i = 0; i < 200000; ++i) {
        long long a = next(), b = next();
        if (b == 0) b = 1;
        long long r =
            static_cast<long long>(random() % static_cast<unsigned long long>(std::llabs(b)));
        if ((a < 0) != (b < 0)) r = -r;
        AmountUnits product = AmountUnits(a) * b;
        AmountUnits n = product + r;
        double expected = static_cast<double>(a) * static_cast<double>(b);
        ASSERT_LE(std::fabs(static_cast<double>(product) - expected), std::fabs(expected) * 1e-15)
            << a << " * " << b << " seed " << seed;
        ASSERT_TRUE(n / b == a && n % b == r) << a << " * " << b << " + " << r << " seed " << seed;
        ASSERT_TRUE(n - r == product && (a == 0 || product / a == b) && -(-n) == n && n + -n == 0)
            << a << " * " << b << " + " << r << " seed " << seed;
        // n / b is a + r / b; r / b rounds to 0 or to its sign.
        long long nearest = a;
        if (2 * std::llabs(r) >= std::llabs(b)) nearest += (r < 0) != (b < 0) ? -1 : 1;
        ASSERT_EQ(Text(AmountUnitsQuotient(n, b)), Text(nearest))
            << a << " * " << b << " + " << r << " seed " << seed;
        ASSERT_EQ((product < n), (r > 0)) << a << " * " << b << " + " << r << " seed " << seed;
        // Any divisor, the quotient up to 2^124: q * c + rest is n again.
        long long c = next();
        if (c == 0) c = -1;
        AmountUnits q = product / c, rest = product % c;
        ASSERT_TRUE(q * c + rest == product && (rest < 0 ? -rest : rest) < std::llabs(c) &&
                    (rest == 0 || (rest < 0) == (product < 0)))
            << a << " * " << b << " / " << c << " seed " << seed;
    }
}

// The ends of the range: 2^127 - 1 and -2^127, wrapping between them, a
// quotient whose remainder doubled would not fit, division by zero, and the
// conversions.
TEST(AmountUnits, EdgesOfTheRange) {
    const AmountUnits k2To126 = AmountUnits(1LL << 62) * (1LL << 62) * 4;
    const AmountUnits max = k2To126 - 1 + k2To126;
    const AmountUnits min = -max - 1;
    EXPECT_EQ(Text(max), "170141183460469231731687303715884105727");
    EXPECT_EQ(Text(min + 1), "-170141183460469231731687303715884105727");
    EXPECT_EQ(static_cast<double>(max), std::ldexp(1.0, 127));
    EXPECT_EQ(static_cast<double>(min), -std::ldexp(1.0, 127));
    EXPECT_TRUE(min < max && min < 0 && max > 0 && min < min + 1 && max - 1 < max);
    EXPECT_TRUE(max + 1 == min && min - 1 == max && -min == min);
    EXPECT_EQ(Text(AmountUnitsQuotient(max, k2To126 + 1)), "2"); // 1.99999..., remainder 2^126 - 2
    EXPECT_EQ(Text(AmountUnitsQuotient(max, 2)), Text(k2To126));
    EXPECT_EQ(Text(AmountUnitsQuotient(min, max)), "-1");
    EXPECT_EQ(Text(AmountUnitsQuotient(max, 0)), "0");
    EXPECT_TRUE(max / 0 == 0 && max % 0 == max && min % 0 == min);
    // Beyond 64 bits the double rounds on every bit: 2^100 + 2^47 is a tie
    // (to even, down), one unit more rounds up.
    const AmountUnits k2To100 = AmountUnits(1LL << 50) * (1LL << 50);
    EXPECT_EQ(static_cast<double>(k2To100 + (1LL << 47)), std::ldexp(1.0, 100));
    EXPECT_EQ(static_cast<double>(k2To100 + (1LL << 47) + 1),
              std::ldexp(1.0, 100) + std::ldexp(1.0, 48));
    EXPECT_EQ(static_cast<double>(-k2To100 - (1LL << 47) - 1),
              -std::ldexp(1.0, 100) - std::ldexp(1.0, 48));
    EXPECT_EQ(static_cast<long long>(AmountUnits(LLONG_MIN)), LLONG_MIN);
    EXPECT_EQ(static_cast<long long>(AmountUnits(LLONG_MAX)), LLONG_MAX);
    EXPECT_EQ(static_cast<long long>(AmountUnits(LLONG_MAX) + 3), LLONG_MIN + 2); // the low bits
    EXPECT_EQ(static_cast<int>(AmountUnits(-123)), -123);
    // Whole numbers convert; a double, which would lose its fraction, does not.
    static_assert(std::is_convertible<int, AmountUnits>::value, "whole numbers convert");
    static_assert(!std::is_convertible<double, AmountUnits>::value, "doubles do not convert");
}

// The longest texts held exactly: 28 integer digits and 9 decimals, either
// sign; a 29th integer digit is not taken.
TEST(ParseAmountUnits, HoldsTwentyEightIntegerDigitsAndNineDecimals) {
    const std::string nines28(28, '9'), nines37(37, '9');
    struct Case {
        std::string text, units;
    } cases[] = {
        {nines28 + ".999999999", nines37},
        {"-" + nines28 + ".999999999", "-" + nines37},
        {"(" + nines28 + ".9999999999", "-" + nines37},
        {nines28 + "9", nines28 + "000000000"},
        {"1" + std::string(27, '0') + ".000000001", "1" + std::string(35, '0') + "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(ParseAmountUnits(c.text.c_str())), c.units) << c.text;
    }
}

// Around the lengths where the reading goes from 64-bit steps to 128-bit ones:
// 18 and 19 whole digits, and the largest whole part whose billionths still
// fit 64 bits, with and without a fraction, zeros and commas before it.
TEST(ParseAmountUnits, WholePartsAroundSixtyFourBits) {
    const std::string nines18(18, '9'), zeros9(9, '0');
    struct Case {
        std::string text, units;
    } cases[] = {
        {"18446744072.999999999", "18446744072999999999"},
        {"18446744073", "18446744073" + zeros9},
        {"18446744073.5", "18446744073500000000"},
        {"-18446744073.000000001", "-18446744073000000001"},
        {"0,000,018,446,744,073.000000001", "18446744073000000001"},
        {"(18446744074CR", "-18446744074" + zeros9},
        {nines18, nines18 + zeros9},
        {nines18 + ".5", nines18 + "500000000"},
        {"1234567890123456789", "1234567890123456789" + zeros9},
        {"1234567890123456789.123456789", "1234567890123456789123456789"},
        {"0001,234,567,890,123,456,789,0", "12345678901234567890" + zeros9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(ParseAmountUnits(c.text.c_str())), c.units) << c.text;
    }
}

} // namespace
