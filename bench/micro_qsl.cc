// Micro-benchmarks of qsl's hot functions: the call hash, master lines,
// the sort of the calls, the merge (bucket by bucket, and the reference of
// the tests) and the label writers (a line and a block at a time).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "logfile/file_io.h"
#include "logfile/master_list.h"
#include "logfile/record.h"
#include "qsl/call_sort.h"
#include "qsl/fast_labels.h"
#include "qsl/labels.h"
#include "qsl/merge.h"
#include "reference.h"
#include "workload.h"

namespace {

// The master calls of a workload as master lines, DOS line ends dropped.
const std::vector<std::string>& master_lines(std::size_t n) {
    static std::vector<std::string> lines;
    if (lines.size() != n) {
        lines.clear();
        const bench::Workload w = bench::make_workload(n, n, 7);
        for (const auto& [call, bands] : w.master) {
            char line[64];
            std::snprintf(line, sizeof line, "%-14.14s%6.6s\n", call.c_str(), bands.c_str());
            lines.emplace_back(line);
        }
    }
    return lines;
}

std::vector<qsl::CallEntry> master_entries(std::size_t n) {
    std::vector<qsl::CallEntry> entries(master_lines(n).size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        logfile::parse_master_line(master_lines(n)[i], entries[i].call, entries[i].bands);
    return entries;
}

void BM_CallHash(benchmark::State& state) {
    const std::vector<qsl::CallEntry> entries = master_entries(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qsl::full_call_hash(entries[i].call));
        if (++i == entries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallHash);

void BM_ParseMasterLine(benchmark::State& state) {
    const std::vector<std::string>& lines = master_lines(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        qsl::CallEntry e{};
        logfile::parse_master_line(lines[i], e.call, e.bands);
        benchmark::DoNotOptimize(e);
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseMasterLine);

void BM_FormatMasterLine(benchmark::State& state) {
    const std::vector<qsl::CallEntry> entries = master_entries(1 << 16);
    char line[logfile::kMasterLineSize];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            logfile::format_master_line(entries[i].call, entries[i].bands, line));
        benchmark::ClobberMemory();
        if (++i == entries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatMasterLine);

// The same line through snprintf, for comparison.
void BM_FormatMasterLinePrintf(benchmark::State& state) {
    const std::vector<qsl::CallEntry> entries = master_entries(1 << 16);
    char line[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::snprintf(line, sizeof line, "%-14.14s%6.6s\n", entries[i].call, entries[i].bands));
        if (++i == entries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatMasterLinePrintf);

// Times the merge's sort on the entries: dealt by the first two bytes of
// their calls (not timed), then each bucket sorted by sort_bucket.
void time_sort_calls(benchmark::State& state, std::vector<qsl::CallEntry>& entries) {
    std::vector<qsl::CallSortKey> keys(entries.size()), scratch(entries.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::size_t> starts(65537);
        auto bucket = [](const qsl::CallEntry& e) {
            return std::size_t{static_cast<unsigned char>(e.call[0])} << 8 |
                   static_cast<unsigned char>(e.call[1]);
        };
        for (const qsl::CallEntry& e : entries)
            ++starts[bucket(e) + 1];
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        std::vector<qsl::CallEntry*> list(entries.size());
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (qsl::CallEntry& e : entries)
            list[next[bucket(e)]++] = &e;
        state.ResumeTiming();
        for (std::size_t b = 0; b + 1 < starts.size(); ++b)
            qsl::sort_bucket(list.data() + starts[b], starts[b + 1] - starts[b], keys.data(),
                             scratch.data());
        benchmark::DoNotOptimize(list[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

// The same with a plain sort of the entries' addresses by compare_calls.
template <typename Sort>
void time_plain_sort(benchmark::State& state, std::vector<qsl::CallEntry>& entries, Sort sort) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<qsl::CallEntry*> list;
        for (qsl::CallEntry& e : entries)
            list.push_back(&e);
        state.ResumeTiming();
        sort(list.begin(), list.end(), qsl::calls_less);
        benchmark::DoNotOptimize(list[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

// Sorts a list of state.range(0) master calls in their file order.
void BM_SortCalls(benchmark::State& state) {
    std::vector<qsl::CallEntry> entries = master_entries(static_cast<std::size_t>(state.range(0)));
    time_sort_calls(state, entries);
}
BENCHMARK(BM_SortCalls)->Arg(10000)->Arg(1000000);

// The same list through std::sort with compare_calls, for comparison.
void BM_SortCallsCompare(benchmark::State& state) {
    std::vector<qsl::CallEntry> entries = master_entries(static_cast<std::size_t>(state.range(0)));
    time_plain_sort(state, entries,
                    [](auto first, auto last, auto less) { std::sort(first, last, less); });
}
BENCHMARK(BM_SortCallsCompare)->Arg(10000)->Arg(1000000);

// A master list that qsl wrote (in order) with a sixteenth of new calls
// after it, as the merge's sort sorts it and as one stable sort of the whole
// list does.
std::vector<qsl::CallEntry> ordered_master_and_new(std::size_t n) {
    std::vector<qsl::CallEntry> entries = master_entries(n + n / 16);
    std::sort(
        entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n),
        [](const qsl::CallEntry& a, const qsl::CallEntry& b) { return qsl::calls_less(&a, &b); });
    return entries;
}

void BM_SortCallsOrderedMaster(benchmark::State& state) {
    std::vector<qsl::CallEntry> entries =
        ordered_master_and_new(static_cast<std::size_t>(state.range(0)));
    time_sort_calls(state, entries);
}
BENCHMARK(BM_SortCallsOrderedMaster)->Arg(1000000);

void BM_SortCallsOrderedMasterStable(benchmark::State& state) {
    std::vector<qsl::CallEntry> entries =
        ordered_master_and_new(static_cast<std::size_t>(state.range(0)));
    time_plain_sort(state, entries,
                    [](auto first, auto last, auto less) { std::stable_sort(first, last, less); });
}
BENCHMARK(BM_SortCallsOrderedMasterStable)->Arg(1000000);

// The master lines and log records of a workload, the records both as the
// reference takes them and as bytes.
struct MergeInput {
    std::vector<std::string> lines;
    std::vector<logfile::QsoRecord> records;
    std::vector<std::array<char, logfile::kRecordSize>> bytes;
};

const MergeInput& merge_input(std::size_t n) {
    static MergeInput input;
    if (input.records.size() != n) {
        input = {};
        input.lines = master_lines(n);
        input.records = bench::make_workload(n, n, 7).log;
        for (const logfile::QsoRecord& r : input.records) {
            input.bytes.emplace_back();
            logfile::encode_record(r, input.bytes.back().data());
        }
    }
    return input;
}

// The merge of state.range(0) master lines and as many records by the
// reference of the tests: a map of all the calls, then a stable sort.
void BM_MergeReference(benchmark::State& state) {
    const MergeInput& input = merge_input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const reference::Result r = reference::merge(input.lines, input.records);
        benchmark::DoNotOptimize(r.entries.data());
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(input.lines.size() + input.records.size()));
}
BENCHMARK(BM_MergeReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same bucket by bucket, each entry handed on in order, the buckets
// merged and sorted on state.range(1) worker threads (none: on the one
// that hands them on). Timed by the clock, as the workers' time is not the
// calling thread's.
void BM_MergeBuckets(benchmark::State& state) {
    struct Count final : qsl::CallSink {
        void put(const qsl::CallEntry& entry) override { n += entry.bands[0] == '1'; }
        std::size_t n = 0;
    };
    const MergeInput& input = merge_input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        qsl::RunContext context;
        qsl::Arena arena;
        qsl::Merge merge(context, arena);
        for (const std::string& line : input.lines)
            merge.add_master_line(line);
        for (const auto& r : input.bytes)
            merge.add(r.data());
        Count sink;
        merge.finish(&sink, static_cast<std::size_t>(state.range(1)));
        benchmark::DoNotOptimize(sink.n);
    }
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(input.lines.size() + input.records.size()));
}
BENCHMARK(BM_MergeBuckets)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 5})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Entries with one to three notes each, and a file to write their labels
// to, left unwritten.
struct LabelInput {
    qsl::RunContext context;
    qsl::Arena arena;
    std::deque<qsl::CallEntry> entries;
};

LabelInput& label_input() {
    static LabelInput input;
    if (input.entries.empty()) {
        const std::vector<qsl::CallEntry> master = master_entries(10000);
        for (std::size_t i = 0; i < master.size(); ++i) {
            qsl::CallEntry& e = input.entries.emplace_back(master[i]);
            e.notes = nullptr;
            for (std::size_t k = 0; k <= i % 3; ++k) {
                logfile::QsoRecord r;
                r.band_code = static_cast<std::int8_t>(1 + (i + 2 * k) % 6);
                r.qso_time = static_cast<std::int32_t>(474647010 + 37 * i);
                qsl::add_note(input.context, input.arena, e, r);
            }
        }
    }
    return input;
}

template <typename Write>
void time_labels(benchmark::State& state, Write write) {
    LabelInput& input = label_input();
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/micro_bench_labels";
    for (auto _ : state) {
        state.PauseTiming();
        logfile::OutputFile out;
        if (!out.open(path)) state.SkipWithError("cannot create a label file");
        state.ResumeTiming();
        write(input, out);
        state.PauseTiming();
        out.discard();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.entries.size()));
}

// The labels of 10,000 calls a line at a time (LabelWriter).
void BM_LabelLines(benchmark::State& state) {
    time_labels(state, [](LabelInput& input, logfile::OutputFile& out) {
        logfile::DosTextWriter text(out);
        const qsl::LabelWriter writer(input.context);
        for (const qsl::CallEntry& e : input.entries)
            writer.write(e, text);
    });
}
BENCHMARK(BM_LabelLines);

// The same a block at a time (FastLabelWriter).
void BM_LabelBlocks(benchmark::State& state) {
    time_labels(state, [](LabelInput& input, logfile::OutputFile& out) {
        qsl::FastLabelWriter writer(input.context, out);
        for (const qsl::CallEntry& e : input.entries)
            writer.write(e);
    });
}
BENCHMARK(BM_LabelBlocks);

}  // namespace
