#include "logfile/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "logfile/utc.h"

namespace {

using logfile::CalendarSettings;
using logfile::ClockDate;
using logfile::ClockTime;
using logfile::time_from_calendar;

constexpr CalendarSettings kUtc{0, true};

struct Case {
    std::uint16_t year;
    std::uint8_t month, day, hour, minute;
    std::int32_t value;
    int utc_hour;  // the hour of the value's UTC breakdown
};

// Second 30 throughout. Inside the daylight window the value is one hour
// below the UTC value of the clock date and time; the window has the same
// calendar dates in leap years.
TEST(TimeFromCalendar, WorkedValuesAndTheDaylightWindow) {
    const Case cases[] = {
        {1985, 1, 15, 14, 23, 474647010, 14},
        {1985, 6, 15, 14, 23, 487689810, 13},  // inside the window
        {1985, 4, 29, 1, 59, 483587970, 1},    // the last minute before it
        {1985, 4, 29, 2, 0, 483584430, 1},     // its first hour: below the value just before
        {1985, 10, 24, 1, 59, 498963570, 0},   // its last hour
        {1985, 10, 24, 2, 0, 498967230, 2},    // the first hour after it
        {1984, 3, 1, 0, 0, 446947230, 0},      // after a leap day
        {1988, 2, 29, 12, 0, 573134430, 12},   // the leap day itself
        {1980, 1, 1, 0, 0, 315532830, 0},
        {1984, 4, 29, 2, 0, 452048430, 1},  // a leap year's window starts on 29 April too
        {1984, 10, 24, 2, 0, 467431230, 2},
        {1983, 12, 31, 23, 59, 441763170, 23},
        {2000, 3, 1, 12, 0, 951912030, 12},  // 2000 is a leap year
    };
    for (const Case& c : cases) {
        const std::int32_t v =
            time_from_calendar({c.year, c.month, c.day}, {c.hour, c.minute, 30, 99}, kUtc);
        EXPECT_EQ(v, c.value) << c.year << "-" << +c.month << "-" << +c.day << " " << +c.hour;
        const logfile::UtcTime tm = logfile::utc_breakdown(v);
        EXPECT_EQ(tm.year + 1900, c.year) << c.value;
        EXPECT_EQ(tm.mon + 1, c.month) << c.value;
        EXPECT_EQ(tm.mday, c.day) << c.value;
        EXPECT_EQ(tm.hour, c.utc_hour) << c.value;
        EXPECT_EQ(tm.min, c.minute) << c.value;
        EXPECT_EQ(tm.sec, 30) << c.value;
    }
}

TEST(TimeFromCalendar, SettingsShiftAndWindow) {
    const ClockDate june{1985, 6, 15};
    const ClockTime time{14, 23, 30, 0};
    EXPECT_EQ(time_from_calendar(june, time, CalendarSettings{}), 487689810 + 18000);
    EXPECT_EQ(time_from_calendar(june, time, {0, false}), 487693410);
    EXPECT_EQ(time_from_calendar({1985, 1, 15}, time, {-3600, false}), 474647010 - 3600);
}

// Past 2038-01-19 03:14:07 the value wraps modulo 2^32.
TEST(TimeFromCalendar, WrapsAfter2038) {
    EXPECT_EQ(time_from_calendar({2038, 1, 19}, {3, 14, 7, 0}, kUtc), INT32_MAX);
    EXPECT_EQ(time_from_calendar({2038, 1, 19}, {3, 14, 8, 0}, kUtc), INT32_MIN);
    EXPECT_EQ(time_from_calendar({2099, 12, 31}, {23, 59, 59, 0}, kUtc),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(4102444799u)));
}

}  // namespace
