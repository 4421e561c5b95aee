// Exact decimal amounts (see amount_exact.h).
//
// The grammar is that of ParseAmount, step for step; only the arithmetic
// differs: the digits are gathered into one whole number and scaled to
// billionths instead of being divided in double precision.
#include "amount_exact.h"

#include "textutil.h"

namespace {

enum { kIntegerDigitsMax = 28 };

AmountUnits PowerOfTen(int exponent) {
    AmountUnits p = 1;
    while (exponent-- > 0) p *= 10;
    return p;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

AmountUnits ParseAmountUnits(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool negative = false;
    for (; *p == ' ' || *p == '('; p++) {
        if (*p == '(') negative = true;
    }
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    while (*p == ' ') p++;
    AmountUnits whole = 0;
    int digits = 0;
    for (; IsDigit(*p) || *p == ','; p++) {
        // Leading zeros take no room; the digits after the limit are skipped.
        if (*p != ',' && (whole != 0 || *p != '0') && digits++ < kIntegerDigitsMax) {
            whole = whole * 10 + (*p - '0');
        }
    }
    AmountUnits fraction = 0;
    int decimals = 0;
    if (*p == '.') {
        for (p++; IsDigit(*p); p++) {
            if (decimals < kAmountUnitDecimals) {
                fraction = fraction * 10 + (*p - '0');
                decimals++;
            }
        }
    }
    if (p[0] == 'C' && p[1] == 'R' && p[2] == 0) negative = true;
    AmountUnits units = whole * PowerOfTen(kAmountUnitDecimals) +
                        fraction * PowerOfTen(kAmountUnitDecimals - decimals);
    return negative ? -units : units;
}

AmountUnits AmountUnitsRound(AmountUnits units, int decimals) {
    decimals = decimals < 0 ? 0 : decimals > kAmountUnitDecimals ? kAmountUnitDecimals : decimals;
    return AmountUnitsQuotient(units, PowerOfTen(kAmountUnitDecimals - decimals));
}

const char* FormatAmountUnits(AmountUnits units, int width, int decimals) {
    decimals = decimals < 0 ? 0 : decimals > kAmountUnitDecimals ? kAmountUnitDecimals : decimals;
    // A whole number of the places shown is exact in a double up to 2^53,
    // and FormatAmount then rounds nothing more.
    double value = static_cast<double>(AmountUnitsRound(units, decimals));
    return FormatAmount(value / static_cast<double>(PowerOfTen(decimals)), width, decimals);
}

AmountUnits AmountUnitsQuotient(AmountUnits numerator, AmountUnits denominator) {
    if (denominator == 0) return 0;
    bool negative = (numerator < 0) != (denominator < 0);
    AmountUnits n = numerator < 0 ? -numerator : numerator;
    AmountUnits d = denominator < 0 ? -denominator : denominator;
    AmountUnits q = n / d;
    if ((n % d) * 2 >= d) q++;
    return negative ? -q : q;
}
