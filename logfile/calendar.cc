#include "logfile/calendar.h"

namespace logfile {

namespace {

constexpr std::int64_t kSecondsTo1980 = 315532800;  // 1970-01-01 to 1980-01-01
constexpr std::int64_t kSecondsPer4Years = 1461 * kSecondsPerDay;
constexpr std::int64_t kSecondsPerYear = 365 * kSecondsPerDay;

// The daylight window in hours of a common year: 29 April 02:00 up to and
// including the hour that begins 24 October 01:00.
constexpr std::int64_t kWindowFirstHour = 2834;
constexpr std::int64_t kWindowLastHour = 7105;

}  // namespace

TimeValue time_from_calendar(const ClockDate& date, const ClockTime& time,
                             const CalendarSettings& settings) {
    std::int64_t v = kSecondsTo1980 + settings.zone_offset;

    // Whole years since 1980 in blocks of four, each block led by a leap year.
    const int i = date.year - 1980;
    v += (i / 4) * kSecondsPer4Years + (i % 4) * kSecondsPerYear;
    if (i % 4 != 0) v += kSecondsPerDay;

    // The hour of the year as if it were a common year; the leap day is added
    // after the window test, so the window keeps its calendar dates.
    int month = date.month;
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    const std::int64_t day = kDaysBeforeMonth[static_cast<std::size_t>(month - 1)] + date.day - 1;
    std::int64_t hour = 24 * day + time.hour;
    if (settings.daylight && hour >= kWindowFirstHour && hour <= kWindowLastHour) --hour;
    if (date.month > 2 && date.year % 4 == 0) hour += 24;

    v += 3600 * hour + 60 * time.minute + time.second;
    return static_cast<TimeValue>(static_cast<std::uint32_t>(v));
}

}  // namespace logfile
