// Decimal digits a machine word at a time.
//
// The listing's numbers have up to eight digits nearly always. These
// functions turn such a number into its digits, or its digits back into the
// number, with a few multiplications on one 64-bit word instead of a
// division or a multiplication per digit. Both lay the text out as it lies
// in memory on a little-endian host: the first character in the lowest
// byte. std::to_chars and std::from_chars give the same results, one digit
// at a time; the tests hold the two side by side.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace logfile {

// Whether the word functions below may be used on this host.
inline constexpr bool kDigitWords = std::endian::native == std::endian::little;

inline constexpr std::uint32_t kDigitWordLimit = 100000000;  // the first value of nine digits

struct DigitWord {
    std::uint64_t text;  // the digits in the first bytes, blanks after them
    std::size_t size;    // how many digits (1 for 0)
};

// The decimal text of m < kDigitWordLimit, without leading zeros.
inline DigitWord digit_word(std::uint32_t m) {
    // The two halves of four digits each, the first in the low 32 bits;
    // then each half as two pairs in 16-bit lanes; then each pair as two
    // digits in bytes. x * 10486 >> 20 is x / 100 for x < 10000, and
    // x * 103 >> 10 is x / 10 for x < 100.
    const std::uint64_t halves = m / 10000 | std::uint64_t{m % 10000} << 32;
    const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
    const std::uint64_t digits = tens | (pairs - tens * 10) << 8;
    // Drop the leading zeros (all but the last one of 0).
    const int zeros = digits == 0 ? 7 : std::countr_zero(digits) / 8;
    const std::uint64_t used = ~std::uint64_t{0} >> (8 * zeros);
    return {
        (digits >> (8 * zeros)) + (0x3030303030303030ULL & used) + (0x2020202020202020ULL & ~used),
        static_cast<std::size_t>(8 - zeros)};
}

// The value of the decimal digits in the first size bytes of text
// (1 <= size <= 8), or -1 when one of them is not a digit.
inline std::int64_t word_value(std::uint64_t text, std::size_t size) {
    // The digits moved to the top of the word, behind '0's.
    std::uint64_t t = text << (8 * (8 - size));
    if (size < 8) t |= 0x3030303030303030ULL >> (8 * size);
    // Each byte '0'..'9': its high half 3, and still 3 with 6 added.
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL, kZeros = 0x3030303030303030ULL;
    if ((t & kHigh) != kZeros || ((t + 0x0606060606060606ULL) & kHigh) != kZeros) return -1;
    t -= kZeros;
    // Pairs of digits in the even bytes, then the four pairs as one value.
    t = t * 10 + (t >> 8);
    constexpr std::uint64_t kPairs = 0x000000FF000000FFULL;
    t = ((t & kPairs) * (100 + (1000000ULL << 32)) + (t >> 16 & kPairs) * (1 + (10000ULL << 32))) >>
        32;
    return static_cast<std::int64_t>(t);
}

}  // namespace logfile
