// The tokens of a listing line and the numbers in them.
//
// Both work on the line in place: a token is a view into the line, and a
// number is read straight from its characters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace logfile {

// The longest line that split_tokens looks at in full: two 64-bit blank
// masks. Every line a reader hands it is shorter (logpack's pieces hold 99
// characters at most).
inline constexpr std::size_t kMaxTokenLine = 128;

namespace detail {

inline std::uint64_t blank_bits16(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint64_t{p[i] == ' '} << i;
    return bits;
#endif
}

// Bit i set where line[from + i] is a blank, for i below 64; the places from
// n on count as blanks. Only the n characters of the line are read.
inline std::uint64_t blank_bits(const char* line, std::size_t n, std::size_t from) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64; i += 16) {
        const std::size_t at = from + i;
        std::uint64_t m;
        if (at + 16 <= n) {
            m = blank_bits16(line + at);
        } else if (at >= n) {
            m = 0xFFFF;
        } else if (n >= 16) {
            // The last 16 characters, shifted down to the r that remain.
            const std::size_t r = n - at;
            m = (blank_bits16(line + n - 16) >> (16 - r)) | (0xFFFFu << r & 0xFFFFu);
        } else {
            char tail[16];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, line + at, n - at);
            m = blank_bits16(tail);
        }
        bits |= m << i;
    }
    return bits;
}

// Writes the places of the set bits of the two words, lowest first, to
// places[k], places[k + 1], ... up to places[max - 1]; returns the new k.
inline std::size_t bit_places(std::uint64_t lo, std::uint64_t hi, std::size_t* places,
                              std::size_t max) {
    std::size_t k = 0;
    for (; lo != 0 && k < max; lo &= lo - 1)
        places[k++] = static_cast<std::size_t>(std::countr_zero(lo));
    for (; hi != 0 && k < max; hi &= hi - 1)
        places[k++] = 64 + static_cast<std::size_t>(std::countr_zero(hi));
    return k;
}

}  // namespace detail

// The places where the first Max tokens of a line (see split_tokens) start
// and end (one past their last character); returns how many there are.
template <std::size_t Max>
std::size_t token_places(std::string_view line, std::size_t (&starts)[Max],
                         std::size_t (&ends)[Max]) {
    const std::size_t n = line.size() < kMaxTokenLine ? line.size() : kMaxTokenLine;
    const std::uint64_t lo = ~detail::blank_bits(line.data(), n, 0);
    const std::uint64_t hi = n > 64 ? ~detail::blank_bits(line.data(), n, 64) : 0;
    // Bit i of after_*: character i - 1 is not a blank.
    const std::uint64_t after_lo = lo << 1;
    const std::uint64_t after_hi = (hi << 1) | (lo >> 63);
    const std::size_t count = detail::bit_places(lo & ~after_lo, hi & ~after_hi, starts, Max);
    const std::size_t closed = detail::bit_places(~lo & after_lo, ~hi & after_hi, ends, Max);
    // Only a token that runs to the last place has no blank after it.
    for (std::size_t i = closed; i < count; ++i)
        ends[i] = kMaxTokenLine;
    return count;
}

// Splits a line at blanks into at most Max tokens and returns how many it
// found. Only the blank separates, a run of blanks is one separator and
// blanks before the first token are skipped; a tab or the line feed is part
// of the token it stands in, so the last token of a line ends with the line
// feed. The tokens are views into the line.
//
// The blanks of the whole line are found at once, as bit masks, so no
// character is looked at one by one; characters past kMaxTokenLine are not
// looked at.
template <std::size_t Max>
std::size_t split_tokens(std::string_view line, std::string_view (&tokens)[Max]) {
    std::size_t starts[Max];
    std::size_t ends[Max];
    const std::size_t count = token_places(line, starts, ends);
    for (std::size_t i = 0; i < count; ++i)
        tokens[i] = {line.data() + starts[i], ends[i] - starts[i]};
    return count;
}

// A number as C's atol reads it with a 32-bit long: white space (blank, tab,
// line feed, vertical tab, form feed, carriage return) skipped, an optional
// sign, then decimal digits up to the first other character. No digits give
// 0; the value wraps modulo 2^32 instead of overflowing.
inline std::int32_t read_number(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    std::uint32_t value = 0;
    while (p < end && *p >= '0' && *p <= '9')
        value = value * 10u + static_cast<std::uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// The number that starts at index pos of text; 0 when pos is past its end.
inline std::int32_t read_number_at(std::string_view text, std::size_t pos) {
    return pos < text.size() ? read_number(text.substr(pos)) : 0;
}

}  // namespace logfile
