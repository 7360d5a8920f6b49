/*
 * Turns one listing line into a log record. The line is split into columns; the time comes from
 * the first column as a plain number or, on a dated line, from setting the caller's clock and
 * converting what it reads back, and the other fields follow. The clock carries over from call to
 * call, so a refused date makes the result depend on earlier lines, and lines must be packed in
 * listing order.
 */
#include "logpack/pack_line.h"

#include "logfile/listing.h"
#include "logfile/listing_tokens.h"

namespace logpack {

using logfile::read_number;
using logfile::read_number_at;

logfile::ClockDate listing_date(std::string_view date) {
    logfile::ClockDate d;
    d.month = static_cast<std::uint8_t>(read_number_at(date, 0));
    d.day = static_cast<std::uint8_t>(read_number_at(date, 3));
    // The sum is unsigned, so it wraps instead of overflowing before it is cut to 16 bits: "94"
    // gives 1994, "03" gives 1903.
    d.year =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(read_number_at(date, 6)) + 1900u);
    return d;
}

logfile::ClockTime listing_time(std::string_view time) {
    logfile::ClockTime t;
    t.hour = static_cast<std::uint8_t>(read_number(time) / 100);
    // Minutes past 59 wrap without a carry into the hour: "1275" gives 12:15.
    t.minute = static_cast<std::uint8_t>(read_number_at(time, 2) % 60);
    t.second = 30;
    t.hundredths = 0;
    return t;
}

logfile::TimeValue clock_value(const logfile::ClockDate& date, const logfile::ClockTime& time,
                               Clock& clock, const logfile::CalendarSettings& calendar) {
    logfile::ClockDate now_date;
    logfile::ClockTime now_time;
    clock.set_and_get(date, time, now_date, now_time);
    return logfile::time_from_calendar(now_date, now_time, calendar);
}

bool pack_line(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
               logfile::QsoRecord& record) {
    const logfile::ListingColumns columns = logfile::split_listing_line(line);
    if (columns.first.empty()) return false;
    if (columns.dated) {
        // Without its time column the line is dropped below, but the clock
        // has been set all the same, to 00:00:30 of the date.
        record.qso_time =
            clock_value(listing_date(columns.first), listing_time(columns.time), clock, calendar);
    } else {
        // Undated lines carry the time value itself and leave the clock alone.
        record.qso_time = logfile::read_number(columns.first);
    }
    if (!columns.complete()) return false;
    logfile::record_from_columns(columns, record);
    record.trailer = -1;
    return true;
}

}  // namespace logpack
