// The columns of a listing line and the numbers in them.
//
// Both work on the line in place: a token is a view into the line, and a
// number is read straight from its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace logpack {

// Splits a line at blanks. Only the blank separates, a run of blanks is one
// separator and blanks before the first token are skipped; a tab or the line
// feed is part of the token it stands in, so the last token of a line ends
// with the line feed.
class Tokens {
  public:
    explicit Tokens(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

    // The next token; false, with token empty, when the line has no more.
    bool next(std::string_view& token) {
        while (p_ < end_ && *p_ == ' ')
            ++p_;
        const char* start = p_;
        while (p_ < end_ && *p_ != ' ')
            ++p_;
        token = {start, static_cast<std::size_t>(p_ - start)};
        return p_ != start;
    }

  private:
    const char* p_;
    const char* end_;
};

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

}  // namespace logpack
