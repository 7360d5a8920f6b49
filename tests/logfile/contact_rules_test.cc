// The rules of a contact, in-process: calls, listing dates and mapped
// values.
#include "logfile/contact_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_builder.h"

namespace {

using logfile::Reject;
using test_support::make_record;

// Checks each call under both settings of check_call's second argument. Plain checking refuses
// just the empty call and calls with a control or non-ASCII byte. Strict checking also refuses an
// empty part beside a slash, a call without a digit or without a letter, and characters such as a
// dash or a blank. Lower case passes both.
TEST(ContactRules, Calls) {
    const struct {
        // The call with \x9D is written as two literals because a \x escape takes in every hex
        // digit after it, and A, B and C are hex digits.
        std::string_view call;
        Reject plain, strict;
    } cases[] = {
        {"K1ABC", Reject::none, Reject::none},
        {"VP2E/K1ABC/MM", Reject::none, Reject::none},
        {"k1abc", Reject::none, Reject::none},
        {"", Reject::empty_call, Reject::empty_call},
        {"K1\x9D"
         "ABC",
         Reject::odd_call, Reject::odd_call},
        {"K1\tABC", Reject::odd_call, Reject::odd_call},
        {"K1ABC/", Reject::none, Reject::refused_call},
        {"/K1ABC", Reject::none, Reject::refused_call},
        {"KABC", Reject::none, Reject::refused_call},
        {"1234", Reject::none, Reject::refused_call},
        {"K1-ABC", Reject::none, Reject::refused_call},
        {"K1 ABC", Reject::none, Reject::refused_call},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logfile::check_call(c.call, false), c.plain) << c.call;
        EXPECT_EQ(logfile::check_call(c.call, true), c.strict) << c.call;
    }
}

// The listing's year counts from 1900 and has two or three digits: 85 is 1985, 100 is 2000, and 29
// is 1929, not 2029. Month and day need two digits each and the time four, so "923" is refused
// rather than read as 09:23.
TEST(ContactRules, ListingDatesAndTimes) {
    const struct {
        std::string_view date, time;
        const char* qso_date;  // nullptr: refused
    } cases[] = {
        {"01/15/85", "1423", "19850115"}, {"01/15/100", "0000", "20000115"},
        {"02/29/88", "2359", "19880229"}, {"02/29/100", "1200", "20000229"},
        {"01/01/30", "0000", "19300101"}, {"12/31/29", "1200", nullptr},  // 1929: before ADIF dates
        {"02/29/85", "1200", nullptr},    {"02/29/200", "1200", nullptr},  // 2100 is no leap year
        {"13/01/85", "1200", nullptr},    {"00/10/85", "1200", nullptr},
        {"04/31/85", "1200", nullptr},    {"01/15/85", "2400", nullptr},
        {"01/15/85", "1260", nullptr},    {"01/15/85", "923", nullptr},
        {"01/15/85", "7", nullptr},  // a blank time: the running number moves in
        {"1/15/85", "1423", nullptr},     {"01/15/8", "1423", nullptr},
        {"01/15/1000", "1423", nullptr},  {"01/15/8x", "1423", nullptr},
    };
    for (const auto& c : cases) {
        // Exactly the eight digits of YYYYMMDD and the four of HHMM, with no terminating zero, so
        // the strings below are built with explicit lengths.
        char date[8], time[4];
        const bool ok = logfile::listing_date_time(c.date, c.time, date, time);
        // Has to stop the test on a mismatch: if a date that should be refused were accepted, the
        // comparison below would read a null qso_date.
        ASSERT_EQ(ok, c.qso_date != nullptr) << c.date << " " << c.time;
        if (ok) {
            EXPECT_EQ(std::string(date, 8), c.qso_date);
            EXPECT_EQ(std::string(time, 4), c.time);
        }
    }
}

TEST(ContactRules, MappedValues) {
    using logfile::Source;
    using logfile::Target;
    // A FREQ value is the field times the unit, written in MHz with as many decimals as the unit
    // resolves: 140123 at 100 Hz is 14012300 Hz, or "14.0123", while 1 Hz units give six decimals.
    // On band 4, 143500 is the upper edge and passes; 143501 is 14350100 Hz and does not.
    const struct {
        Source source;
        Target target;
        // Hertz per unit of the field; 0 for the targets other than FREQ, which take no unit.
        std::int64_t unit;
        // The arguments of make_record after the call are band, time, number, text, long1, long2
        // and flags, so each row sets the field that its source names and leaves the others
        // harmless.
        logfile::QsoRecord record;
        const char* value;  // nullptr: out of range
    } cases[] = {
        // FREQ inside the band's edges, both edges included, in MHz.
        {Source::long1, Target::freq, 100, make_record("K", 4, 1, 0, "", 140123), "14.0123"},
        {Source::long1, Target::freq, 100, make_record("K", 4, 1, 0, "", 140000), "14.0000"},
        {Source::long1, Target::freq, 100, make_record("K", 4, 1, 0, "", 143500), "14.3500"},
        {Source::long1, Target::freq, 100, make_record("K", 4, 1, 0, "", 143501), nullptr},
        {Source::long1, Target::freq, 100, make_record("K", 4, 1, 0, "", 139999), nullptr},
        {Source::long1, Target::freq, 100, make_record("K", 3, 1, 0, "", 140123), nullptr},
        {Source::long1, Target::freq, 1, make_record("K", 1, 1, 0, "", 1834567), "1.834567"},
        {Source::long1, Target::freq, 10, make_record("K", 6, 1, 0, "", 2970000), "29.70000"},
        {Source::long2, Target::freq, 1000, make_record("K", 2, 1, 0, "", 0, 3500), "3.500"},
        {Source::long1, Target::freq, 1000, make_record("K", 2, 1, 0, "", -3500), nullptr},
        {Source::number, Target::freq, 1000, make_record("K", 5, 1, 21050), "21.050"},
        // Zones.
        {Source::number, Target::cqz, 0, make_record("K", 4, 1, 40), "40"},
        {Source::number, Target::cqz, 0, make_record("K", 4, 1, 41), nullptr},
        {Source::number, Target::cqz, 0, make_record("K", 4, 1, 0), nullptr},
        {Source::number, Target::ituz, 0, make_record("K", 4, 1, 90), "90"},
        {Source::number, Target::ituz, 0, make_record("K", 4, 1, 91), nullptr},
        {Source::text, Target::cqz, 0, make_record("K", 4, 1, 0, "05"), "5"},
        {Source::text, Target::cqz, 0, make_record("K", 4, 1, 0, "MA"), nullptr},
        // Serial numbers.
        {Source::long2, Target::stx, 0, make_record("K", 4, 1, 0, "", 0, 0), "0"},
        {Source::long2, Target::stx, 0, make_record("K", 4, 1, 0, "", 0, -1), nullptr},
        {Source::number, Target::srx, 0, make_record("K", 4, 1, -5), nullptr},
        {Source::flag2, Target::srx, 0, make_record("K", 4, 1, 0, "", 0, 0, 0x02), "1"},
        {Source::text, Target::srx, 0, make_record("K", 4, 1, 0, "599"), "599"},
        // Strings: the text without the blanks at its end, or a number.
        {Source::text, Target::srx_string, 0, make_record("K", 4, 1, 0, "MA"), "MA"},
        {Source::text, Target::stx_string, 0, make_record("K", 4, 1, 0, "  "), nullptr},
        {Source::text, Target::stx_string, 0, make_record("K", 4, 1, 0, "A\x01"), nullptr},
        {Source::number, Target::stx_string, 0, make_record("K", 4, 1, -12), "-12"},
    };
    for (const auto& c : cases) {
        const logfile::Mapping m{c.source, c.target, c.unit};
        char out[logfile::kMaxMappedValue];
        const std::size_t n = logfile::mapped_value(m, c.record, out);
        // A length of 0 means that there is no value to write. It cannot be confused with a serial
        // number of zero, which is the text "0" of length 1.
        if (c.value == nullptr) {
            EXPECT_EQ(n, 0u) << logfile::target_name(c.target) << " " << std::string(out, n);
        } else {
            EXPECT_EQ(std::string(out, n), c.value) << logfile::target_name(c.target);
        }
    }
}

// --map's values: FIELD=TARGET[:UNIT], names in any case.
TEST(ContactRules, Mappings) {
    // The same m goes through both good parses. The first leaves 100 in hertz_per_unit, so the 0
    // expected after the second shows that parse_mapping resets the unit when none is given.
    logfile::Mapping m;
    std::string error;
    ASSERT_TRUE(logfile::parse_mapping("Long1=freq:100HZ", m, error)) << error;
    EXPECT_EQ(m.source, logfile::Source::long1);
    EXPECT_EQ(m.target, logfile::Target::freq);
    EXPECT_EQ(m.hertz_per_unit, 100);
    ASSERT_TRUE(logfile::parse_mapping("text=srx_string", m, error)) << error;
    EXPECT_EQ(m.hertz_per_unit, 0);
    // The messages are compared whole. An unknown field is quoted as it was typed (long3), an
    // unknown target in capitals (grid becomes GRID).
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"long1", "--map takes FIELD=TARGET[:UNIT]"},
        {"long3=STX", "--map: no field long3 (number, text, long1, long2, flag1, flag2)"},
        {"long1=grid", "--map: no target GRID (SRX, STX, SRX_STRING, STX_STRING, CQZ, ITUZ, FREQ)"},
        {"long1=FREQ", "--map: FREQ takes a unit: FREQ:hz, FREQ:10hz, FREQ:100hz or FREQ:khz"},
        {"long1=STX:hz", "--map: only FREQ takes a unit"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(logfile::parse_mapping(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // The frequency of a FREQ mapping in hertz, inside the band or none.
    const logfile::Mapping freq{logfile::Source::long1, logfile::Target::freq, 100};
    // 140123 units of 100 Hz are 14012300 Hz, inside the 20 m band of code 4.
    EXPECT_EQ(logfile::mapped_hertz(freq, make_record("K", 4, 1, 0, "", 140123)), 14012300);
    // 7012300 Hz lies inside the 40 m band, but the record is on band 4, and the record's own band
    // decides.
    EXPECT_EQ(logfile::mapped_hertz(freq, make_record("K", 4, 1, 0, "", 70123)), -1);
    EXPECT_EQ(logfile::mapped_hertz(freq, make_record("K", 4, 1, 0, "", -140123)), -1);
}

}  // namespace
