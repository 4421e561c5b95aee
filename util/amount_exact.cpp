// Exact decimal amounts (see amount_exact.h).
//
// The grammar is that of ParseAmount, step for step; only the arithmetic
// differs: the digits are gathered into one whole number and scaled to
// billionths instead of being divided in double precision.
//
// The 128-bit arithmetic works on the two halves as unsigned numbers, whose
// overflow is defined; signed results are those of two's complement, and a
// division works on the magnitudes (the magnitude of -2^127 is 2^127, which
// the unsigned halves hold).
#include "amount_exact.h"

#include "textutil.h"

#include <cmath>

namespace {

enum { kIntegerDigitsMax = 28 };
// Whole digits that 64 bits always hold (10^18 - 1 < 2^64), and the largest
// whole part whose billionths and a fraction's still fit in 64 bits.
enum { kShortDigits = 18 };
const std::uint64_t kShortWholeMax = 18446744072u; // (2^64 - 10^9) / 10^9, rounded down
const std::uint64_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

const std::uint64_t kSignBit = std::uint64_t{1} << 63;
const std::uint64_t kLowWord = 0xffffffffu;

bool IsNegative(AmountUnits a) {
    return (a.high & kSignBit) != 0;
}

AmountUnits Halves(std::uint64_t high, std::uint64_t low) {
    AmountUnits a;
    a.high = high;
    a.low = low;
    return a;
}

// The full product of two 64-bit numbers, from four 32-bit products.
AmountUnits MultiplyWide(std::uint64_t a, std::uint64_t b) {
    std::uint64_t a0 = a & kLowWord, a1 = a >> 32, b0 = b & kLowWord, b1 = b >> 32;
    std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three numbers below 2^32 each: the sum fits.
    std::uint64_t middle = (p00 >> 32) + (p01 & kLowWord) + (p10 & kLowWord);
    return Halves(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                  (middle << 32) | (p00 & kLowWord));
}

bool UnsignedLess(AmountUnits a, AmountUnits b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// How many bits the unsigned value takes: 0 for 0, 128 with the top bit set.
int BitLength(AmountUnits a) {
    std::uint64_t word = a.high != 0 ? a.high : a.low;
    int length = a.high != 0 ? 64 : 0;
    for (; word != 0; word >>= 1) length++;
    return length;
}

AmountUnits ShiftLeft(AmountUnits a, int bits) {
    if (bits == 0) return a;
    if (bits >= 64) return Halves(a.low << (bits - 64), 0);
    return Halves((a.high << bits) | (a.low >> (64 - bits)), a.low << bits);
}

AmountUnits ShiftRightOne(AmountUnits a) {
    return Halves(a.high >> 1, (a.high << 63) | (a.low >> 1));
}

// Unsigned division of the halves. A divisor of one 32-bit word (the powers
// of ten, small counts) goes word by word; a wider one bit by bit.
void DivideUnsigned(AmountUnits n, AmountUnits d, AmountUnits* quotient, AmountUnits* remainder) {
    if (d.high == 0 && d.low == 0) {
        *quotient = 0;
        *remainder = n;
    } else if (n.high == 0 && d.high == 0) {
        *quotient = Halves(0, n.low / d.low);
        *remainder = Halves(0, n.low % d.low);
    } else if (d.high == 0 && d.low <= kLowWord) {
        std::uint64_t words[4] = {n.high >> 32, n.high & kLowWord, n.low >> 32, n.low & kLowWord};
        std::uint64_t rest = 0;
        for (std::uint64_t& word : words) {
            // rest < d < 2^32, so rest * 2^32 + word fits.
            std::uint64_t part = (rest << 32) | word;
            word = part / d.low;
            rest = part % d.low;
        }
        *quotient = Halves((words[0] << 32) | words[1], (words[2] << 32) | words[3]);
        *remainder = Halves(0, rest);
    } else {
        AmountUnits q = 0;
        int shift = BitLength(n) - BitLength(d);
        if (shift >= 0) {
            AmountUnits step = ShiftLeft(d, shift);
            for (int i = shift; i >= 0; i--, step = ShiftRightOne(step)) {
                q = ShiftLeft(q, 1);
                if (!UnsignedLess(n, step)) {
                    n = n - step;
                    q.low |= 1;
                }
            }
        }
        *quotient = q;
        *remainder = n;
    }
}

// The magnitude as an unsigned value (2^127 for the most negative value).
AmountUnits Magnitude(AmountUnits a) {
    return IsNegative(a) ? -a : a;
}

// A power of ten of at most 18, which a long long holds.
AmountUnits PowerOfTen(int exponent) {
    long long p = 1;
    while (exponent-- > 0) p *= 10;
    return p;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

AmountUnits::operator double() const {
    AmountUnits m = Magnitude(*this);
    double value;
    if (m.high == 0) {
        value = static_cast<double>(m.low);
    } else {
        // The top 64 bits, with any bit below them kept as a sticky lowest
        // bit, round to the same double as the whole value.
        int shift = BitLength(m) - 64;
        std::uint64_t top = shift == 64 ? m.high : (m.high << (64 - shift)) | (m.low >> shift);
        std::uint64_t lost = shift == 64 ? m.low : m.low & ((std::uint64_t{1} << shift) - 1);
        value = std::ldexp(static_cast<double>(top | (lost != 0 ? 1 : 0)), shift);
    }
    return IsNegative(*this) ? -value : value;
}

AmountUnits::operator long long() const {
    // Two's complement back from the unsigned low half, without relying on
    // how a too-large unsigned value converts.
    return low <= kSignBit - 1 ? static_cast<long long>(low) : -static_cast<long long>(~low) - 1;
}

AmountUnits::operator int() const {
    return static_cast<int>(static_cast<long long>(*this));
}

AmountUnits operator-(AmountUnits a) {
    return Halves(~a.high + (a.low == 0 ? 1 : 0), ~a.low + 1);
}

AmountUnits operator-(AmountUnits a, AmountUnits b) {
    return Halves(a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low);
}

AmountUnits operator*(AmountUnits a, AmountUnits b) {
    AmountUnits product = MultiplyWide(a.low, b.low);
    product.high += a.high * b.low + a.low * b.high;
    return product;
}

AmountUnits operator/(AmountUnits a, AmountUnits b) {
    AmountUnits q, r;
    DivideUnsigned(Magnitude(a), Magnitude(b), &q, &r);
    return IsNegative(a) != IsNegative(b) ? -q : q;
}

AmountUnits operator%(AmountUnits a, AmountUnits b) {
    AmountUnits q, r;
    DivideUnsigned(Magnitude(a), Magnitude(b), &q, &r);
    return IsNegative(a) ? -r : r;
}

AmountUnits& operator-=(AmountUnits& a, AmountUnits b) {
    return a = a - b;
}

AmountUnits& operator*=(AmountUnits& a, AmountUnits b) {
    return a = a * b;
}

AmountUnits& operator/=(AmountUnits& a, AmountUnits b) {
    return a = a / b;
}

AmountUnits& operator%=(AmountUnits& a, AmountUnits b) {
    return a = a % b;
}

bool operator==(AmountUnits a, AmountUnits b) {
    return a.high == b.high && a.low == b.low;
}

bool operator!=(AmountUnits a, AmountUnits b) {
    return !(a == b);
}

bool operator<(AmountUnits a, AmountUnits b) {
    // Flipping the sign bits orders two's complement values as unsigned ones.
    return UnsignedLess(Halves(a.high ^ kSignBit, a.low), Halves(b.high ^ kSignBit, b.low));
}

bool operator>(AmountUnits a, AmountUnits b) {
    return b < a;
}

bool operator<=(AmountUnits a, AmountUnits b) {
    return !(b < a);
}

bool operator>=(AmountUnits a, AmountUnits b) {
    return !(a < b);
}

namespace {

// The usual field, read without the general steps: it starts with a digit,
// has fewer than 18 whole digits, no ',' among them, at most 9 decimals, and
// no "CR" after it (whatever else follows is ignored, as the grammar
// ignores it). 1 with *units set, 0 when the text is not of that shape.
int ParsePlainAmount(const unsigned char* p, AmountUnits* units) {
    std::uint64_t whole = 0;
    int digits = 0;
    for (; IsDigit(*p); p++) {
        if (++digits >= kShortDigits) return 0;
        whole = whole * 10 + (*p - '0');
    }
    if (digits == 0 || *p == ',') return 0;
    std::uint64_t fraction = 0;
    int decimals = 0;
    if (*p == '.') {
        for (p++; IsDigit(*p); p++) {
            if (++decimals > kAmountUnitDecimals) return 0;
            fraction = fraction * 10 + (*p - '0');
        }
    }
    if (*p == 'C') return 0;
    *units = Halves(0, whole * kPowersOfTen[kAmountUnitDecimals] +
                           fraction * kPowersOfTen[kAmountUnitDecimals - decimals]);
    return 1;
}

} // namespace

AmountUnits ParseAmountUnits(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    AmountUnits plain;
    if (ParsePlainAmount(p, &plain) == 1) return plain;
    bool negative = false;
    for (; *p == ' ' || *p == '('; p++) {
        if (*p == '(') negative = true;
    }
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    while (*p == ' ') p++;
    // The first 18 digits are gathered in 64 bits, where a step is one
    // multiplication; only a longer whole part goes on in 128 bits.
    std::uint64_t leading = 0;
    AmountUnits whole = 0;
    int digits = 0;
    for (; IsDigit(*p) || *p == ','; p++) {
        // Leading zeros take no room; the digits after the limit are skipped.
        if (*p == ',' || (digits == 0 && *p == '0') || digits >= kIntegerDigitsMax) continue;
        if (digits < kShortDigits) {
            leading = leading * 10 + (*p - '0');
        } else {
            if (digits == kShortDigits) whole = Halves(0, leading);
            whole = whole * 10 + (*p - '0');
        }
        digits++;
    }
    std::uint64_t fraction = 0;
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
    // fraction is below 10^decimals, so its billionths are below 10^9.
    std::uint64_t fractionUnits = fraction * kPowersOfTen[kAmountUnitDecimals - decimals];
    AmountUnits units;
    if (digits <= kShortDigits && leading <= kShortWholeMax) {
        units = Halves(0, leading * kPowersOfTen[kAmountUnitDecimals] + fractionUnits);
    } else {
        if (digits <= kShortDigits) whole = Halves(0, leading);
        units = whole * PowerOfTen(kAmountUnitDecimals) + Halves(0, fractionUnits);
    }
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
    AmountUnits d = Magnitude(denominator);
    AmountUnits q, r;
    DivideUnsigned(Magnitude(numerator), d, &q, &r);
    // r >= d - r rather than 2r >= d: no doubling to overflow.
    if (!UnsignedLess(r, d - r)) q = q + 1;
    return IsNegative(numerator) != IsNegative(denominator) ? -q : q;
}
