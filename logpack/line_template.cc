#include "logpack/line_template.h"

#include <bit>
#include <cstddef>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "logfile/coding.h"
#include "logfile/listing.h"
#include "logpack/fast_pack.h"
#include "logpack/pack_line.h"

namespace logpack {

namespace {

using logfile::bytes::first_zero;
using logfile::bytes::load32;
using logfile::bytes::load64;
using logfile::bytes::low_bytes;
using logfile::bytes::store32;
using logfile::bytes::store64;

// The template, for a date of eight characters and a running number of
// four (the columns are counted from 0; "\n" ends the line):
//
//   02/23/85 0000    1  80 AB3YEH         28  BC   ______     35424      2810 0 0
//   0         1         2         3         4         5         6         7
//   0123456789012345678901234567890123456789012345678901234567890123456789012345678
//
// A date of nine characters moves everything after it one column on; a
// running number of 4 + k characters moves everything after it k columns
// on. The shift of the columns after the running number is the sum.
constexpr std::size_t kDateWidth = 8;
constexpr std::size_t kTimeAt = 9;
constexpr std::size_t kRunningEnd = 18;  // one past its last character
constexpr std::size_t kBandAt = 19;      // the band text's three columns
constexpr std::size_t kCallAt = 23;
constexpr std::size_t kNumberAt = 38;
constexpr std::size_t kShortTextAt = 42;
constexpr std::size_t kPlaceholderAt = 47;
constexpr std::size_t kFirstLongAt = 54;  // nine columns each
constexpr std::size_t kSecondLongAt = 64;
constexpr std::size_t kFirstFlagAt = 74;
constexpr std::size_t kSecondFlagAt = 76;
// The shortest line of the template: its last flag without a line feed.
constexpr std::size_t kShortest = kSecondFlagAt + 1;
// The longest line whose characters the masks below cover.
constexpr std::size_t kLongest = 96;

constexpr std::uint64_t places(std::initializer_list<std::size_t> at, std::size_t origin = 0) {
    std::uint64_t m = 0;
    for (std::size_t i : at)
        m |= std::uint64_t{1} << (i - origin);
    return m;
}
constexpr std::uint64_t span(std::size_t from, std::size_t to, std::size_t origin = 0) {
    return (std::uint64_t{1} << (to - origin)) - (std::uint64_t{1} << (from - origin));
}

// The line is looked at as two words of a bit a character: the head, from
// column 0, holds the date, the time and the running number; the tail,
// the 64 columns from kTailAt on moved by the shift, holds the rest of a
// line of the template, with room for two characters more.
constexpr std::size_t kTailAt = 16;
constexpr std::size_t kTailLongest = kTailAt + 64;

// Where the tokens start that start at a fixed place, and where those end
// (the blank after them) that end at one: in the head, for a date of eight
// (a date of nine moves those after it one on), and in the tail.
constexpr std::uint64_t kTimeStart = places({kTimeAt});
constexpr std::uint64_t kHeadEnds = places({kDateWidth, kTimeAt + 4});
constexpr std::uint64_t kTailStarts = places(
    {kCallAt, kNumberAt, kShortTextAt, kPlaceholderAt, kFirstFlagAt, kSecondFlagAt}, kTailAt);
constexpr std::uint64_t kTailEnds =
    places({kBandAt + 3, kPlaceholderAt + 6, kFirstLongAt + 9, kSecondLongAt + 9, kFirstFlagAt + 1},
           kTailAt);
// A dated line of the template has twelve columns: the eight whose starts
// are fixed, and four in stretches of their own that the places above
// bound (and the running number's end), each of which holds a token at
// least. So the line is of the template when those four are all the
// other tokens it has: one in the head, three in the tail.
// The characters that are digits, or blanks where a number's width leaves
// them: the date's but for its slashes (a ninth is added for a date of
// nine), the time's, the number's and the longs'.
constexpr std::uint64_t kDateDigits = places({0, 1, 3, 4, 6, 7});
constexpr std::uint64_t kTimeDigits = span(kTimeAt, kTimeAt + 4);
constexpr std::uint64_t kTailDigits = span(kNumberAt, kNumberAt + 3, kTailAt) |
                                      span(kFirstLongAt, kFirstLongAt + 9, kTailAt) |
                                      span(kSecondLongAt, kSecondLongAt + 9, kTailAt);

// The blanks and the digits of 16 characters, a bit for each.
struct Classes16 {
    std::uint32_t blank;
    std::uint32_t digit;
};

inline Classes16 classes16(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    // c - '0' is at most 9, unsigned, for a digit alone.
    const __m128i over = _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_set1_epi8(9));
    const __m128i digit = _mm_cmpeq_epi8(over, _mm_setzero_si128());
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(blank)),
            static_cast<std::uint32_t>(_mm_movemask_epi8(digit))};
#else
    Classes16 c{0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        c.blank |= std::uint32_t{p[i] == ' '} << i;
        c.digit |= std::uint32_t{p[i] >= '0' && p[i] <= '9'} << i;
    }
    return c;
#endif
}

#if defined(__SIZEOF_INT128__)

// Bit i for character i of a line of n characters (64 < n <= kLongest):
// those that are not blanks and those that are digits, none from n on.
__extension__ typedef unsigned __int128 Mask;

struct Classes {
    Mask nonblank;
    Mask digit;
};

inline Classes classes_of(const char* p, std::size_t n) {
    std::uint64_t blank = 0, digit = 0;
    for (unsigned i = 0; i < 64; i += 16) {
        const Classes16 c = classes16(p + i);
        blank |= std::uint64_t{c.blank} << i;
        // Characters 16 to 31 (the running number, the band, the call's
        // start) hold no column of digits at any shift: theirs are left out.
        if (i != 16) digit |= std::uint64_t{c.digit} << i;
    }
    // The last 32 characters, moved down to those from 64 on.
    const Classes16 a = classes16(p + n - 32), b = classes16(p + n - 16);
    const auto drop = static_cast<unsigned>(kLongest - n);
    const std::uint64_t tail_blank = (a.blank | std::uint64_t{b.blank} << 16) >> drop;
    const std::uint64_t tail_digit = (a.digit | std::uint64_t{b.digit} << 16) >> drop;
    const std::uint64_t tail_used = 0xFFFFFFFFu >> drop;
    return {Mask{~blank} | Mask{tail_used & ~tail_blank} << 64,
            Mask{digit} | Mask{tail_digit} << 64};
}

#endif  // __SIZEOF_INT128__

// Whether a word has at most n bits set.
inline bool at_most(std::uint64_t w, int n) {
    for (int i = 0; i < n; ++i)
        w &= w - 1;
    return w == 0;
}

// The length of the token that starts at bit at of a word.
inline std::size_t token_size(std::uint64_t nonblank, std::size_t at) {
    return static_cast<std::size_t>(std::countr_one(nonblank >> at));
}

inline unsigned digit(const char* p, std::size_t i) {
    return static_cast<unsigned>(p[i] - '0');
}

// The first n characters (at most 13) of the 16 at p, up to a zero byte,
// as the call's field: zeros after them.
inline void put_call(const char* p, std::size_t n, std::array<char, logfile::kCallSize>& field) {
    static_assert(logfile::kCallSize == 14);
    std::uint64_t head = load64(p), tail = load64(p + 8);
    const std::size_t zero = first_zero(head) < 8 ? first_zero(head) : 8 + first_zero(tail);
    if (zero < n) n = zero;
    head &= low_bytes(static_cast<unsigned>(n < 8 ? n : 8));
    tail &= low_bytes(static_cast<unsigned>(n > 8 ? n - 8 : 0));
    // Bytes 0 to 7, then 6 to 13.
    store64(field.data(), head);
    store64(field.data() + 6, head >> 48 | tail << 16);
}

// The short text's field: at most 4 characters of the 8 at p, up to a zero
// byte, zeros after them; two blanks in their place when they begin with
// neither a letter nor a digit.
inline void put_short_text(const char* p, std::size_t n,
                           std::array<char, logfile::kShortTextSize>& field) {
    static_assert(logfile::kShortTextSize == 5);
    std::uint64_t w = load64(p);
    const std::size_t zero = first_zero(w);
    if (zero < n) n = zero;
    w &= low_bytes(static_cast<unsigned>(n));
    store32(field.data(), static_cast<std::uint32_t>(w));
    field[4] = 0;
    if (!logfile::is_letter_or_digit(field[0])) field = {' ', ' ', 0, 0, 0};
}

// The value of eight digits, the first in the lowest byte.
inline std::uint32_t eight_digits(std::uint64_t w) {
    // Each pair as a value in its even byte, then the four pairs at once.
    w -= 0x3030303030303030ULL;
    w = w * 10 + (w >> 8);
    constexpr std::uint64_t kPairs = 0x000000FF000000FFULL;
    return static_cast<std::uint32_t>(
        ((w & kPairs) * (100 + (1000000ULL << 32)) + (w >> 16 & kPairs) * (1 + (10000ULL << 32))) >>
        32);
}

// The number of the n digits (1 to 3) at p, blanks after them.
inline std::int32_t left_number(const char* p, std::size_t n) {
    // The digits moved to the top of a word, behind '0's.
    const std::uint64_t w = load64(p) << (8 * (8 - n)) | 0x3030303030303030ULL >> (8 * n);
    return static_cast<std::int32_t>(eight_digits(w));
}

// The number in the nine columns at p: digits, blanks before them.
inline std::int32_t right_number(const char* p) {
    // A blank (0x20) with 0x10 added is '0', and a digit stays itself.
    constexpr std::uint64_t kBlankToZero = 0x1010101010101010ULL;
    const std::uint32_t high = static_cast<unsigned char>(p[0] | 0x10) - 0x30u;
    return static_cast<std::int32_t>(high * 100000000u +
                                     eight_digits(load64(p + 1) | kBlankToZero));
}

#if defined(__SIZEOF_INT128__)

// Where a line of the template has its columns: the date's width (8 + wide)
// and the shift of the columns after the running number, and the tail's
// characters that are not blanks.
struct Layout {
    std::size_t wide;
    std::size_t shift;
    std::uint64_t tail;
};

// Whether the line is of the template, and where.
[[gnu::always_inline]] inline bool match_template(std::string_view line, Layout& layout) {
    const std::size_t n = line.size();
    if (n < kShortest || n > kLongest) return false;
    const char* const p = line.data();
    const Classes classes = classes_of(p, n);
    // The date's width, 8 or 9, then the shift: the running number ends at
    // the first blank from its column on.
    const auto head = static_cast<std::uint64_t>(classes.nonblank);
    const std::size_t wide = head >> kDateWidth & 1;
    const std::size_t running_end =
        kRunningEnd + wide +
        static_cast<std::size_t>(std::countr_zero(~head >> (kRunningEnd + wide)));
    const std::size_t shift = running_end - kRunningEnd;
    if (n < kShortest + shift || n > kTailLongest + shift) return false;
    const auto tail = static_cast<std::uint64_t>(classes.nonblank >> (kTailAt + shift));
    const auto head_digit = static_cast<std::uint64_t>(classes.digit);
    const auto tail_digit = static_cast<std::uint64_t>(classes.digit >> (kTailAt + shift));

    // The starts of the tokens before the running number's end, and after.
    const std::uint64_t head_starts = head & ~(head << 1) & span(0, running_end);
    const std::uint64_t tail_starts =
        tail & ~(tail << 1) & ~span(kTailAt, kRunningEnd + 1, kTailAt);
    const std::uint64_t head_fixed_starts = 1 | kTimeStart << wide;
    const std::uint64_t head_ends = kHeadEnds << wide | std::uint64_t{1} << running_end;
    const std::uint64_t head_digits =
        kDateDigits | std::uint64_t{wide} << kDateWidth | kTimeDigits << wide;
    if ((head_starts & head_fixed_starts) != head_fixed_starts ||
        (~head & head << 1 & head_ends) != head_ends ||
        (tail_starts & kTailStarts) != kTailStarts ||
        (~tail & tail << 1 & kTailEnds) != kTailEnds || (head & ~head_digit & head_digits) != 0 ||
        (tail & ~tail_digit & kTailDigits) != 0 || !at_most(head_starts & ~head_fixed_starts, 1) ||
        !at_most(tail_starts & ~kTailStarts, 3) || p[2] != '/' || p[5] != '/')
        return false;
    layout = {wide, shift, tail};
    return true;
}

#endif  // __SIZEOF_INT128__

}  // namespace

bool LinePacker::pack(std::string_view line, Clock& clock, logfile::QsoRecord& record) {
    return pack_template(line, clock, record) || pack_line_fast(line, clock, calendar_, record);
}

void LinePacker::read_hour(const char* p, std::size_t time_at, std::uint64_t date_text,
                           std::uint32_t after_date) {
    const char ninth = p[kDateWidth];
    hour_.date_text = date_text;
    hour_.after_date = after_date;
    // MM/DD/YY or MM/DD/YYY, all digits but the slashes.
    unsigned years = 10 * digit(p, 6) + digit(p, 7);
    if (ninth != ' ') years = 10 * years + digit(p, 8);
    hour_.date.month = static_cast<std::uint8_t>(10 * digit(p, 0) + digit(p, 1));
    hour_.date.day = static_cast<std::uint8_t>(10 * digit(p, 3) + digit(p, 4));
    hour_.date.year = static_cast<std::uint16_t>(1900 + years);
    hour_.hour = static_cast<std::uint8_t>(10 * digit(p, time_at) + digit(p, time_at + 1));
    const logfile::ClockTime start{hour_.hour, 0, 0, 0};
    hour_.accepted = Clock::valid_date(hour_.date) && Clock::valid_time(start);
    if (hour_.accepted)
        hour_.start =
            static_cast<std::uint32_t>(logfile::time_from_calendar(hour_.date, start, calendar_));
}

bool LinePacker::of_template(std::string_view line) {
#if defined(__SIZEOF_INT128__)
    Layout layout;
    return match_template(line, layout);
#else
    (void)line;
    return false;
#endif
}

bool LinePacker::pack_template(std::string_view line, Clock& clock, logfile::QsoRecord& record) {
#if defined(__SIZEOF_INT128__)
    Layout layout;
    if (!match_template(line, layout)) return false;
    const char* const p = line.data();
    const std::size_t wide = layout.wide, shift = layout.shift;
    const std::uint64_t tail = layout.tail;

    // The line is of the template: its fields are where it puts them.
    const std::size_t time_at = kTimeAt + wide;
    // The cache's key: the date's eight characters, then the four after
    // them up to the hour's end (three after a date of eight).
    const std::uint64_t date_text = load64(p);
    const std::uint32_t after_date = load32(p + kDateWidth) & (wide ? 0xFFFFFFFFu : 0x00FFFFFFu);
    if (date_text != hour_.date_text || after_date != hour_.after_date)
        read_hour(p, time_at, date_text, after_date);
    const Hour& hour = hour_;
    unsigned minutes = 10 * digit(p, time_at + 2) + digit(p, time_at + 3);
    if (minutes >= 60) minutes -= 60;
    const auto minute = static_cast<std::uint8_t>(minutes);
    const logfile::ClockTime time{hour.hour, minute, 30, 0};
    if (hour.accepted) {
        clock.set_accepted(hour.date, time);
        record.qso_time = static_cast<std::int32_t>(hour.start + 60u * minute + 30u);
    } else {
        record.qso_time = clock_value(hour.date, time, clock, calendar_);
    }

    const char* const q = p + shift;  // the tail's columns are q[c] for column c of the template
    const auto band_lead =
        static_cast<std::size_t>(std::countr_zero(tail >> (kBandAt - kTailAt) & 7));
    record.band_code = logfile::band_code_from_text({q + kBandAt + band_lead, 3 - band_lead});
    const std::size_t call_size = token_size(tail, kCallAt - kTailAt);
    put_call(q + kCallAt, call_size < 13 ? call_size : 13, record.call);
    record.number = static_cast<std::int16_t>(
        left_number(q + kNumberAt, token_size(tail, kNumberAt - kTailAt)));
    put_short_text(q + kShortTextAt, token_size(tail, kShortTextAt - kTailAt), record.short_text);
    record.first_long = right_number(q + kFirstLongAt);
    record.second_long = right_number(q + kSecondLongAt);
    record.flags = 0;
    if (q[kFirstFlagAt] == '1') record.flags |= logfile::kFirstFlagBit;
    if (q[kSecondFlagAt] == '1') record.flags |= logfile::kSecondFlagBit;
    record.trailer = -1;
    return true;
#else
    (void)line;
    (void)clock;
    (void)record;
    return false;
#endif
}

}  // namespace logpack
