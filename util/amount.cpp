// Decimal parsing and fixed-point formatting (see textutil.h).
//
// FormatFixed rounds halves away from zero on the exact value of the double,
// as the terminal's C runtime does. The host's printf rounds ties to even, so
// the digits are made here: a double is m * 2^e exactly (m below 2^53), and
// round(|v| * 10^d) is computed in integers:
//   e >= 0: m * 2^e * 10^d, a whole number, in base-1e9 limbs;
//   e <  0: N = m * 10^d (below 2^83, a 128-bit integer in two halves), the result is
//           N >> -e, plus one when the first bit shifted out is set.
#include "textutil.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

enum { kDigitsMax = 340, kLimbsMax = 40 };
const uint32_t kLimbBase = 1000000000u;

int ClampDecimals(int decimals) {
    return decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
}

uint32_t PowerOfTen(int exponent) {
    uint32_t p = 1;
    while (exponent-- > 0) p *= 10;
    return p;
}

// A whole number in base-1e9 limbs, least significant first.
struct BigNumber {
    uint32_t limbs[kLimbsMax];
    int count;
};

void BigMultiply(BigNumber* n, uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < n->count; i++) {
        uint64_t product = static_cast<uint64_t>(n->limbs[i]) * factor + carry;
        n->limbs[i] = static_cast<uint32_t>(product % kLimbBase);
        carry = product / kLimbBase;
    }
    while (carry > 0 && n->count < kLimbsMax) {
        n->limbs[n->count++] = static_cast<uint32_t>(carry % kLimbBase);
        carry /= kLimbBase;
    }
}

// Decimal digits of a big number, no leading zeros (zero gives none).
int BigDigits(const BigNumber& n, char* out) {
    int top = n.count - 1;
    while (top >= 0 && n.limbs[top] == 0) top--;
    if (top < 0) return 0;
    char limb[10];
    int length = 0;
    for (int i = top; i >= 0; i--) {
        uint32_t value = n.limbs[i];
        for (int k = 8; k >= 0; k--) {
            limb[k] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        int skip = 0;
        if (i == top) {
            while (skip < 8 && limb[skip] == '0') skip++;
        }
        memcpy(out + length, limb + skip, static_cast<size_t>(9 - skip));
        length += 9 - skip;
    }
    return length;
}

// An unsigned 128-bit whole number in two halves (no compiler extension:
// 32-bit targets have no 128-bit integer type).
struct Wide {
    uint64_t high;
    uint64_t low;
};

// m * p, m below 2^64, p below 2^32.
Wide WideMultiply(uint64_t m, uint32_t p) {
    uint64_t lowPart = (m & 0xFFFFFFFFu) * p;
    uint64_t highPart = (m >> 32) * p;
    Wide w;
    w.low = lowPart + (highPart << 32);
    w.high = (highPart >> 32) + (w.low < lowPart ? 1 : 0);
    return w;
}

// w >> shift, shift from 0 to 127.
Wide WideShiftRight(Wide w, int shift) {
    if (shift == 0) return w;
    if (shift >= 64) return Wide{0, w.high >> (shift - 64)};
    return Wide{w.high >> shift, (w.low >> shift) | (w.high << (64 - shift))};
}

// Decimal digits of w, no leading zeros (zero gives none): cut into base-1e9
// limbs by long division on 32-bit pieces.
int WideDigits(Wide w, char* out) {
    uint32_t pieces[4] = {static_cast<uint32_t>(w.high >> 32), static_cast<uint32_t>(w.high),
                          static_cast<uint32_t>(w.low >> 32), static_cast<uint32_t>(w.low)};
    BigNumber n = {{0}, 0};
    while (pieces[0] | pieces[1] | pieces[2] | pieces[3]) {
        uint64_t remainder = 0;
        for (uint32_t& piece : pieces) {
            uint64_t current = (remainder << 32) | piece;
            piece = static_cast<uint32_t>(current / kLimbBase);
            remainder = current % kLimbBase;
        }
        n.limbs[n.count++] = static_cast<uint32_t>(remainder);
    }
    return BigDigits(n, out);
}

// Digits of round(magnitude * 10^decimals), halves away from zero, without
// leading zeros. magnitude is finite and not negative.
int RoundedDigits(double magnitude, int decimals, char* out) {
    if (magnitude == 0) return 0;
    int exponent;
    double fraction = frexp(magnitude, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(ldexp(fraction, 53));
    int e = exponent - 53;
    if (e >= 0) {
        BigNumber n = {{static_cast<uint32_t>(mantissa % kLimbBase),
                        static_cast<uint32_t>(mantissa / kLimbBase % kLimbBase),
                        static_cast<uint32_t>(mantissa / kLimbBase / kLimbBase)},
                       3};
        for (; e >= 29; e -= 29) BigMultiply(&n, 1u << 29);
        BigMultiply(&n, 1u << e);
        BigMultiply(&n, PowerOfTen(decimals));
        return BigDigits(n, out);
    }
    int shift = -e;
    if (shift >= 84) return 0; // below 2^83 / 2^84: rounds to zero
    Wide scaled = WideMultiply(mantissa, PowerOfTen(decimals));
    Wide whole = WideShiftRight(scaled, shift);
    if (WideShiftRight(scaled, shift - 1).low & 1) {
        whole.low++;
        if (whole.low == 0) whole.high++;
    }
    return WideDigits(whole, out);
}

// The rounded value as text without padding: '-', integer digits (at least
// one), '.', the fraction digits. Returns its length.
int FixedText(double value, int decimals, char* out) {
    char digits[kDigitsMax];
    int count = RoundedDigits(fabs(value), decimals, digits);
    if (count <= decimals) {
        // At least one integer digit: 0.05 with 2 decimals has the digits 005.
        int zeros = decimals + 1 - count;
        memmove(digits + zeros, digits, static_cast<size_t>(count));
        memset(digits, '0', static_cast<size_t>(zeros));
        count = decimals + 1;
    }
    int length = 0;
    if (value < 0) out[length++] = '-';
    int integerDigits = count - decimals;
    memcpy(out + length, digits, static_cast<size_t>(integerDigits));
    length += integerDigits;
    if (decimals > 0) {
        out[length++] = '.';
        memcpy(out + length, digits + integerDigits, static_cast<size_t>(decimals));
        length += decimals;
    }
    out[length] = 0;
    return length;
}

char amountText[64];

} // namespace

double ParseAmount(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    double sign = 1;
    for (; *p == ' ' || *p == '('; p++) {
        if (*p == '(') sign = -1;
    }
    if (*p == '+' || *p == '-') sign = *p++ == '+' ? 1 : -1;
    while (*p == ' ') p++;
    double number = 0;
    double scale = 1;
    for (; (*p >= '0' && *p <= '9') || *p == ','; p++) {
        if (*p != ',') number = (number * 10 + *p) - 48;
    }
    if (*p == '.') {
        for (p++; *p >= '0' && *p <= '9'; p++) {
            number = (number * 10 + *p) - 48;
            scale *= 10;
        }
    }
    if (p[0] == 'C' && p[1] == 'R' && p[2] == 0) sign = -1;
    return (sign / scale) * number;
}

char* FormatFixed(double value, int decimals, int width, char* dst) {
    if (width < 0) width = 0;
    char text[kDigitsMax + 16];
    int length = std::isfinite(value) ? FixedText(value, ClampDecimals(decimals), text) : width + 1;
    if (length > width) {
        memset(dst, '*', static_cast<size_t>(width));
        dst[width] = 0;
        return dst;
    }
    memset(dst, ' ', static_cast<size_t>(width - length));
    memcpy(dst + width - length, text, static_cast<size_t>(length) + 1);
    return dst;
}

void RoundDecimals(double& value, int decimals) {
    if (!std::isfinite(value)) return;
    char text[kDigitsMax + 16];
    FixedText(value, ClampDecimals(decimals), text);
    value = ParseAmount(text);
}

const char* FormatAmount(double value, int width, int decimals) {
    width = width < 0 ? 0 : width > 27 ? 27 : width;
    RoundDecimals(value, decimals);
    return FormatFixed(value, decimals, width, amountText);
}

const char* FormatAmountText(const char* text, int width, int decimals) {
    return FormatAmount(ParseAmount(text), width, decimals);
}
