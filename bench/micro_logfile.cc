// Micro-benchmarks of the log file library's hot functions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logfile/listing.h"
#include "logfile/record.h"
#include "workload.h"

namespace {

const bench::Workload& sample() {
    static const bench::Workload w = bench::make_workload(1 << 14, 0, 7);
    return w;
}

void BM_DecodeRecord(benchmark::State& state) {
    const auto& log = sample().log;
    std::string bytes(log.size() * logfile::kRecordSize, '\0');
    for (std::size_t i = 0; i < log.size(); ++i)
        logfile::encode_record(log[i], bytes.data() + i * logfile::kRecordSize);
    std::size_t i = 0;
    for (auto _ : state) {
        logfile::QsoRecord r = logfile::decode_record(bytes.data() + i * logfile::kRecordSize);
        benchmark::DoNotOptimize(r);
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRecord);

void BM_FormatListingLine(benchmark::State& state) {
    const auto& log = sample().log;
    logfile::ListingFormatter formatter;
    char line[logfile::kMaxListingLine];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.format(log[i], static_cast<std::int64_t>(i + 1), line));
        benchmark::ClobberMemory();
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatListingLine);

// The same line through snprintf, for comparison.
void BM_FormatListingLinePrintf(benchmark::State& state) {
    const auto& log = sample().log;
    char line[256];
    std::size_t i = 0;
    for (auto _ : state) {
        const logfile::QsoRecord& r = log[i];
        const logfile::ListingTime lt = logfile::format_listing_time(r.qso_time);
        const std::string date(lt.date_text()), time(lt.time_text());
        const std::string call(r.call_text()), text(r.short_text_text());
        benchmark::DoNotOptimize(std::snprintf(
            line, sizeof line, "%s %s %4d %3s %-14s %-3d %-4s %-6s %9ld %9ld %d %d\n", date.c_str(),
            time.c_str(), static_cast<int>(i + 1), logfile::band_name(r.band_code).data(),
            call.c_str(), r.number, text.c_str(), "______", static_cast<long>(r.first_long),
            static_cast<long>(r.second_long), r.first_flag() ? 1 : 0, r.second_flag() ? 1 : 0));
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatListingLinePrintf);

}  // namespace
