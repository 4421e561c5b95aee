// Decimal parsing and fixed-point formatting.
#include "textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The pairs fix the grammar. Leading blanks are skipped, "(" or "-" makes the amount negative, and
// a "+" after the parenthesis makes it positive again. Commas before the point are dropped
// wherever they stand, while a comma after it ends the number. Other text ends the number without
// an error, and text with no digits gives 0. "CR" negates only in capitals and directly after the
// number, so "123.50 CR" stays positive.
TEST(ParseAmount, Grammar) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"(5", -5},
        {"(+5)", 5},
        {"- 5", -5},
        {"", 0},
        {"7CR", -7},
        {"7cr", 7},
        {"12abc", 12},
        {"  (1,23.50)", -123.5},
        {"1,23.50CR", -123.5},
        {"123.50 CR", 123.5},
        {"1,23", 123},
        {"12,3", 123},
        {",123", 123},
        {"((7", -7},
        {"1.5,5", 1.5},
        {"+ 8.25", 8.25},
        {"abc", 0},
        {"  42", 42},
        {"0.125", 0.125},
    };
    // The comparison is exact, which works because each expected value is a whole number or a
    // binary fraction such as 0.125. The quotes in the message keep empty text and leading blanks
    // visible.
    for (const Case& c : cases) EXPECT_EQ(ParseAmount(c.text), c.expected) << '"' << c.text << '"';
}

// The second point ends the number, leaving 12 as the digits and 1/10 as the scale. Their product
// is 1.2000000000000002, whereas 12 / 10 would give 1.2, so reordering the arithmetic changes
// results.
TEST(ParseAmount, ArithmeticInTheGivenOrder) {
    // (1 / 10) * 12 is not the double nearest to 1.2.
    EXPECT_EQ(ParseAmount("1.2.3"), (1.0 / 10) * 12);
    EXPECT_NE(ParseAmount("1.2.3"), 1.2);
    // A lone minus yields negative zero, which compares equal to 0; the sign bit is what tells the
    // two apart.
    EXPECT_TRUE(std::signbit(ParseAmount("-")));
    EXPECT_EQ(ParseAmount("-"), 0);
}

// The width counts the sign, the point and the decimals, and the text is right-aligned in it. For
// example, -0.5 with two decimals takes five characters and gets one blank in a field of six.
TEST(FormatFixed, Examples) {
    struct Case {
        double value;
        int decimals;
        int width;
        const char* expected;
    } cases[] = {
        {3.14159, 2, 8, "    3.14"},
        {-0.5, 2, 6, " -0.50"},
        {234.5, 0, 5, "  235"},
        {0, 0, 5, "    0"},
        {0.05, 2, 5, " 0.05"},
        {0.004, 2, 5, " 0.00"},
        {2.5, 0, 3, "  3"},
        {-2.5, 0, 3, " -3"},
        {99999, 0, 5, "99999"},
        {0.5, 0, 2, " 1"},
        {1.5, 0, 2, " 2"},
        {0.125, 2, 5, " 0.13"},
        {-0.125, 2, 6, " -0.13"},
        {1e15, 0, 17, " 1000000000000000"},
        {-12, 0, 3, "-12"},
        {7, 3, 8, "   7.000"},
        {123.456, 9, 13, "123.456000000"},
    };
    char buffer[64];
    for (const Case& c : cases) {
        EXPECT_STREQ(FormatFixed(c.value, c.decimals, c.width, buffer), c.expected)
            << c.value << " d=" << c.decimals << " w=" << c.width;
    }
}

TEST(FormatFixed, RoundsTheValueAsStored) {
    // 2.675 is stored as 2.67499999..., 1.005 as 1.00499999...: no tie, round down.
    // 0.375 and 2.5 are exact ties: away from zero (printf would give 0.38 and 2).
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {2.675, 2, "2.67"}, {1.005, 2, "1.00"}, {0.375, 2, "0.38"},      {2.5, 0, "3"},
        {4.5, 0, "5"},      {0.045, 2, "0.04"}, {1.0 / 3, 5, "0.33333"},
    };
    char buffer[64];
    for (const Case& c : cases) {
        // The width equals the length of the expected text, so there is no padding, and a result
        // one character longer would come out as stars.
        FormatFixed(c.value, c.decimals, static_cast<int>(strlen(c.expected)), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.value;
    }
}

// Values with a fraction whose scaled digits pass 2^64 (up to 2^83): the
// product and the shift run over both halves of the wide integer, and a
// carry from the low half into the high one must not be lost.
TEST(FormatFixed, FractionsWithMoreThanSixtyFourBitsOfDigits) {
    // 18446744073709551.0 needs more than 53 bits and is stored as 18446744073709552, so an eighth
    // of it is exactly 2305843009213694. The quotient by 1024 is exactly 8796093022207.9990234375,
    // a tie at the ninth decimal.
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {4503599627370495.5, 9, "4503599627370495.500000000"}, // (2^53 - 1) / 2
        {4503599627370495.5, 0, "4503599627370496"},           // a tie: away from zero
        {1099511627776.25, 9, "1099511627776.250000000"},      // 2^40 + 1/4
        {18446744073709551.0 / 8, 9, "2305843009213694.000000000"},
        {9007199254740991.0 / 1024, 9, "8796093022207.999023438"}, // rounds up at the 9th
        {-1234567.125, 2, "-1234567.13"},
    };
    char buffer[64];
    for (const Case& c : cases) {
        FormatFixed(c.value, c.decimals, static_cast<int>(strlen(c.expected)), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.value << " with " << c.decimals;
    }
}

// A number that does not fit is replaced as a whole, so the field keeps its width and no shortened
// number can be misread. The minus needs room too: -1234 takes five places and gets four. A width
// of 0 leaves room for nothing, not even a star.
TEST(FormatFixed, TooWideOrNotANumberFillsTheFieldWithStars) {
    char buffer[64];
    EXPECT_STREQ(FormatFixed(123456, 0, 5, buffer), "*****");
    EXPECT_STREQ(FormatFixed(-1234, 0, 4, buffer), "****");
    EXPECT_STREQ(FormatFixed(1e300, 2, 10, buffer), "**********");
    EXPECT_STREQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 0, 3, buffer), "***");
    EXPECT_STREQ(FormatFixed(-std::numeric_limits<double>::infinity(), 0, 3, buffer), "***");
    EXPECT_STREQ(FormatFixed(5, 0, 0, buffer), "");
}

TEST(FormatFixed, HugeAndTinyValuesKeepExactDigits) {
    // The largest double has 309 digits before the point, and the NUL follows them, so the 64
    // bytes used elsewhere would be too few.
    char buffer[400];
    // 1e22 and 2^70 are both stored exactly as doubles, so every printed digit is determined.
    FormatFixed(1e22, 0, 23, buffer);
    EXPECT_STREQ(buffer, "10000000000000000000000");
    FormatFixed(std::ldexp(1.0, 70), 0, 22, buffer);
    EXPECT_STREQ(buffer, "1180591620717411303424");
    FormatFixed(5e-324, 9, 11, buffer);
    EXPECT_STREQ(buffer, "0.000000000");
    FormatFixed(std::numeric_limits<double>::max(), 0, 309, buffer);
    EXPECT_EQ(strlen(buffer), 309u);
    // The length and the first 17 digits are checked; 17 significant digits are enough to identify
    // a double.
    EXPECT_EQ(strncmp(buffer, "17976931348623157", 17), 0);
}

// The width comes before the decimals here, the reverse of FormatFixed, and the caller passes no
// buffer.
TEST(FormatAmount, RoundsThenFormats) {
    EXPECT_STREQ(FormatAmount(7, 5, 0), "    7");
    EXPECT_STREQ(FormatAmount(234.5, 5, 0), "  235");
    EXPECT_STREQ(FormatAmount(99999, 5, 0), "99999");
    EXPECT_STREQ(FormatAmount(-0.004, 5, 2), " 0.00"); // rounds to zero first
    EXPECT_STREQ(FormatAmountText("123.6", 10, 0), "       124");
    EXPECT_STREQ(FormatAmountText("(1,23.50)", 8, 1), "  -123.5");
    // The second call overwrites the text the first one returned. A caller that needs two amounts
    // at once must copy the first before asking for the second.
    const char* shared = FormatAmount(1, 3, 0);
    EXPECT_EQ(FormatAmount(2, 3, 0), shared); // one shared text
    EXPECT_STREQ(shared, "  2");
}

TEST(RoundDecimals, RoundsAsShown) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.5, 0, 3}, {-2.5, 0, -3}, {123.456, 2, 123.46}, {0.004, 2, 0}, {1e25, 0, 1e25},
    };
    for (const Case& c : cases) {
        // RoundDecimals changes its argument in place, so it works on a copy of the const case.
        double v = c.value;
        RoundDecimals(v, c.decimals);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.value;
    }
}

} // namespace
