#include "logpack/pack_line.h"

#include "logfile/listing.h"
#include "logfile/listing_tokens.h"

namespace logpack {

using logfile::read_number;
using logfile::read_number_at;

namespace {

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

bool pack_line(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
               logfile::QsoRecord& record) {
    const logfile::ListingColumns columns = logfile::split_listing_line(line);
    if (columns.first.empty()) return false;
    if (columns.dated) {
        // Without its time column the line is dropped below, but the clock
        // has been set all the same, to 00:00:30 of the date.
        record.qso_time = dated_time(columns.first, columns.time, clock, calendar);
    } else {
        record.qso_time = logfile::read_number(columns.first);
    }
    if (!columns.complete()) return false;
    logfile::record_from_columns(columns, record);
    record.trailer = -1;
    return true;
}

}  // namespace logpack
