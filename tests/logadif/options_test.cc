// logadif's command line, in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logadif/logadif.h"
#include "logfile/program.h"
#include "support.h"

namespace {

// The program name is put in front before argv is built, since by convention argv[0] is not an
// argument. An empty list therefore gives an argc of 1, the case of a command without a name.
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
    ASSERT_EQ(o.mappings.size(), 2u);
    EXPECT_EQ(o.mappings[0].target, logfile::Target::freq);
    // The factor turns a stored value into hertz: 140123 times 100 is 14012300 Hz.
    EXPECT_EQ(o.mappings[0].hertz_per_unit, 100);
    EXPECT_EQ(o.mappings[1].source, logfile::Source::text);
    EXPECT_EQ(o.station, "N0CALL");
    EXPECT_EQ(o.contest, "CQ-WW-CW");
    // The name is kept as typed; base_name_of removes the suffix. It looks only at the last part
    // of the path, so the dot in the folder "contest.2024" stays.
    EXPECT_EQ(o.name, "contest.bin");
    EXPECT_EQ(logfile::base_name_of(o.name), "contest");
    EXPECT_EQ(logfile::base_name_of("../contest.2024/LOG.res"), "../contest.2024/LOG");
}

TEST(Options, BadCommandLines) {
    // Most cases end in a good name, so that only the option is wrong. FREQ needs a unit and STX
    // takes none, two sources may not share a target, and an empty name counts as none.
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
        // New for each case, so that values or an error text from one cannot carry over to the
        // next.
        logadif::Options o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, SourceDateEpoch) {
    std::int64_t t = 0;
    // Without the variable the second argument, the current time for the caller, is used.
    EXPECT_TRUE(logadif::created_time(nullptr, 12345, t));
    EXPECT_EQ(t, 12345);
    EXPECT_TRUE(logadif::created_time("691113600", 12345, t));
    EXPECT_EQ(t, 691113600);
    // The last value is the first second of the year 10000, one too many for a date with a
    // four-digit year; the twenty nines do not fit in 64 bits.
    for (const char* bad : {"", "-1", "12x", " 1", "99999999999999999999", "253402300800"})
        EXPECT_FALSE(logadif::created_time(bad, 0, t)) << bad;
}

}  // namespace
