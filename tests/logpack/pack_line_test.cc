#include "logpack/pack_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_source.h"
#include "log_builder.h"
#include "logfile/listing_tokens.h"

namespace {

using logfile::QsoRecord;
using logpack::Clock;
using logpack_test::FakeSource;
using test_support::make_record;

constexpr logfile::ClockDate kStartDate{1991, 11, 23};
constexpr logfile::ClockTime kStartTime{10, 20, 45, 40};
constexpr logfile::CalendarSettings kCalendar{0, true};

std::string bytes(const QsoRecord& r) {
    std::string b(logfile::kRecordSize, '\0');
    logfile::encode_record(r, b.data());
    return b;
}

// The record of a line on a fresh clock that holds the start and stands
// still; nothing when the line is dropped.
std::optional<QsoRecord> pack(std::string_view line) {
    FakeSource source;
    Clock clock(kStartDate, kStartTime, source);
    QsoRecord r;
    if (!logpack::pack_line(line, clock, kCalendar, r)) return std::nullopt;
    return r;
}

TEST(PackLine, TheListingLineOfARecordGivesItsBytes) {
    const auto r =
        pack("01/15/85 1423    1  20 N0CALL         5   MA   ______ 123456789         0 1 0\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(bytes(*r), std::string("\x05\x00\x15\xCD\x5B\x07\x00\x00\x00\x00\xE2\x89\x4A\x1C"
                                     "\x01\x04"
                                     "N0CALL\0\0\0\0\0\0\0\0MA\0\0\0\xFF\xFF",
                                     37));
}

// The first columns of a line that goes on "1 20 N0CALL 5 MA ______". The
// clock holds 1991-11-23 10:20:45 when the line comes, so a refused date or
// time shows as that one.
TEST(PackLine, TimeValueFromTheFirstColumns) {
    const struct {
        std::string_view first;
        std::int32_t qso_time;
    } cases[] = {
        {"01/15/85 1423", 474647010},
        {"06/15/85 1423", 487689810},  // inside the daylight window: an hour less
        {"04/29/85 0159", 483587970},
        {"04/29/85 0200", 483584430},
        {"10/24/85 0159", 498963570},
        {"10/24/85 0200", 498967230},
        {"03/01/84 0000", 446947230},
        {"02/29/88 1200", 573134430},
        {"01/01/80 0000", 315532830},
        {"12/31/99 2359", 946684770},
        {"01/15/85 1275", 474639330},    // the minute modulo 60: 12:15
        {"01/15/85 923", 474627810},     // three digits: 09:03
        {"01/15/85 2500", 474632445},    // hour 25 refused: the clock's 10:20:45
        {"01/15/85 14", 474595230},      // no minute digits: 00:00
        {"01/15/79 1423", 690906210},    // 1979 refused: the clock's date
        {"02/29/85 1423", 690906210},    // no such day
        {"01/15/85   1423", 474647010},  // more blanks before the time
        {"01/15/100 1423", 947946210},   // a year from 2000 on
        {"06/15/100 1423", 961079010 - 3600},
        {"12/31/137 2359", 2145916770},
        {"474647010", 474647010},  // a time value as it stands
        {"6/15/85", 6},            // not a date: read as a number
        {"0", 0},
        {"2147483648", INT32_MIN},  // wraps
        {"4294967297", 1},
    };
    for (const auto& c : cases) {
        const std::string line = std::string(c.first) + "    1  20 N0CALL 5 MA ______\n";
        const auto r = pack(line);
        ASSERT_TRUE(r) << line;
        EXPECT_EQ(r->qso_time, c.qso_time) << line;
        EXPECT_EQ(bytes(*r), bytes(make_record("N0CALL", 4, c.qso_time, 5, "MA"))) << line;
    }
}

// Lines dropped for a missing column still set the clock, and a refused
// date keeps the last one that was accepted.
TEST(PackLine, TheClockCarriesFromLineToLine) {
    FakeSource source;
    Clock clock(kStartDate, kStartTime, source);
    QsoRecord r;
    EXPECT_FALSE(logpack::pack_line("06/15/85 1423    1\n", clock, kCalendar, r));
    ASSERT_TRUE(logpack::pack_line("01/15/79 0900 2 20 K1ABC 1 MA ______\n", clock, kCalendar, r));
    EXPECT_EQ(r.qso_time, 487670430);  // 1985-06-15 09:00:30, in the window
    ASSERT_TRUE(logpack::pack_line("02/30/86 2500 3 20 K1ABC 1 MA ______\n", clock, kCalendar, r));
    EXPECT_EQ(r.qso_time, 487670430);
    EXPECT_EQ(clock.get_date(), (logfile::ClockDate{1985, 6, 15}));
}

TEST(PackLine, BandTexts) {
    const struct {
        std::string_view text;
        std::int8_t code;
    } cases[] = {
        {"160", 1}, {"80", 2}, {"40", 3}, {"20", 4}, {"15", 5},  {"10", 6}, {"ALL", 2},
        {"2", 4},   {"1", 1},  {"12", 1}, {"4", 3},  {"1X5", 1}, {"6", 2},  {"-", 2},
    };
    for (const auto& c : cases) {
        const std::string line = "474647010 1 " + std::string(c.text) + " K1ABC 0 MA ______\n";
        const auto r = pack(line);
        ASSERT_TRUE(r) << line;
        EXPECT_EQ(r->band_code, c.code) << line;
    }
}

TEST(PackLine, Columns) {
    const struct {
        std::string_view line;
        std::optional<QsoRecord> record;
    } cases[] = {
        // The short text: its first four characters, or two blanks when it
        // begins with neither a letter nor a digit.
        {"474647010 1 20 K1ABC 0 - ______\n", make_record("K1ABC", 4, 474647010, 0, "  ")},
        {"474647010 1 20 K1ABC 0 OH ______\n", make_record("K1ABC", 4, 474647010, 0, "OH")},
        {"474647010 1 20 K1ABC 0 ABCDE ______\n", make_record("K1ABC", 4, 474647010, 0, "ABCD")},
        {"474647010 1 20 K1ABC 0 5nn ______\n", make_record("K1ABC", 4, 474647010, 0, "5nn")},
        {"474647010 1 20 K1ABC 0 #A ______\n", make_record("K1ABC", 4, 474647010, 0, "  ")},
        // The call: its first 13 characters.
        {"474647010 1 20 VP2E/K1ABC/MM1 0 MA ______\n",
         make_record("VP2E/K1ABC/MM", 4, 474647010, 0, "MA")},
        {"474647010 1 20 VP2E/K1ABC/MM 0 MA ______\n",
         make_record("VP2E/K1ABC/MM", 4, 474647010, 0, "MA")},
        {"474647010 1 20 K\t1 0 MA ______\n", make_record("K\t1", 4, 474647010, 0, "MA")},
        // Numbers: the low 16 bits of the number, the longs wrapped to 32.
        {"474647010 1 20 K1ABC 70000 MA ______ -2147483648 4294967295 0 1\n",
         make_record("K1ABC", 4, 474647010, 4464, "MA", INT32_MIN, -1, 0x02)},
        {"474647010 1 20 K1ABC -5 MA ______ +12 \t7x 1 1\n",
         make_record("K1ABC", 4, 474647010, -5, "MA", 12, 7, 0x03)},
        {"474647010 1 20 K1ABC X MA ______ - 0\n", make_record("K1ABC", 4, 474647010, 0, "MA")},
        // The flags: set when the column begins with '1'.
        {"474647010 1 20 K1ABC 0 MA ______ 0 0 10 2\n",
         make_record("K1ABC", 4, 474647010, 0, "MA", 0, 0, 0x01)},
        {"474647010 1 20 K1ABC 0 MA ______ 0 0 0 1",
         make_record("K1ABC", 4, 474647010, 0, "MA", 0, 0, 0x02)},
        // Optional columns missing; the placeholder is not examined.
        {"474647010 1 20 K1ABC 0 MA ______ 99\n", make_record("K1ABC", 4, 474647010, 0, "MA", 99)},
        {"474647010 1 20 K1ABC 0 MA x", make_record("K1ABC", 4, 474647010, 0, "MA")},
        // A blank before the line feed makes the line feed a column of its own.
        {"474647010 1 20 K1ABC 0 MA \n", make_record("K1ABC", 4, 474647010, 0, "MA")},
        // A required column missing: no record.
        {"474647010 1 20 K1ABC 0 MA\n", std::nullopt},
        {"474647010 1 20 K1ABC 0 MA", std::nullopt},
        {"01/15/85 1423    1  20 N0CALL         5\n", std::nullopt},
        {"01/15/85\n", std::nullopt},
        {"474647010\n", std::nullopt},
        // The listing's form of a time value 0 has no time column, so every
        // later column is taken one place early; 1970 is refused.
        {"01/01/70         1 160 VP2E/K1ABC     -5  -    ______        -1 -2147483648 0 1\n",
         make_record("-5", 2, 690854430, 0, "  ", INT32_MIN, 0, 0x01)},
    };
    for (const auto& c : cases) {
        const auto r = pack(c.line);
        ASSERT_EQ(r.has_value(), c.record.has_value()) << c.line;
        if (r) {
            EXPECT_EQ(bytes(*r), bytes(*c.record)) << c.line;
        }
    }
}

// The split works on masks of whole 16-character pieces of the line; it
// must give what a plain walk over the characters gives, for every length
// up to the longest line it takes, and read nothing past the line.
TEST(SplitTokens, AgreesWithAPlainWalk) {
    const auto plain = [](std::string_view line) {
        std::vector<std::string_view> tokens;
        std::size_t i = 0;
        while (tokens.size() < 13) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (i == line.size()) break;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            tokens.push_back(line.substr(start, i - start));
        }
        return tokens;
    };
    std::uint64_t state = 1;
    for (std::size_t size = 0; size <= logfile::kMaxTokenLine; ++size) {
        for (int round = 0; round < 200; ++round) {
            std::string line(size, ' ');
            for (char& c : line) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const unsigned r = static_cast<unsigned>(state >> 60);  // 0 to 15
                c = r < 9 ? ' ' : "ab1\t\n/-"[r - 9];
            }
            // A copy of its own, so that a read past the line's end shows in
            // the sanitizer build.
            const std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
            std::memcpy(exact.get(), line.data(), size);
            const std::string_view view(exact.get(), size);
            std::string_view tokens[13];
            const std::size_t count = logfile::split_tokens(view, tokens);
            const auto expected = plain(view);
            ASSERT_EQ(count, expected.size()) << '"' << line << '"';
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(tokens[i].data(), expected[i].data()) << '"' << line << '"';
                ASSERT_EQ(tokens[i].size(), expected[i].size()) << '"' << line << '"';
            }
        }
    }
}

TEST(ReadNumber, ReadsLikeAtolWithA32BitLong) {
    const struct {
        std::string_view text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {" \t\n\v\f\r-17x", -17},
        {"+8", 8},
        {"", 0},
        {"-", 0},
        {"x5", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MAX},
        {"99999999999", 1215752191},  // 99999999999 mod 2^32
        {"000000000000000000042", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logfile::read_number(c.text), c.value) << c.text;
}

}  // namespace
