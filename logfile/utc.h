// Time values and their UTC calendar breakdown.
#pragma once

#include <cstdint>

namespace logfile {

// A time value: seconds since 1970-01-01 00:00:00 UTC, stored in a log as a
// signed 32-bit number.
using TimeValue = std::int32_t;

// The calendar fields of a time value, with the meanings of C's struct tm.
struct UtcTime {
    int sec = 0;    // 0 to 59
    int min = 0;    // 0 to 59
    int hour = 0;   // 0 to 23
    int mday = 1;   // 1 to 31
    int mon = 0;    // 0 = January
    int year = 70;  // years since 1900: 85 for 1985, 100 for 2000
    int wday = 4;   // 0 = Sunday
    int yday = 0;   // 0 to 365
};

// Breaks t down in the proleptic Gregorian calendar, UTC, with no leap
// seconds. For t from 0 on this is what gmtime gives; a negative t gives
// the date before 1970 by the same rule.
UtcTime utc_breakdown(std::int64_t t);

}  // namespace logfile
