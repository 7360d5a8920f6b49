// Clock date and time to time value.
//
// The converse of the UTC breakdown, but not its inverse: the calendar text
// is read as UTC shifted by a zone offset, and inside a fixed daylight
// window (29 April 02:00 to 24 October 01:59:59, the same dates every year)
// one hour is taken off.
#pragma once

#include <cstdint>

#include "logfile/utc.h"

namespace logfile {

// A date as a clock holds it: the full year (1985), month 1 to 12, day 1 to 31.
struct ClockDate {
    std::uint16_t year = 1980;
    std::uint8_t month = 1;
    std::uint8_t day = 1;

    friend bool operator==(const ClockDate&, const ClockDate&) = default;
};

// A time of day as a clock holds it. The hundredths take no part in the
// conversion.
struct ClockTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;

    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

struct CalendarSettings {
    // Seconds added to every result.
    std::int32_t zone_offset = 18000;
    // Whether the hour inside the daylight window is taken off.
    bool daylight = true;
};

// The time value of a clock date and time, for years 1980 to 2099 (every
// year divisible by 4 is a leap year). Months outside 1 to 12 count as the
// nearest of the two. The sum is taken modulo 2^32, so dates after
// 2038-01-19 03:14:07 give negative values.
TimeValue time_from_calendar(const ClockDate& date, const ClockTime& time,
                             const CalendarSettings& settings);

}  // namespace logfile
