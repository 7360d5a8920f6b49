// Micro-benchmarks of qsl's hot functions: the call table, master lines and
// the sort of the calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "qsl/call_list.h"
#include "qsl/call_table.h"
#include "qsl/master_line.h"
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
        qsl::parse_master_line(master_lines(n)[i], entries[i]);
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

// Links state.range(0) master calls, then looks every one up again as the
// merge of a log does (a known call: its entry comes back).
void BM_FindOrAdd(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<qsl::CallEntry> entries = master_entries(n);
    std::vector<qsl::CallEntry> probes = entries;
    for (auto _ : state) {
        state.PauseTiming();
        qsl::CallTable table;
        for (qsl::CallEntry& e : entries)
            table.find_or_add(&e);
        state.ResumeTiming();
        for (qsl::CallEntry& p : probes)
            benchmark::DoNotOptimize(table.find_or_add(&p));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_FindOrAdd)->Arg(10000)->Arg(1000000);

void BM_ParseMasterLine(benchmark::State& state) {
    const std::vector<std::string>& lines = master_lines(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        qsl::CallEntry e{};
        qsl::parse_master_line(lines[i], e);
        benchmark::DoNotOptimize(e);
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseMasterLine);

void BM_FormatMasterLine(benchmark::State& state) {
    const std::vector<qsl::CallEntry> entries = master_entries(1 << 16);
    char line[qsl::kMasterLineSize];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qsl::format_master_line(entries[i], line));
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

bool calls_less(const qsl::CallEntry* a, const qsl::CallEntry* b) {
    return qsl::compare_calls(a, b) < 0;
}

// Times sort_calls on a list of the entries, made afresh for each round.
void time_sort_calls(benchmark::State& state, std::vector<qsl::CallEntry>& entries) {
    for (auto _ : state) {
        state.PauseTiming();
        qsl::CallList list;
        for (qsl::CallEntry& e : entries)
            list.append(&e);
        state.ResumeTiming();
        qsl::sort_calls(list);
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
        sort(list.begin(), list.end(), calls_less);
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
// after it, as sort_calls sorts it (the new calls alone, merged in) and as
// one stable sort of the whole list does.
std::vector<qsl::CallEntry> ordered_master_and_new(std::size_t n) {
    std::vector<qsl::CallEntry> entries = master_entries(n + n / 16);
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n),
              [](const qsl::CallEntry& a, const qsl::CallEntry& b) { return calls_less(&a, &b); });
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

}  // namespace
