// Key comparison by 8-byte words: the order memcmp gives, stopping at the
// first word that differs and telling how many leading bytes are equal.
// Sorted codes share long prefixes; most comparisons then cost a word or two
// instead of a library call. Inline: it runs for every probe of a search and
// every add of a sorted load.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define KEY_INLINE inline __attribute__((always_inline))
#else
#define KEY_INLINE inline
#endif

// 8 bytes as a big-endian number: comparing two of these orders them as
// memcmp does. One load and a byte swap where the compiler offers it.
KEY_INLINE std::uint64_t BigEndian64(const unsigned char* p) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
#else
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
#endif
}

// The leading zero bytes of a nonzero number.
KEY_INLINE int LeadingZeroBytes(std::uint64_t x) {
    return std::countl_zero(x) / 8;
}

// The leading zero bytes of a nonzero 32-bit number.
KEY_INLINE int LeadingZeroBytes32(std::uint32_t x) {
    return std::countl_zero(x) / 8;
}

// Compares a with b over length bytes as memcmp does, knowing the first
// `from` bytes equal. *same receives the length of their common prefix.
KEY_INLINE int KeyCompare(const unsigned char* a, const unsigned char* b, int from, int length,
                          int* same) {
    if (length >= 8) {
        for (int i = from; i < length;) {
            int at = std::min(i, length - 8); // the last word overlaps bytes known equal
            std::uint64_t x = BigEndian64(a + at), y = BigEndian64(b + at);
            if (x != y) {
                *same = at + LeadingZeroBytes(x ^ y);
                return x < y ? -1 : 1;
            }
            i = at + 8;
        }
    } else {
        for (int i = from; i < length; ++i) {
            if (a[i] != b[i]) {
                *same = i;
                return a[i] < b[i] ? -1 : 1;
            }
        }
    }
    *same = length;
    return 0;
}

// -> true when a is above b over length bytes in memcmp order.
KEY_INLINE bool KeyAbove(const unsigned char* a, const unsigned char* b, int length) {
    if (length < 8) {
        int same = 0;
        return KeyCompare(a, b, 0, length, &same) > 0;
    }
    for (int at = 0;;) {
        std::uint64_t x = BigEndian64(a + at), y = BigEndian64(b + at);
        if (x != y) return x > y;
        if (at == length - 8) return false;
        at = std::min(at + 8, length - 8); // the last word overlaps bytes compared
    }
}

// -> true when a is above b over length bytes in memcmp order and the two
// share at least their first `skip` bytes: KeyAbove, with the length of the
// common prefix worked out only from the word where they differ.
KEY_INLINE bool KeyAboveSharing(const unsigned char* a, const unsigned char* b, int length,
                                int skip) {
    if (length < 8) {
        int same = 0;
        return KeyCompare(a, b, 0, length, &same) > 0 && same >= skip;
    }
    for (int at = 0;;) {
        std::uint64_t x = BigEndian64(a + at), y = BigEndian64(b + at);
        if (x != y) return x > y && at + LeadingZeroBytes(x ^ y) >= skip;
        if (at == length - 8) return false;
        at = std::min(at + 8, length - 8); // the last word overlaps bytes compared
    }
}
