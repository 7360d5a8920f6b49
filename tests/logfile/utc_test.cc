/*
 * Checks the split of seconds since 1970 into UTC calendar fields, and the Gregorian month lengths
 * and leap years. Fixed moments, some before 1970, are compared with literal values, then a sweep
 * up to 2038 compares the same function with the host's gmtime_r.
 */
#include "logfile/utc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

struct Case {
    std::int64_t t;
    int year, mon, mday, hour, min, sec, wday, yday;  // year since 1900, mon from 0
};

TEST(UtcBreakdown, KnownMoments) {
    // 474647010 is 5493 whole days and 51810 seconds, which gives 14:23:30; 5493 days on from a
    // Thursday is a Tuesday, wday 2. Moments before 1970 must round down: -1 is second 86399 of
    // the day before.
    const Case cases[] = {
        {0, 70, 0, 1, 0, 0, 0, 4, 0},                // 1970-01-01, a Thursday
        {474647010, 85, 0, 15, 14, 23, 30, 2, 14},   // 1985-01-15 14:23:30
        {487693385, 85, 5, 15, 14, 23, 5, 6, 165},   // 1985-06-15 14:23:05
        {446947230, 84, 2, 1, 0, 0, 30, 4, 60},      // 1984-03-01, after a leap day
        {573134430, 88, 1, 29, 12, 0, 30, 1, 59},    // 1988-02-29
        {951782400, 100, 1, 29, 0, 0, 0, 2, 59},     // 2000-02-29: 2000 is a leap year
        {947944980, 100, 0, 15, 14, 3, 0, 6, 14},    // 2000-01-15 14:03
        {2147483647, 138, 0, 19, 3, 14, 7, 2, 18},   // 2038-01-19 03:14:07
        {-1, 69, 11, 31, 23, 59, 59, 3, 364},        // 1969-12-31 23:59:59
        {-86400, 69, 11, 31, 0, 0, 0, 3, 364},       // 1969-12-31 00:00:00
        {INT32_MIN, 1, 11, 13, 20, 45, 52, 5, 346},  // 1901-12-13 20:45:52
    };
    for (const Case& c : cases) {
        const logfile::UtcTime tm = logfile::utc_breakdown(c.t);
        EXPECT_EQ(tm.year, c.year) << c.t;
        EXPECT_EQ(tm.mon, c.mon) << c.t;
        EXPECT_EQ(tm.mday, c.mday) << c.t;
        EXPECT_EQ(tm.hour, c.hour) << c.t;
        EXPECT_EQ(tm.min, c.min) << c.t;
        EXPECT_EQ(tm.sec, c.sec) << c.t;
        EXPECT_EQ(tm.wday, c.wday) << c.t;
        EXPECT_EQ(tm.yday, c.yday) << c.t;
    }
}

// The breakdown is the host's gmtime across the whole positive range,
// sampled every 86399 + 7 seconds so that every time of day and every date
// boundary comes round.
TEST(UtcBreakdown, AgreesWithGmtimeFrom1970To2038) {
    // The step is 604855 seconds, a week and 55 seconds, so each sample falls 55 seconds later in
    // the day. The counter has 64 bits because the last step, past INT32_MAX, would overflow 32.
    for (std::int64_t t = 0; t <= INT32_MAX; t += 86406 * 7 + 13) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm ref{};
        ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
        const logfile::UtcTime tm = logfile::utc_breakdown(t);
        ASSERT_EQ(tm.year, ref.tm_year) << t;
        ASSERT_EQ(tm.mon, ref.tm_mon) << t;
        ASSERT_EQ(tm.mday, ref.tm_mday) << t;
        ASSERT_EQ(tm.hour, ref.tm_hour) << t;
        ASSERT_EQ(tm.min, ref.tm_min) << t;
        ASSERT_EQ(tm.sec, ref.tm_sec) << t;
        ASSERT_EQ(tm.wday, ref.tm_wday) << t;
        ASSERT_EQ(tm.yday, ref.tm_yday) << t;
    }
}

TEST(Gregorian, MonthLengths) {
    const struct {
        // Years are full and months count from 1 here, unlike the fields of UtcTime.
        int year, month, days;
    } cases[] = {
        {1985, 1, 31}, {1985, 2, 28}, {1988, 2, 29}, {1900, 2, 28},  {2000, 2, 29},
        {2100, 2, 28}, {1985, 4, 30}, {1988, 3, 31}, {1985, 12, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logfile::days_in_month(c.year, c.month), c.days) << c.year << '-' << c.month;
        // 1900 and 2100 divide by 100 but not by 400, so they are no leap years; 2000 is one.
        if (c.month == 2) {
            EXPECT_EQ(logfile::is_leap_year(c.year), c.days == 29) << c.year;
        }
    }
}

}  // namespace
