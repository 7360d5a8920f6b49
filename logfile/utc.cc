/*
 * Turns a count of seconds into calendar fields by integer arithmetic alone. split_day separates
 * the day from the time of day, and the day count then yields the weekday and, through eras of 400
 * years, the date.
 */
#include "logfile/utc.h"

namespace logfile {

namespace {

// Rounds down where C++ division rounds toward zero: -1 / 7 gives -1, not 0. Day -5 thus gets
// weekday 6, a Saturday, instead of a negative one.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

UtcTime utc_breakdown(std::int64_t t) {
    const DaySplit split = split_day(t);
    const std::int64_t days = split.day;

    UtcTime tm;
    tm.hour = split.hour();
    tm.min = split.minute();
    tm.sec = split.second_of_minute();
    // 1970-01-01 was a Thursday.
    tm.wday = static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7);

    // Civil date from a day count, in eras of 400 years starting on 1 March.
    const std::int64_t z = days + 719468;
    // An era has 146097 days. Day 0 gives z = 719468, era 4, doe 135080, yoe 369 and doy 306,
    // which is 1 January 1970.
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;                                       // 0 to 146096
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 to 399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0 to 365
    const std::int64_t mp = (5 * doy + 2) / 153;                                     // 0 = March
    const std::int64_t mday = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t mon = mp < 10 ? mp + 2 : mp - 10;  // 0 = January
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const std::int64_t year = yoe + era * 400 + (mon < 2 ? 1 : 0);

    tm.mday = static_cast<int>(mday);
    tm.mon = static_cast<int>(mon);
    tm.year = static_cast<int>(year - 1900);

    tm.yday = kDaysBeforeMonth[static_cast<std::size_t>(mon)] + static_cast<int>(mday) - 1 +
              (mon >= 2 && is_leap_year(year) ? 1 : 0);
    return tm;
}

}  // namespace logfile
