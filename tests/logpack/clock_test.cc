/*
 * Checks a settable clock that runs on from its last setting by a monotonic source. The tests
 * construct a Clock over a FakeSource, set it, move the source by hand and compare the date and
 * time read back. They cover which settings are refused, that the combined calls match the single
 * ones, and how midnight carries into the date. As the source stands still between moves, exact
 * hundredths can be expected.
 */
#include "logpack/clock.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fake_source.h"

namespace logfile {
// googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ClockDate. The unary plus promotes a character-sized field to int, which prints as a number and
// not as a character.
void PrintTo(const ClockDate& d, std::ostream* os) {
    *os << d.year << "-" << +d.month << "-" << +d.day;
}
// Nothing is padded: 10:20:35.5 means five hundredths, not half a second.
void PrintTo(const ClockTime& t, std::ostream* os) {
    *os << +t.hour << ":" << +t.minute << ":" << +t.second << "." << +t.hundredths;
}
}  // namespace logfile

namespace {

using logfile::ClockDate;
using logfile::ClockTime;
using logpack::Clock;
using logpack_test::FakeSource;

// Neither value occurs in the tables of settings below, so a clock that kept its start can be told
// from one that took the setting.
constexpr ClockDate kStartDate{1991, 11, 23};
constexpr ClockTime kStartTime{10, 20, 30, 40};

// Every setting is tried on a clock that holds the start; a refused one
// leaves the clock as it was, date and time alike.
TEST(Clock, AcceptsRealDatesAndTimesOnly) {
    const struct {
        ClockDate date;
        bool accepted;
    } dates[] = {
        {{1980, 1, 1}, true},    {{2099, 12, 31}, true},  {{1979, 12, 31}, false},
        {{2100, 1, 1}, false},   {{1985, 0, 10}, false},  {{1985, 13, 1}, false},
        {{1985, 1, 0}, false},   {{1985, 1, 31}, true},   {{1985, 4, 30}, true},
        {{1985, 4, 31}, false},  {{1985, 2, 28}, true},   {{1985, 2, 29}, false},
        {{1984, 2, 29}, true},   {{1984, 2, 30}, false},  {{2000, 2, 29}, true},
        {{1985, 12, 32}, false}, {{1985, 255, 1}, false}, {{65535, 1, 1}, false},
    };
    for (const auto& c : dates) {
        FakeSource source;
        // A new clock for each row, so that a refused date is checked against the start and not
        // against the row before.
        Clock clock(kStartDate, kStartTime, source);
        EXPECT_EQ(clock.set_date(c.date), c.accepted) << testing::PrintToString(c.date);
        EXPECT_EQ(clock.get_date(), c.accepted ? c.date : kStartDate)
            << testing::PrintToString(c.date);
        EXPECT_EQ(clock.get_time(), kStartTime);
    }

    const struct {
        ClockTime time;
        bool accepted;
    } times[] = {
        {{0, 0, 0, 0}, true},    {{23, 59, 59, 99}, true}, {{24, 0, 0, 0}, false},
        {{12, 60, 0, 0}, false}, {{12, 0, 60, 0}, false},  {{12, 0, 0, 100}, false},
        {{25, 0, 30, 0}, false}, {{255, 0, 0, 0}, false},  {{14, 23, 30, 0}, true},
    };
    for (const auto& c : times) {
        FakeSource source;
        Clock clock(kStartDate, kStartTime, source);
        EXPECT_EQ(clock.set_time(c.time), c.accepted) << testing::PrintToString(c.time);
        EXPECT_EQ(clock.get_time(), c.accepted ? c.time : kStartTime)
            << testing::PrintToString(c.time);
        EXPECT_EQ(clock.get_date(), kStartDate);
    }
}

// set_and_get does what the four operations do one after the other, and
// set_accepted what set_and_get does with a date and time the clock accepts.
TEST(Clock, SetAndGetIsTheFourOperationsAtOnce) {
    const ClockDate dates[] = {{1985, 6, 15}, {1979, 6, 15}, {1985, 2, 29}};
    const ClockTime times[] = {{14, 23, 30, 0}, {25, 0, 30, 0}, {0, 60, 30, 0}};
    for (const ClockDate& d : dates) {
        for (const ClockTime& t : times) {
            // All three clocks read one source, so they see the same moments and differ only in
            // how they are set.
            FakeSource source;
            Clock one_by_one(kStartDate, kStartTime, source);
            Clock at_once(kStartDate, kStartTime, source);
            Clock accepted(kStartDate, kStartTime, source);
            // Far enough on that the day rolls before the settings.
            source.advance_ms(14 * 3600'000 + 90'000);
            // The source has moved 14:01:30, which takes 10:20:30.40 on 23 November to 00:22:00.40
            // on the 24th. A refused date must therefore read back as the 24th.
            one_by_one.set_date(d);
            one_by_one.set_time(t);
            ClockDate date;
            ClockTime time;
            at_once.set_and_get(d, t, date, time);
            EXPECT_EQ(date, one_by_one.get_date()) << testing::PrintToString(d);
            EXPECT_EQ(time, one_by_one.get_time()) << testing::PrintToString(t);
            // Only one of the nine pairs, 1985-06-15 with 14:23:30.00, passes both checks.
            // set_accepted is tried with that pair alone.
            const bool accepts = Clock::valid_date(d) && Clock::valid_time(t);
            if (accepts) accepted.set_accepted(d, t);
            // A second later the clocks must still agree, which shows that they run on from the
            // same point and did not just return the same values.
            source.advance_ms(1'000);
            EXPECT_EQ(at_once.get_date(), one_by_one.get_date());
            EXPECT_EQ(at_once.get_time(), one_by_one.get_time());
            if (accepts) {
                EXPECT_EQ(accepted.get_date(), one_by_one.get_date());
                EXPECT_EQ(accepted.get_time(), one_by_one.get_time());
            }
        }
    }
}

TEST(Clock, ARefusedDateKeepsTheLastAcceptedOne) {
    FakeSource source;
    Clock clock(kStartDate, kStartTime, source);
    clock.set_date({1985, 6, 15});
    clock.set_date({1979, 6, 15});
    clock.set_date({1985, 2, 29});
    EXPECT_EQ(clock.get_date(), (ClockDate{1985, 6, 15}));
}

// The clock runs on from its last setting: a date setting keeps the running
// time of day, a time setting the date, and midnight moves the date on by
// the clock's own calendar.
TEST(Clock, RunsOnFromItsLastSetting) {
    FakeSource source;
    Clock clock(kStartDate, kStartTime, source);
    source.advance_ms(5'250);
    // 30.40 seconds and 5.25 more make 35.65.
    EXPECT_EQ(clock.get_time(), (ClockTime{10, 20, 35, 65}));

    clock.set_date({1985, 6, 15});
    source.advance_ms(1'000);
    EXPECT_EQ(clock.get_date(), (ClockDate{1985, 6, 15}));
    // The 65 hundredths survive the date setting; only the second that has passed since is added.
    EXPECT_EQ(clock.get_time(), (ClockTime{10, 20, 36, 65}));

    clock.set_time({14, 23, 30, 0});
    EXPECT_EQ(clock.get_time(), (ClockTime{14, 23, 30, 0}));
    source.advance_ms(3 * 3600'000);
    EXPECT_EQ(clock.get_time(), (ClockTime{17, 23, 30, 0}));
    EXPECT_EQ(clock.get_date(), (ClockDate{1985, 6, 15}));

    const struct {
        ClockDate from;
        ClockDate to;
    } midnights[] = {
        {{1985, 6, 15}, {1985, 6, 16}}, {{1985, 6, 30}, {1985, 7, 1}},
        {{1985, 2, 28}, {1985, 3, 1}},  {{1984, 2, 28}, {1984, 2, 29}},
        {{1984, 2, 29}, {1984, 3, 1}},  {{1985, 12, 31}, {1986, 1, 1}},
    };
    for (const auto& m : midnights) {
        // One clock serves all rows, so each row sets both date and time to be free of what the
        // last one left.
        clock.set_date(m.from);
        clock.set_time({23, 59, 59, 50});
        // 23:59:59.50 and 0.60 seconds more pass midnight by 0.10, hence the 10 hundredths
        // expected below.
        source.advance_ms(600);
        EXPECT_EQ(clock.get_date(), m.to) << testing::PrintToString(m.from);
        EXPECT_EQ(clock.get_time(), (ClockTime{0, 0, 0, 10})) << testing::PrintToString(m.from);
    }
    // This goes on from the last row, which left the clock at 1986-01-01 00:00:00.10. It is not
    // read on the way, so a single read has to account for three midnights.
    source.advance_ms(3 * 86400'000);
    EXPECT_EQ(clock.get_date(), (ClockDate{1986, 1, 4}));
}

}  // namespace
