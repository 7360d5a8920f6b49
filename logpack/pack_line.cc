#include "logpack/pack_line.h"

#include <array>

#include "logpack/tokens.h"

namespace logpack {

namespace {

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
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

// The time value of a dated first column and the time column after it, by
// way of the clock: set to the date, then to the time, and read back. The
// month, the day and the year are the numbers at places 0, 3 and 6 of the
// date; the hour is the time column's number divided by 100 and the minute
// the number from its third character on, modulo 60. Each lands in a field
// of the clock's own width.
logfile::TimeValue dated_time(std::string_view date, std::string_view time, Clock& clock,
                              const logfile::CalendarSettings& calendar) {
    logfile::ClockDate d;
    d.month = static_cast<std::uint8_t>(read_number_at(date, 0));
    d.day = static_cast<std::uint8_t>(read_number_at(date, 3));
    d.year =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(read_number_at(date, 6)) + 1900u);

    logfile::ClockTime t;
    t.hour = static_cast<std::uint8_t>(read_number(time) / 100);
    t.minute = static_cast<std::uint8_t>(read_number_at(time, 2) % 60);
    t.second = 30;
    t.hundredths = 0;

    logfile::ClockDate now_date;
    logfile::ClockTime now_time;
    clock.set_and_get(d, t, now_date, now_time);
    return logfile::time_from_calendar(now_date, now_time, calendar);
}

}  // namespace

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

bool pack_line(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
               logfile::QsoRecord& record) {
    // The date and the time, or a time value; then the running number, band,
    // call, number, short text, placeholder, two longs and two flags.
    std::string_view tokens[13];
    const std::size_t count = split_tokens(line, tokens);
    if (count == 0) return false;

    std::size_t i = 0;
    const std::string_view first = tokens[i++];
    if (first.size() >= 3 && first[2] == '/') {
        // Without its time column the line is dropped below, but the clock
        // has been set all the same, to 00:00:30 of the date.
        const std::string_view time = i < count ? tokens[i] : std::string_view();
        record.qso_time = dated_time(first, time, clock, calendar);
        ++i;
    } else {
        record.qso_time = read_number(first);
    }
    ++i;                              // the running number, not kept
    if (count < i + 5) return false;  // up to the placeholder, all are required

    record.band_code = band_code_from_text(tokens[i++]);
    copy_text(record.call, tokens[i++]);
    record.number = static_cast<std::int16_t>(read_number(tokens[i++]));
    copy_text(record.short_text, tokens[i++]);
    if (!is_letter_or_digit(record.short_text[0])) record.short_text = {' ', ' ', 0, 0, 0};
    ++i;  // the placeholder, not examined

    record.first_long = i < count ? read_number(tokens[i]) : 0;
    ++i;
    record.second_long = i < count ? read_number(tokens[i]) : 0;
    ++i;
    record.flags = 0;
    if (i < count && tokens[i][0] == '1') record.flags |= logfile::kFirstFlagBit;
    ++i;
    if (i < count && tokens[i][0] == '1') record.flags |= logfile::kSecondFlagBit;
    record.trailer = -1;
    return true;
}

}  // namespace logpack
