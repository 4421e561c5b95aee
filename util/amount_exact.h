// Amounts held exactly: a decimal text read with the grammar of ParseAmount
// (see textutil.h), kept as a whole number of billionths, so that sums and
// comparisons of weights are those of the decimal values the files hold, in
// any order, with no rounding on the way.
//
// Every text of up to 28 integer digits and 9 decimals is held exactly; that
// covers every text of a 10-character field. Sums of a million such fields
// stay far inside the range. Nothing here allocates or reports an error.
//
// The whole number is a 128-bit two's complement value in two 64-bit halves,
// plain C++ on every target (32-bit ones included), with the operations of a
// built-in integer. Promises:
//  1. The range is -2^127 to 2^127 - 1 units (about 1.7 * 10^29 whole units
//     each way); a field of 10 characters is below 10^10 whole units, so a
//     sum of a million fields, or one field times a million, is below 10^16.
//  2. Arithmetic outside the range wraps modulo 2^128, as unsigned integers
//     do: it is never undefined. Division truncates toward zero and the
//     remainder takes the dividend's sign, as for built-in integers; a
//     division by zero gives 0 and leaves the dividend as the remainder.
//  3. Conversion to double is correctly rounded; conversion to a narrower
//     integer keeps the value when it fits (the low bits otherwise).
#pragma once

#include <cstdint>
#include <type_traits>

// The value times 10^9, a whole number.
struct AmountUnits {
    std::uint64_t high = 0; // bits 64 to 127; bit 127 is the sign
    std::uint64_t low = 0;  // bits 0 to 63

    AmountUnits() = default;
    // Any built-in whole number converts, as it would to a wider integer.
    constexpr AmountUnits(long long value)
        : high(value < 0 ? ~std::uint64_t{0} : 0), low(static_cast<std::uint64_t>(value)) {}
    // A double would be cut to a whole number of units on the way: compare
    // or add amounts only with amounts and whole numbers.
    template <typename T, typename = std::enable_if_t<std::is_floating_point<T>::value>>
    AmountUnits(T) = delete;

    explicit operator double() const;
    explicit operator long long() const;
    explicit operator int() const;
};

AmountUnits operator-(AmountUnits a);
// Inline: the running sums add one weight per pack loaded.
inline AmountUnits operator+(AmountUnits a, AmountUnits b) {
    AmountUnits sum;
    sum.low = a.low + b.low;
    sum.high = a.high + b.high + (sum.low < a.low ? 1 : 0);
    return sum;
}
AmountUnits operator-(AmountUnits a, AmountUnits b);
AmountUnits operator*(AmountUnits a, AmountUnits b);
AmountUnits operator/(AmountUnits a, AmountUnits b);
AmountUnits operator%(AmountUnits a, AmountUnits b);
inline AmountUnits& operator+=(AmountUnits& a, AmountUnits b) {
    return a = a + b;
}
AmountUnits& operator-=(AmountUnits& a, AmountUnits b);
AmountUnits& operator*=(AmountUnits& a, AmountUnits b);
AmountUnits& operator/=(AmountUnits& a, AmountUnits b);
AmountUnits& operator%=(AmountUnits& a, AmountUnits b);
bool operator==(AmountUnits a, AmountUnits b);
bool operator!=(AmountUnits a, AmountUnits b);
bool operator<(AmountUnits a, AmountUnits b);
bool operator>(AmountUnits a, AmountUnits b);
bool operator<=(AmountUnits a, AmountUnits b);
bool operator>=(AmountUnits a, AmountUnits b);

enum { kAmountUnitDecimals = 9 };

// The decimal number at the start of text, read exactly as ParseAmount reads
// it (blanks and '(' then one sign, blanks, digits with ',' skipped, '.',
// fraction digits, and "CR" ending the text making it negative). Decimals
// after the ninth, and integer digits after the 28th, are not taken.
AmountUnits ParseAmountUnits(const char* text);

// The value rounded to decimals places (0 to 9), halves away from zero, as a
// whole number of those places: 2.5 at 0 decimals gives 3, -2.5 gives -3.
AmountUnits AmountUnitsRound(AmountUnits units, int decimals);

// FormatAmount (textutil.h) of the value: the same shared text, the same
// width and layout, the value rounded once on its exact decimal digits.
const char* FormatAmountUnits(AmountUnits units, int width, int decimals);

// The whole number nearest to numerator / denominator, halves away from zero;
// 0 when denominator is 0.
AmountUnits AmountUnitsQuotient(AmountUnits numerator, AmountUnits denominator);
