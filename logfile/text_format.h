// Small formatters for fixed-layout text lines.
//
// A TextCursor appends to a character buffer that the caller has sized for
// the longest possible line. Each call does what one printf conversion does
// ("%-14s", "%9ld", "%2.2d", ...) without parsing a format at run time.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace logfile {

class TextCursor {
  public:
    explicit TextCursor(char* p) : p_(p) {}

    char* pos() const { return p_; }

    void put(char c) { *p_++ = c; }
    void put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void fill(std::size_t n, char c = ' ') {
        std::memset(p_, c, n);
        p_ += n;
    }

    // "%-Ns": left-aligned, blank-filled to at least width.
    void left(std::string_view s, std::size_t width) {
        put(s);
        if (s.size() < width) fill(width - s.size());
    }
    // "%Ns": right-aligned, blank-filled to at least width.
    void right(std::string_view s, std::size_t width) {
        if (s.size() < width) fill(width - s.size());
        put(s);
    }
    // "%-N.Ns": left-aligned in exactly width characters, cut if longer.
    void left_exact(std::string_view s, std::size_t width) { left(s.substr(0, width), width); }

    // "%d" with a minimum width: right-aligned ("%Nd") or left-aligned ("%-Nd").
    void int_right(std::int64_t v, std::size_t width) { right(digits(v), width); }
    void int_left(std::int64_t v, std::size_t width) { left(digits(v), width); }
    // "%u" and "%d".
    void integer(std::int64_t v) { put(digits(v)); }

    // "%2.2d": at least two digits, a leading zero where needed, a '-' before
    // a negative value.
    void two_digits(int v) {
        if (v >= 0 && v < 10) {
            put('0');
            put(static_cast<char>('0' + v));
        } else if (v < 0 && v > -10) {
            put('-');
            put('0');
            put(static_cast<char>('0' - v));
        } else {
            integer(v);
        }
    }

  private:
    std::string_view digits(std::int64_t v) {
        auto [end, ec] = std::to_chars(scratch_, scratch_ + sizeof scratch_, v);
        (void)ec;  // the scratch buffer holds any 64-bit value
        return {scratch_, static_cast<std::size_t>(end - scratch_)};
    }

    char* p_;
    char scratch_[24];
};

}  // namespace logfile
