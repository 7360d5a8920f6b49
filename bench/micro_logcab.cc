// Micro-benchmarks of logcab's check: the plain one and the fast one (on
// one thread and on the default number), from adding the contacts of a
// workload log to the report written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logcab/check_report.h"
#include "logcab/fast_check.h"
#include "logfile/bands.h"
#include "logfile/file_io.h"
#include "workload.h"

namespace {

constexpr std::size_t kContacts = 1000000;

const std::vector<logfile::QsoRecord>& workload_log() {
    static const std::vector<logfile::QsoRecord> log =
        bench::make_workload(kContacts, kContacts, 7).log;
    return log;
}

// A scratch file for the outputs, removed at the end.
std::string scratch(const char* ending) {
    return "/tmp/micro_logcab." + std::to_string(::getpid()) + ending;
}

template <typename Check, typename... Threads>
void check_log(benchmark::State& state, Threads... threads) {
    const std::vector<logfile::QsoRecord>& log = workload_log();
    const std::string name = scratch(".chk");
    for (auto _ : state) {
        Check check(false, 30, threads...);
        check.reserve(log.size());
        std::int64_t place = 0;
        for (const logfile::QsoRecord& r : log)
            check.add(++place, r.call_text(), logfile::band_index(r.band_code), 0, r.qso_time);
        check.finish();
        logfile::OutputFile out;
        out.open(name);
        check.write(out, "heading");
        out.close();
    }
    std::remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

void BM_PlainCheck(benchmark::State& state) {
    check_log<logcab::ContactCheck>(state);
}
BENCHMARK(BM_PlainCheck)->Unit(benchmark::kMillisecond);

void BM_FastCheck(benchmark::State& state) {
    check_log<logcab::FastContactCheck>(state, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_FastCheck)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
