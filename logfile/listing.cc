#include "logfile/listing.h"

#include <cstring>

#include "logfile/bands.h"
#include "logfile/coding.h"
#include "logfile/digits.h"
#include "logfile/listing_tokens.h"
#include "logfile/text_format.h"

namespace logfile {

namespace {

// The formatter writes each column with fixed-size copies: a column's text
// is copied whole with blanks after it, and the next column overwrites what
// lies past its width. Every copy stays inside the kMaxListingLine bytes.
constexpr char kBlanks[17] = "                ";

// The band text of the band table right-aligned in its columns, and the
// blank after it, for each band code and (last) for a code outside them.
constexpr std::size_t kBandColumn = kBandTextWidth + 1;
struct BandColumns {
    char text[kBandCount + 2][kBandColumn];
};
constexpr BandColumns kBandColumns = [] {
    BandColumns columns{};
    for (int code = 0; code <= kBandCount + 1; ++code) {
        const std::string_view name = band_name(code);
        const std::size_t lead = kBandTextWidth - name.size();
        char* column = columns.text[code];
        for (std::size_t i = 0; i < kBandTextWidth; ++i)
            column[i] = i < lead ? ' ' : name[i - lead];
        column[kBandTextWidth] = ' ';
    }
    return columns;
}();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of characters of v in decimal, its '-' included.
std::size_t decimal_size(std::int64_t v) {
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::size_t n = v < 0 ? 2 : 1;
    for (; m >= 10000; m /= 10000)
        n += 4;
    if (m >= 1000) return n + 3;
    if (m >= 100) return n + 2;
    if (m >= 10) return n + 1;
    return n;
}

// Writes the digits of m so that they end just before end; returns their start.
template <typename Unsigned>
char* digits_before(char* q, Unsigned m) {
    while (m >= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs + m % 100 * 2, 2);
        m /= 100;
    }
    if (m >= 10) {
        q -= 2;
        std::memcpy(q, kDigitPairs + m * 2, 2);
    } else {
        *--q = static_cast<char>('0' + m);
    }
    return q;
}

// Writes v in decimal so that it ends just before end.
void decimal_before(char* end, std::int64_t v) {
    const std::uint64_t m =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // Most values fit 32 bits, whose arithmetic is the cheaper.
    char* q =
        m <= UINT32_MAX ? digits_before(end, static_cast<std::uint32_t>(m)) : digits_before(end, m);
    if (v < 0) q[-1] = '-';
}

// Whether v is a value the digit word takes.
bool fits_digit_word(std::int64_t v) {
    return kDigitWords && v >= 0 && v < kDigitWordLimit;
}

// "%Nd" followed by a blank (width at most 16).
[[gnu::always_inline]] inline char* right_number(char* p, std::int64_t v, std::size_t width) {
    std::memcpy(p, kBlanks, 16);
    if (fits_digit_word(v)) {
        const DigitWord digits = digit_word(static_cast<std::uint32_t>(v));
        const std::size_t size = digits.size < width ? width : digits.size;
        std::memcpy(p + size - digits.size, &digits.text, 8);
        p[size] = ' ';
        return p + size + 1;
    }
    const std::size_t n = decimal_size(v);
    const std::size_t size = n < width ? width : n;
    decimal_before(p + size, v);
    p[size] = ' ';
    return p + size + 1;
}

// "%-Nd" followed by a blank (width at most 16).
[[gnu::always_inline]] inline char* left_number(char* p, std::int64_t v, std::size_t width) {
    std::memcpy(p, kBlanks, 16);
    if (fits_digit_word(v)) {
        // The digits with blanks after them.
        const DigitWord digits = digit_word(static_cast<std::uint32_t>(v));
        std::memcpy(p, &digits.text, 8);
        const std::size_t size = digits.size < width ? width : digits.size;
        p[size] = ' ';
        return p + size + 1;
    }
    const std::size_t n = decimal_size(v);
    decimal_before(p + n, v);
    const std::size_t size = n < width ? width : n;
    p[size] = ' ';
    return p + size + 1;
}

// The length of the text in a record's field: up to its first zero byte,
// or the whole field. Looks at eight bytes at a time.
std::size_t text_length(const std::array<char, kCallSize>& field) {
    using namespace bytes;
    const std::size_t n = first_zero(load64(field.data()));
    if (n < 8) return n;
    const std::size_t m = first_zero(load64(field.data() + kCallSize - 8));
    return m < 8 ? kCallSize - 8 + m : kCallSize;
}

std::size_t text_length(const std::array<char, kShortTextSize>& field) {
    using namespace bytes;
    // The field in the low bytes, and no zero byte above it.
    const std::uint64_t text =
        load_bytes(field.data(), kShortTextSize) | ~low_bytes(kShortTextSize);
    const std::size_t n = first_zero(text);
    return n < kShortTextSize ? n : kShortTextSize;
}

// "%-Ns" of a text field of a record, followed by a blank. The field's
// size is at most the width + 1 and its text is at most the field.
template <std::size_t Size>
char* left_field(char* p, const std::array<char, Size>& field, std::size_t width) {
    const std::size_t text_size = text_length(field);
    std::memcpy(p, field.data(), Size);
    std::memcpy(p + text_size, kBlanks, 16);
    return p + (text_size > width ? text_size : width) + 1;
}

// Copies at most size - 1 characters of text, up to a zero byte, and fills
// the rest of the field with zeros, so the field always ends in one.
template <std::size_t N>
void copy_text(std::array<char, N>& field, std::string_view text) {
    field.fill(0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n && text[i] != '\0'; ++i)
        field[i] = text[i];
}

// The time text HHMM of a time value's second of the day (see ListingTime).
[[gnu::always_inline]] inline void put_time(char* out, TimeValue t, const DaySplit& split) {
    if (t == 0) {
        std::memset(out, ' ', 4);
        return;
    }
    const int hour = split.hour();
    const int minute = split.minute();
    out[0] = static_cast<char>('0' + hour / 10);
    out[1] = static_cast<char>('0' + hour % 10);
    out[2] = static_cast<char>('0' + minute / 10);
    out[3] = static_cast<char>('0' + minute % 10);
}

}  // namespace

ListingTime format_listing_time(TimeValue t) {
    const UtcTime tm = utc_breakdown(t);
    ListingTime lt{};
    TextCursor date(lt.date);
    date.two_digits(tm.mon + 1);
    date.put('/');
    date.two_digits(tm.mday);
    date.put('/');
    date.two_digits(tm.year);
    lt.date_size = static_cast<std::size_t>(date.pos() - lt.date);
    put_time(lt.time, t, split_day(t));
    return lt;
}

std::size_t ListingFormatter::format(const QsoRecord& r, std::int64_t running_number, char* out) {
    const TimeValue t = r.qso_time;
    const DaySplit split = split_day(t);
    const ListingTime& date = dates_.of(t, format_listing_time);

    char* p = out;
    std::memcpy(p, date.date, sizeof date.date);
    p += date.date_size;
    *p++ = ' ';
    put_time(p, t, split);
    p[4] = ' ';
    p += 5;
    p = right_number(p, running_number, 4);
    const int band = is_band_code(r.band_code) ? r.band_code : kBandCount + 1;
    std::memcpy(p, kBandColumns.text[band], kBandColumn);
    p += kBandColumn;
    p = left_field(p, r.call, 14);
    p = left_number(p, r.number, 3);
    p = left_field(p, r.short_text, 4);
    std::memcpy(p, "______ ", 7);
    p += 7;
    p = right_number(p, r.first_long, 9);
    p = right_number(p, r.second_long, 9);
    p[0] = r.first_flag() ? '1' : '0';
    p[1] = ' ';
    p[2] = r.second_flag() ? '1' : '0';
    p[3] = '\n';
    return static_cast<std::size_t>(p + 4 - out);
}

bool texts_hold_line_feed(const QsoRecord& r) {
    // A line feed in the call's 14 bytes (two overlapping words) or in the
    // short text's 5.
    using namespace bytes;
    return (bytes_equal(load64(r.call.data()), '\n') |
            bytes_equal(load64(r.call.data() + kCallSize - 8), '\n') |
            bytes_equal(load_bytes(r.short_text.data(), kShortTextSize), '\n')) != 0;
}

std::size_t format_listing_line(const QsoRecord& record, std::int64_t running_number, char* out) {
    ListingFormatter formatter;
    return formatter.format(record, running_number, out);
}

ListingColumns split_listing_line(std::string_view line) {
    std::string_view tokens[13];
    const std::size_t count = split_tokens(line, tokens);
    ListingColumns c;
    std::size_t i = 0;
    const auto next = [&]() { return i < count ? tokens[i++] : std::string_view(); };
    c.first = next();
    c.dated = c.first.size() >= 3 && c.first[2] == '/';
    if (c.dated) c.time = next();
    c.running_number = next();
    // Up to the placeholder all are required: a line that stops short of it
    // has none of them.
    if (count < i + 5) return c;
    c.band = next();
    c.call = next();
    c.number = next();
    c.short_text = next();
    c.placeholder = next();
    c.first_long = next();
    c.second_long = next();
    c.first_flag = next();
    c.second_flag = next();
    return c;
}

std::int8_t band_code_from_text(std::string_view text) {
    const char first = text.size() > 0 ? text[0] : '\0';
    const char second = text.size() > 1 ? text[1] : '\0';
    switch (first) {
        case '2':
            return 4;
        case '1':
            return second == '5' ? 5 : second == '0' ? 6 : 1;
        case '4':
            return 3;
        default:
            return 2;
    }
}

void record_from_columns(const ListingColumns& c, QsoRecord& record) {
    record.band_code = band_code_from_text(c.band);
    copy_text(record.call, c.call);
    record.number = static_cast<std::int16_t>(read_number(c.number));
    copy_text(record.short_text, c.short_text);
    if (!is_letter_or_digit(record.short_text[0])) record.short_text = {' ', ' ', 0, 0, 0};
    record.first_long = read_number(c.first_long);
    record.second_long = read_number(c.second_long);
    record.flags = 0;
    if (!c.first_flag.empty() && c.first_flag[0] == '1') record.flags |= kFirstFlagBit;
    if (!c.second_flag.empty() && c.second_flag[0] == '1') record.flags |= kSecondFlagBit;
}

}  // namespace logfile
