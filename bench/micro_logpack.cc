// Micro-benchmarks of logpack's hot functions: a listing line to a record,
// and the calendar conversion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "logfile/calendar.h"
#include "logfile/listing.h"
#include "logpack/clock.h"
#include "logpack/fast_pack.h"
#include "logpack/line_template.h"
#include "logpack/pack_line.h"
#include "workload.h"

namespace {

// A clock that stands still: the conversion alone is measured.
class StillSource : public logpack::MonotonicSource {
  public:
    std::int64_t now_ns() override { return 0; }
};

std::vector<std::string> sample_lines() {
    const bench::Workload w = bench::make_workload(1 << 14, 0, 11);
    std::vector<std::string> lines;
    logfile::ListingFormatter formatter;
    // One buffer serves all lines: format runs as an argument, so the buffer is filled before
    // emplace_back copies that many characters into a new string, and the next call may overwrite
    // it.
    char line[logfile::kMaxListingLine];
    for (std::size_t i = 0; i < w.log.size(); ++i)
        lines.emplace_back(line,
                           formatter.format(w.log[i], static_cast<std::int64_t>(i + 1), line));
    return lines;
}

// A line to a record: the plain way, the fast way that logpack takes (the
// template first) and the fast way's columns by their tokens alone.
enum class Way { kPlain, kFast, kTokens };

// if constexpr picks the way at compile time, so the timed loop holds no branch on it. The lines,
// the clock and the settings are set up alike for the three ways, which makes their times
// comparable.
template <Way way>
void pack_lines(benchmark::State& state) {
    const std::vector<std::string> lines = sample_lines();
    StillSource source;
    logpack::Clock clock({1991, 11, 23}, {12, 0, 0, 0}, source);
    logfile::CalendarSettings calendar;
    // Set before packer is built from these settings, so that all three ways get the same offset.
    calendar.zone_offset = 0;
    logfile::QsoRecord record;
    logpack::LinePacker packer(calendar);
    std::size_t i = 0;
    for (auto _ : state) {
        if constexpr (way == Way::kFast) {
            benchmark::DoNotOptimize(packer.pack(lines[i], clock, record));
        } else if constexpr (way == Way::kTokens) {
            benchmark::DoNotOptimize(logpack::pack_line_fast(lines[i], clock, calendar, record));
        } else {
            benchmark::DoNotOptimize(logpack::pack_line(lines[i], clock, calendar, record));
        }
        // The record is an output argument, so keeping the return value alone would not stop the
        // compiler from dropping its fields.
        benchmark::DoNotOptimize(record);
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PackListingLine(benchmark::State& state) {
    pack_lines<Way::kPlain>(state);
}
BENCHMARK(BM_PackListingLine);

void BM_PackListingLineFast(benchmark::State& state) {
    pack_lines<Way::kFast>(state);
}
BENCHMARK(BM_PackListingLineFast);

void BM_PackListingLineTokens(benchmark::State& state) {
    pack_lines<Way::kTokens>(state);
}
BENCHMARK(BM_PackListingLineTokens);

void BM_TimeFromCalendar(benchmark::State& state) {
    logfile::CalendarSettings calendar;
    calendar.zone_offset = 0;
    logfile::ClockDate date{1985, 1, 1};
    logfile::ClockTime time{0, 0, 30, 0};
    unsigned n = 0;
    for (auto _ : state) {
        // The day stops at 28, which every month has, so each date is valid. For n = 30 this gives
        // month 7, day 3, year 2010 and hour 6; the inputs repeat after 840 iterations, the least
        // common multiple of 12, 28, 120 and 24. The remainders are timed along with the
        // conversion.
        date.month = static_cast<std::uint8_t>(1 + n % 12);
        date.day = static_cast<std::uint8_t>(1 + n % 28);
        date.year = static_cast<std::uint16_t>(1980 + n % 120);
        time.hour = static_cast<std::uint8_t>(n % 24);
        benchmark::DoNotOptimize(logfile::time_from_calendar(date, time, calendar));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeFromCalendar);

}  // namespace
