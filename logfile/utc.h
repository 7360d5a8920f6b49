// Time values, their UTC calendar breakdown, and the calendar's constants.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace logfile {

// A time value: seconds since 1970-01-01 00:00:00 UTC, stored in a log as a
// signed 32-bit number.
using TimeValue = std::int32_t;

inline constexpr std::int64_t kSecondsPerDay = 86400;

// The days of each month of a common year, January first, and the days of
// a common year before each month.
inline constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr std::array<int, 12> kDaysBeforeMonth = [] {
    std::array<int, 12> before{};
    for (std::size_t m = 1; m < 12; ++m)
        before[m] = before[m - 1] + kDaysInMonth[m - 1];
    return before;
}();

// Leap years of the proleptic Gregorian calendar.
constexpr bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days of a month 1 to 12 of a full year (1985).
constexpr int days_in_month(std::int64_t year, int month) {
    return kDaysInMonth[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

// A time value as whole days since 1970 (rounded down, so a negative value
// lies in a day before 1970) and the second of its day, 0 to 86399.
struct DaySplit {
    std::int64_t day;
    std::int64_t second;

    // The time of day of the second.
    constexpr int hour() const { return static_cast<int>(second / 3600); }
    constexpr int minute() const { return static_cast<int>(second / 60 % 60); }
    constexpr int second_of_minute() const { return static_cast<int>(second % 60); }
};
constexpr DaySplit split_day(std::int64_t t) {
    std::int64_t day = t / kSecondsPerDay;
    std::int64_t second = t % kSecondsPerDay;
    if (second < 0) {
        --day;
        second += kSecondsPerDay;
    }
    return {day, second};
}

// The text of a day, made once for each run of time values on the same day:
// the contacts of a log come in time order, many to a day. make(t) gives the
// text for t's day.
template <typename Text>
class DayText {
  public:
    template <typename Make>
    const Text& of(TimeValue t, Make make) {
        const std::int64_t day = split_day(t).day;
        if (day != day_) {
            text_ = make(t);
            day_ = day;
        }
        return text_;
    }

  private:
    std::int64_t day_ = INT64_MIN;  // the day whose text text_ holds
    Text text_{};
};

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
