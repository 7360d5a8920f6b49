#include "logpack/fast_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fake_source.h"
#include "log_builder.h"
#include "logfile/listing.h"
#include "logpack/line_template.h"
#include "logpack/pack_line.h"

namespace {

using logfile::QsoRecord;
using logpack::Clock;
using logpack_test::FakeSource;

constexpr logfile::CalendarSettings kCalendar{0, true};

// The plain way and the fast ones (the columns by their tokens, and the
// template before them as logpack packs), each on a clock of its own that
// starts alike and runs on alike, line after line. The packer keeps its
// cache of the last date from line to line.
class BothWays {
  public:
    BothWays()
        : plain_clock_(kDate, kTime, plain_source_),
          fast_clock_(kDate, kTime, fast_source_),
          packer_clock_(kDate, kTime, packer_source_),
          packer_(kCalendar) {}

    // Packs the line all ways, from a copy of exactly its size (so that a
    // read past its end shows in the sanitizer build), and checks that
    // they agree. Returns whether the packer took it by the template.
    bool check(std::string_view line) {
        const std::unique_ptr<char[]> exact(new char[line.empty() ? 1 : line.size()]);
        std::memcpy(exact.get(), line.data(), line.size());
        const std::string_view view(exact.get(), line.size());
        QsoRecord plain, fast, packed;
        const bool plain_packed = logpack::pack_line(view, plain_clock_, kCalendar, plain);
        const bool fast_packed = logpack::pack_line_fast(view, fast_clock_, kCalendar, fast);
        const bool packer_packed = packer_.pack(view, packer_clock_, packed);
        EXPECT_EQ(fast_packed, plain_packed) << '"' << line << '"';
        EXPECT_EQ(packer_packed, plain_packed) << '"' << line << '"';
        if (plain_packed) {
            EXPECT_EQ(bytes(fast), bytes(plain)) << '"' << line << '"';
            EXPECT_EQ(bytes(packed), bytes(plain)) << '"' << line << '"';
        }
        for (Clock* clock : {&fast_clock_, &packer_clock_}) {
            EXPECT_EQ(clock->get_date(), plain_clock_.get_date()) << '"' << line << '"';
            EXPECT_EQ(clock->get_time(), plain_clock_.get_time()) << '"' << line << '"';
        }
        // Seven hours on, so that days roll by now and then.
        for (FakeSource* source : {&plain_source_, &fast_source_, &packer_source_})
            source->advance_ms(7 * 3600 * 1000 + 1234);
        return logpack::LinePacker::of_template(view);
    }

  private:
    static constexpr logfile::ClockDate kDate{1991, 11, 23};
    static constexpr logfile::ClockTime kTime{10, 20, 45, 40};

    static std::string bytes(const QsoRecord& r) {
        std::string b(logfile::kRecordSize, '\0');
        logfile::encode_record(r, b.data());
        return b;
    }

    FakeSource plain_source_, fast_source_, packer_source_;
    Clock plain_clock_, fast_clock_, packer_clock_;
    logpack::LinePacker packer_;
};

std::uint64_t next_random(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

// Lines as logdump writes them, over records whose fields take their
// extremes now and then.
std::vector<std::string> listed_lines(int count) {
    const char* calls[] = {"K1ABC", "", "VP2E/K1ABC", "ABCDEFGHIJKLM", "LONGCALLFULL14", "A\tB"};
    const char* texts[] = {"MA", "", "-1", "ABCD", "ABCDE", "5"};
    const std::int32_t longs[] = {0, 7, -7, 99999999, 100000000, INT32_MIN, INT32_MAX, 14025};
    const std::int32_t times[] = {0, 474647010, 487693385, 946684800, -1, 1'000'000'000};
    std::vector<std::string> lines;
    std::uint64_t state = 7;
    char line[logfile::kMaxListingLine];
    logfile::ListingFormatter formatter;
    for (int i = 0; i < count; ++i) {
        const auto r = [&] { return next_random(state); };
        const std::int32_t t =
            r() % 4 == 0 ? times[r() % 6] : 474647010 + static_cast<std::int32_t>(r() % 100000000);
        const auto number = static_cast<std::int16_t>(r() % 5 == 0 ? r() : r() % 100);
        QsoRecord rec = test_support::make_record(
            calls[r() % 6], static_cast<std::int8_t>(r() % 9 - 1), t, number, texts[r() % 6],
            r() % 3 == 0 ? longs[r() % 8] : static_cast<std::int32_t>(r() % 300000),
            r() % 3 == 0 ? longs[r() % 8] : static_cast<std::int32_t>(r() % 5000),
            static_cast<std::uint8_t>(r() % 4));
        const std::int64_t running = r() % 10 == 0 ? static_cast<std::int64_t>(r()) : i + 1;
        std::string text(line, formatter.format(rec, running, line));
        if (r() % 4 == 0) text.pop_back();  // the last line of a file may have no line feed
        lines.push_back(text);
    }
    return lines;
}

TEST(PackLineFast, AgreesWithThePlainWayOnListedLines) {
    BothWays both;
    for (const std::string& line : listed_lines(20000))
        both.check(line);
}

// Columns of other forms than logdump's, each in a line that is otherwise
// of the usual form.
TEST(PackLineFast, AgreesWithThePlainWayOnOtherForms) {
    const char* lines[] = {
        "01/15/85 1423    1  20 N0CALL         5   MA   ______ 123456789         0 1 0\n",
        // Dates and times.
        "1/5/85 1423 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/1985 1423 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15-85 1423 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "0a/15/85 1423 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "13/45/85 1423 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "02/29/84 2400 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/85 959 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/85 14237 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/85 14x3 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/85 1499 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "01/15/85 -123 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        // Numbers.
        "01/15/85 1423 1 20 N0CALL +5 MA ______ -1 +2 0 1\n",
        "01/15/85 1423 1 20 N0CALL 99999 MA ______ 123456789 4294967297 0 1\n",
        "01/15/85 1423 1 20 N0CALL 12x MA ______ 00000000012 7- 0 1\n",
        "01/15/85 1423 1 20 N0CALL 5 MA ______ 1 2\n",
        "01/15/85 1423 1 20 N0CALL 5 MA ______ 1 2 11 10 extra columns\n",
        // Texts.
        "01/15/85 1423 1 20 ABCDEFGHIJKLMNOPQRST 5 ABCDEFG ______ 1 2 0 1\n",
        "01/15/85 1423 1 20 A 5 - ______ 1 2 0 1\n",
        // Short lines, whose columns end near the end of the line.
        "01/15/85 1423 1 20 K 5 M ______ 1 2 0 1",
        "01/15/85 1423 1 20 K 5 M ______",
        "01/15/85 1423 1 20 K",
        "1/1/85 1 1 1 K 5 M _ 1 2 0 1",
        "01/15/85",
        // Undated lines.
        "487693385 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
        "0 1 20 N0CALL 5 MA ______ 1 2 0 1\n",
    };
    BothWays both;
    for (const char* line : lines)
        both.check(line);
    // Texts with zero bytes in them, where a field's text ends.
    both.check(std::string_view("01/15/85 1423 1 20 N0\0CALL 5 MA ______ 1 2 0 1\n", 47));
    both.check(std::string_view("01/15/85 1423 1 20 N0CALL 5 M\0A ______ 1 2 0 1\n", 47));
    both.check(std::string_view("01/15/85 1423 1 20 N0CALL 5 \0MA ______ 1 2 0 1\n", 47));
}

// Listed lines with bytes changed at random to what makes a column take
// another form.
TEST(PackLineFast, AgreesWithThePlainWayOnChangedLines) {
    const char changes[] = {' ', '0', '5', '9', '/', '-', '+', '\0', '\t', 'A', '\n', '\xE9'};
    BothWays both;
    std::uint64_t state = 11;
    for (std::string line : listed_lines(20000)) {
        for (std::uint64_t n = next_random(state) % 4; n > 0 && !line.empty(); --n)
            line[next_random(state) % line.size()] = changes[next_random(state) % sizeof changes];
        both.check(line);
    }
}

// Lines of logdump's form whose values fit their columns: each of them is
// taken by the template, whatever the widths of the date and the running
// number that move the columns after them.
std::vector<std::string> template_lines() {
    const struct {
        const char* call;
        std::int8_t band;
        std::int32_t time;
        std::int16_t number;
        const char* text;
        std::int32_t first_long, second_long;
        std::uint8_t flags;
        std::int64_t running;
    } records[] = {
        {"K1ABC", 4, 487693385, 5, "MA", 14025, 7, 0, 1},
        {"ABCDEFGHIJKLM", 1, 474647010, 999, "ABCD", 999999999, 999999999, 3, 9999},
        {"W", 5, 487693385, 0, "5", 0, 0, 1, 10000},
        {"VP2E/K1ABC", 6, 1'000'000'000, 12, "-1", 123456789, 1, 2, 999999},  // 2001
        {"DL1XYZ", 2, 946684800, 59, "X", 1, 12345678, 0, 1234567},           // 2000-01-01 00:00
        {"A\tB", 3, 1'100'000'000, 7, "DX", 42, 0, 0, 12},                    // a tab is no blank
    };
    std::vector<std::string> lines;
    char line[logfile::kMaxListingLine];
    logfile::ListingFormatter formatter;
    for (const auto& r : records) {
        const QsoRecord rec = test_support::make_record(r.call, r.band, r.time, r.number, r.text,
                                                        r.first_long, r.second_long, r.flags);
        lines.emplace_back(line, formatter.format(rec, r.running, line));
    }
    return lines;
}

TEST(LinePacker, TakesTheLinesOfTheTemplate) {
    BothWays both;
    for (std::string line : template_lines()) {
        EXPECT_TRUE(both.check(line)) << '"' << line << '"';
        line.pop_back();  // the last line of a file may have no line feed
        EXPECT_TRUE(both.check(line)) << '"' << line << '"';
    }
}

// A line of the template with one byte changed, dropped or added at each
// of its columns: the template takes it only where it still fits, and the
// packer's record and clock are the plain way's all the same.
TEST(LinePacker, AgreesOnLinesOneByteOffTheTemplate) {
    const char changes[] = {' ', '0', '9', '/', '-', '_', 'A', '1', '\0', '\t', '\n', '\xE9'};
    BothWays both;
    int taken = 0, refused = 0;
    for (const std::string& line : template_lines()) {
        for (std::size_t i = 0; i <= line.size(); ++i) {
            std::vector<std::string> variants;
            for (char c : changes) {
                if (i < line.size()) {
                    std::string changed = line;
                    changed[i] = c;
                    variants.push_back(changed);
                }
                variants.push_back(line.substr(0, i) + c + line.substr(i));
            }
            if (i < line.size()) variants.push_back(line.substr(0, i) + line.substr(i + 1));
            for (const std::string& v : variants)
                (both.check(v) ? taken : refused) += 1;
        }
    }
    // Both ways were taken, often.
    EXPECT_GT(taken, 1000);
    EXPECT_GT(refused, 1000);
}

// The packer keeps the date and hour of the last line: a line of another
// date or hour, or of a date or hour the clock refuses, packs as the plain
// way packs it, whatever came before.
TEST(LinePacker, RefreshesItsDateCache) {
    const std::string rest = "    1  20 K1ABC          5   MA   ______     14025         7 0 1\n";
    const char* dates_and_times[] = {
        "02/23/85 2359",  "02/24/85 0000",  "02/24/85 0059",
        "02/24/85 0100",  // the day, the hour
        "02/23/85 0100",  "03/24/85 0100",  "02/24/86 0100",
        "02/24/85 0100",                                      // a part of the date
        "02/24/85 1100",  "02/24/85 0100",  "02/24/85 0199",  // minutes over 59
        "01/15/10 1423",  "01/15/100 1423", "01/15/100 1523", "01/15/10 1423",  // nine characters
        "01/15/101 1423", "12/31/199 2359", "01/01/200 0000",  // 2001, 2099, 2100 (refused)
        "02/24/85 2400",  "02/24/85 2400",  "02/24/85 9959",
        "02/24/85 2300",  // refused hours
        "02/29/84 1200",  "02/29/85 1200",  "02/29/85 1200",
        "02/29/84 1200",  // leap days
        "00/10/85 1200",  "13/10/85 1200",  "01/00/85 1200",
        "12/31/79 1200",  // refused dates
        "04/29/87 0100",  "04/29/87 0200",  "10/24/87 0100",
        "10/24/87 0200",  // daylight edges
    };
    BothWays both;
    for (const char* date_and_time : dates_and_times) {
        const std::string line = date_and_time + rest;
        EXPECT_TRUE(both.check(line)) << '"' << line << '"';
    }
}

}  // namespace
