// The rules of logadif, in-process: calls, listing dates, mapped values and
// the command line.
#include "logadif/record_rules.h"
#include "logfile/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_builder.h"
#include "logadif/logadif.h"
#include "logfile/program.h"
#include "support.h"

namespace {

using logadif::Reject;
using test_support::make_record;

// Strictness adds refusals and takes none away. An empty call or one with a byte such as 0x9D or a
// tab gets the same answer in both modes, while a call with an empty part beside a slash, no
// digit, no letter, a hyphen or a blank is refused only when strict. Lower case passes both. The
// literal with \x9D is split in two because A, B and C are hex digits and would otherwise be read
// as part of the escape.
TEST(RecordRules, Calls) {
    const struct {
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
        EXPECT_EQ(logadif::check_call(c.call, false), c.plain) << c.call;
        EXPECT_EQ(logadif::check_call(c.call, true), c.strict) << c.call;
    }
}

// The year field counts from 1900 and may have two or three digits: 85 gives 1985, 100 gives 2000
// and 200 gives 2100. One digit or four are refused, as is a month without its leading zero. The
// time must be four digits from 0000 to 2359, so 1260 fails on its minutes and 2400 on its hour.
TEST(RecordRules, ListingDatesAndTimes) {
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
        // Both buffers hold exactly the digits, with no room for a zero byte, so the strings below
        // are built with explicit lengths.
        char date[8], time[4];
        const bool ok = logadif::listing_date_time(c.date, c.time, date, time);
        // ASSERT rather than EXPECT: a refused case has a null qso_date, and if such a date were
        // accepted, going on would compare a string with a null pointer.
        ASSERT_EQ(ok, c.qso_date != nullptr) << c.date << " " << c.time;
        if (ok) {
            EXPECT_EQ(std::string(date, 8), c.qso_date);
            EXPECT_EQ(std::string(time, 4), c.time);
        }
    }
}

// For FREQ the raw value times the unit gives hertz, and the unit also fixes the decimals written:
// 140123 at 100 Hz is 14,012,300 Hz, written 14.0123, while a unit of 1 gives six decimals and
// 1000 gives three. The band of the record decides the edges, so the same 140123 is refused on
// band 3. Zones and serials are written as plain numbers, which is why the text 05 becomes 5.
TEST(RecordRules, MappedValues) {
    using logadif::Source;
    using logadif::Target;
    const struct {
        Source source;
        Target target;
        // Hertz per unit for the FREQ rows; the other targets have no unit and carry 0.
        std::int64_t unit;
        // After the call, make_record takes band, time, number, text, long1, long2 and flags, so
        // each row fills the field its source names.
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
        const logadif::Mapping m{c.source, c.target, c.unit};
        char out[logadif::kMaxMappedValue];
        // The result is a length, with 0 meaning no value. A serial of zero still counts as a
        // value, since it is written as "0" and has length 1.
        const std::size_t n = logadif::mapped_value(m, c.record, out);
        if (c.value == nullptr) {
            EXPECT_EQ(n, 0u) << logadif::target_name(c.target) << " " << std::string(out, n);
        } else {
            EXPECT_EQ(std::string(out, n), c.value) << logadif::target_name(c.target);
        }
    }
}

// Takes args by value, so putting the program name in front leaves the caller's table alone. The
// pointers are made after the insertion, which may move the strings.
bool parse(std::vector<std::string> args, logadif::Options& o, std::string& error) {
    args.insert(args.begin(), "logadif");
    std::vector<char*> argv = test_support::argv_of(args);
    return logadif::parse_options(static_cast<int>(args.size()), argv.data(), o, error);
}

TEST(Options, AGoodCommandLine) {
    logadif::Options o;
    std::string error;
    ASSERT_TRUE(
        parse({"-l", "--mode", "cw", "--map", "long1=FREQ:100hz", "--map", "text=srx_string",
               "--station", "n0call", "--contest", "CQ-WW-CW", "--strict", "contest.bin"},
              o, error))
        << error;
    EXPECT_TRUE(o.listing);
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.mode, logadif::Mode::cw);
    // Stops the test here if the count is wrong, as the lines below index both mappings.
    ASSERT_EQ(o.mappings.size(), 2u);
    EXPECT_EQ(o.mappings[0].target, logadif::Target::freq);
    EXPECT_EQ(o.mappings[0].hertz_per_unit, 100);
    EXPECT_EQ(o.mappings[1].source, logadif::Source::text);
    // The station is raised to upper case; mode and target names are likewise accepted in lower
    // case.
    EXPECT_EQ(o.station, "N0CALL");
    EXPECT_EQ(o.contest, "CQ-WW-CW");
    EXPECT_EQ(o.name, "contest.bin");
    EXPECT_EQ(logfile::base_name_of(o.name), "contest");
    // Only the last extension goes; the dot in the directory name stays.
    EXPECT_EQ(logfile::base_name_of("../contest.2024/LOG.res"), "../contest.2024/LOG");
}

// Each row breaks one rule: the count of file names, an unknown or missing option value, a mapping
// without its target, a FREQ without a known unit, a unit on another target, one target mapped
// twice, or a station or operator that is empty, has a blank or is too long.
TEST(Options, BadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"A", "B"},
        {"--mode", "FM", "A"},
        {"--mode"},
        {"--map", "long1", "A"},
        {"--map", "long3=STX", "A"},
        {"--map", "long1=GRID", "A"},
        {"--map", "long1=FREQ", "A"},
        {"--map", "long1=FREQ:mhz", "A"},
        {"--map", "long1=STX:hz", "A"},
        {"--map", "long1=STX", "--map", "long2=STX", "A"},
        {"--station", "", "A"},
        {"--station", "N0 CALL", "A"},
        {"--operator", std::string(65, 'K'), "A"},
        {"--frobnicate", "A"},
        {"-x", "A"},
        {""},
    };
    for (const auto& args : cases) {
        logadif::Options o;
        std::string error;
        // The first row has no arguments, so args[0] may be read only after the empty check.
        EXPECT_FALSE(parse(args, o, error)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

// A null value means the variable is unset, and the time passed in is used. Any set value must be
// digits alone.
TEST(Options, SourceDateEpoch) {
    std::int64_t t = 0;
    EXPECT_TRUE(logadif::created_time(nullptr, 12345, t));
    EXPECT_EQ(t, 12345);
    EXPECT_TRUE(logadif::created_time("691113600", 12345, t));
    EXPECT_EQ(t, 691113600);
    // An empty string is refused, not treated as unset. The twenty nines overflow 64 bits; the
    // last value fits them and is still refused, so the upper limit is tighter than the type's.
    for (const char* bad : {"", "-1", "12x", " 1", "99999999999999999999", "253402300800"})
        EXPECT_FALSE(logadif::created_time(bad, 0, t)) << bad;
}

}  // namespace
