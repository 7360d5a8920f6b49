#include "logpack/fast_pack.h"

#include <cstring>

#include "logfile/coding.h"
#include "logfile/digits.h"
#include "logfile/listing.h"
#include "logfile/listing_tokens.h"
#include "logpack/pack_line.h"

namespace logpack {

namespace {

using logfile::bytes::load64;
using logfile::bytes::low_bytes;
using logfile::bytes::store32;
using logfile::bytes::store64;
using logfile::bytes::zero_bytes;

// The columns of a dated line, in their order.
enum Column : std::size_t {
    kDate,
    kTime,
    kRunningNumber,
    kBand,
    kCall,
    kNumber,
    kShortText,
    kPlaceholder,
    kFirstLong,
    kSecondLong,
    kFirstFlag,
    kSecondFlag,
    kDatedColumns
};

// A line and the places of its first columns.
struct Columns {
    std::string_view line;
    std::size_t start[kDatedColumns];
    std::size_t end[kDatedColumns];

    std::size_t size(Column c) const { return end[c] - start[c]; }
    std::string_view text(Column c) const { return line.substr(start[c], size(c)); }
    char first(Column c) const { return line[start[c]]; }
    // The width bytes from the column's start, when the line holds them all.
    bool holds(Column c, std::size_t width) const { return start[c] + width <= line.size(); }
    std::uint64_t word(Column c, std::size_t at = 0) const {
        return load64(line.data() + start[c] + at);
    }
};

// The date of "MM/DD/YY", read as the eight digits MM0DD0YY.
bool usual_date(const Columns& c, logfile::ClockDate& date) {
    if (c.size(kDate) != 8 || !c.holds(kDate, 8)) return false;
    constexpr std::uint64_t kSlashPlaces = 0x0000FF0000FF0000ULL;  // bytes 2 and 5
    const std::uint64_t w = c.word(kDate);
    if ((w & kSlashPlaces) != (0x2F2F2F2F2F2F2F2FULL & kSlashPlaces)) return false;
    const std::int64_t v =
        logfile::word_value((w & ~kSlashPlaces) | (0x3030303030303030ULL & kSlashPlaces), 8);
    if (v < 0) return false;
    const auto digits = static_cast<std::uint32_t>(v);
    date.month = static_cast<std::uint8_t>(digits / 1000000);
    date.day = static_cast<std::uint8_t>(digits / 1000 % 100);
    date.year = static_cast<std::uint16_t>(1900 + digits % 100);
    return true;
}

// The time of "HHMM".
bool usual_time(const Columns& c, logfile::ClockTime& time) {
    if (c.size(kTime) != 4 || !c.holds(kTime, 8)) return false;
    const std::int64_t v = logfile::word_value(c.word(kTime), 4);
    if (v < 0) return false;
    const auto digits = static_cast<std::uint32_t>(v);
    time.hour = static_cast<std::uint8_t>(digits / 100);
    time.minute = static_cast<std::uint8_t>(digits % 100 % 60);
    time.second = 30;
    time.hundredths = 0;
    return true;
}

std::int32_t number(const Columns& c, Column i) {
    if (c.size(i) <= 8 && c.holds(i, 8)) {
        const std::int64_t v = logfile::word_value(c.word(i), c.size(i));
        if (v >= 0) return static_cast<std::int32_t>(v);
    }
    return logfile::read_number(c.text(i));
}

// The first n bytes of a word, zeros after them; false when one of them is
// a zero byte already (where the field's text would end).
bool text_bytes(std::uint64_t& w, std::size_t n) {
    const std::uint64_t kept = low_bytes(static_cast<unsigned>(n));
    if (zero_bytes(w | ~kept) != 0) return false;
    w &= kept;
    return true;
}

// The call's first 13 characters, zeros after them to the field's end.
bool usual_call(const Columns& c, std::array<char, logfile::kCallSize>& field) {
    static_assert(logfile::kCallSize > 8 && logfile::kCallSize <= 16);
    if (!c.holds(kCall, 16)) return false;
    const std::size_t n = c.size(kCall) < field.size() - 1 ? c.size(kCall) : field.size() - 1;
    std::uint64_t head = c.word(kCall), tail = c.word(kCall, 8);
    if (!text_bytes(head, n < 8 ? n : 8) || !text_bytes(tail, n > 8 ? n - 8 : 0)) return false;
    // Bytes 0 to 7, then 6 to 13 (two overlapping stores, each straight
    // from a register).
    store64(field.data(), head);
    store64(field.data() + logfile::kCallSize - 8,
            head >> (8 * (logfile::kCallSize - 8)) | tail << (8 * (16 - logfile::kCallSize)));
    return true;
}

// The short text's first 4 characters, zeros after them.
bool usual_short_text(const Columns& c, std::array<char, logfile::kShortTextSize>& field) {
    static_assert(logfile::kShortTextSize <= 8);
    if (!c.holds(kShortText, 8)) return false;
    const std::size_t n =
        c.size(kShortText) < field.size() - 1 ? c.size(kShortText) : field.size() - 1;
    std::uint64_t w = c.word(kShortText);
    if (!text_bytes(w, n)) return false;
    static_assert(logfile::kShortTextSize == 5);
    store32(field.data(), static_cast<std::uint32_t>(w));
    field[4] = static_cast<char>(w >> 32);
    if (!logfile::is_letter_or_digit(field[0])) field = {' ', ' ', 0, 0, 0};
    return true;
}

}  // namespace

bool pack_line_fast(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
                    logfile::QsoRecord& record) {
    // A dated line of all its columns, short enough that each column ends
    // at a blank (those past the line's end count as blanks).
    Columns c;
    c.line = line;
    if (line.size() >= logfile::kMaxTokenLine ||
        logfile::token_places(line, c.start, c.end) < kDatedColumns || c.size(kDate) < 3 ||
        line[c.start[kDate] + 2] != '/') {
        return pack_line(line, clock, calendar, record);
    }
    // The texts first, as the plain way is taken for any other form before
    // the clock is set.
    if (!usual_call(c, record.call) || !usual_short_text(c, record.short_text))
        return pack_line(line, clock, calendar, record);

    logfile::ClockDate date;
    if (!usual_date(c, date)) date = listing_date(c.text(kDate));
    logfile::ClockTime time;
    if (!usual_time(c, time)) time = listing_time(c.text(kTime));
    record.qso_time = clock_value(date, time, clock, calendar);

    record.band_code = logfile::band_code_from_text(c.text(kBand));
    record.number = static_cast<std::int16_t>(number(c, kNumber));
    record.first_long = number(c, kFirstLong);
    record.second_long = number(c, kSecondLong);
    record.flags = 0;
    if (c.first(kFirstFlag) == '1') record.flags |= logfile::kFirstFlagBit;
    if (c.first(kSecondFlag) == '1') record.flags |= logfile::kSecondFlagBit;
    record.trailer = -1;
    return true;
}

}  // namespace logpack
