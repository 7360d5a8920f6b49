// The merge's buckets merged on worker threads and written in their order:
// the work handed on in order whatever the threads do, and master.new, the
// labels and every count the same on 1, 2 and 8 threads as the reference
// gives them.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log_builder.h"
#include "logfile/file_io.h"
#include "qsl/merge.h"
#include "qsl/ordered_work.h"
#include "qsl/qsl.h"
#include "reference.h"
#include "support.h"

namespace {

using test_support::make_record;
using test_support::read_file;
using test_support::ScratchDir;

// Each item is taken once, in order, and finds in its room what was made
// for it there (no later item made over it before it was taken), however
// long the making takes: with no workers, with more workers than rooms and
// than items, and with none to make.
TEST(DoInOrder, TakesEachItemInOrderFromItsOwnRoom) {
    struct Case {
        std::size_t items, workers, rooms;
    };
    const Case cases[] = {{50, 0, 1},  {50, 1, 1}, {50, 1, 2}, {200, 3, 4},
                          {200, 7, 2}, {3, 8, 9},  {0, 4, 5}};
    for (const Case& c : cases) {
        std::vector<long> rooms(c.rooms, -1);
        std::vector<std::size_t> taken;
        std::vector<std::size_t> delays(c.items);
        std::mt19937 rnd(static_cast<unsigned>(c.items + c.workers));
        for (std::size_t& d : delays)
            d = rnd() % 200;
        qsl::do_in_order(
            c.items, c.workers, c.rooms,
            [&](std::size_t item, std::size_t room) {
                std::this_thread::sleep_for(std::chrono::microseconds(delays[item]));
                rooms[room] = static_cast<long>(item);
            },
            [&](std::size_t item, std::size_t room) {
                EXPECT_EQ(rooms[room], static_cast<long>(item));
                taken.push_back(item);
            });
        std::vector<std::size_t> expected(c.items);
        for (std::size_t i = 0; i < c.items; ++i)
            expected[i] = i;
        EXPECT_EQ(taken, expected)
            << c.items << " items, " << c.workers << " workers, " << c.rooms << " rooms";
    }
}

// What a run writes: the two files, the histogram and the counts.
struct Written {
    std::string master_new;
    std::string labels;
    std::vector<std::uint64_t> histogram;
    std::uint64_t new_calls = 0, new_bands = 0, label_count = 0;
    bool operator==(const Written&) const = default;
};

void PrintTo(const Written& w, std::ostream* os) {
    *os << w.master_new.size() << " bytes of master lines, " << w.labels.size()
        << " bytes of labels, " << w.new_calls << " new calls, " << w.new_bands << " new bands, "
        << w.label_count << " labels";
}

// The merge, with the given workers, written by the CallWriter of a run.
Written written_merge(const std::vector<std::string>& master,
                      const std::vector<logfile::QsoRecord>& records, char mode,
                      std::size_t workers, std::uint64_t expected_calls) {
    ScratchDir dir;
    qsl::RunContext context;
    qsl::choose_mode(context, mode);
    qsl::Arena arena;
    qsl::Merge merge(context, arena, expected_calls);
    for (const std::string& line : master)
        EXPECT_TRUE(merge.add_master_line(line));
    for (const logfile::QsoRecord& r : records) {
        char bytes[logfile::kRecordSize];
        logfile::encode_record(r, bytes);
        EXPECT_TRUE(merge.add(bytes));
    }
    logfile::OutputFile master_new;
    logfile::OutputFile labels;
    EXPECT_TRUE(master_new.open((dir / "master.new").string()));
    EXPECT_TRUE(labels.open((dir / "LOG.qsl").string()));
    Written w;
    {
        qsl::CallWriter writer(context, master_new, labels);
        merge.finish(&writer, workers);
        w.histogram.assign(writer.histogram().begin(), writer.histogram().end());
    }
    EXPECT_TRUE(master_new.close());
    EXPECT_TRUE(labels.close());
    w.master_new = read_file(dir / "master.new");
    w.labels = read_file(dir / "LOG.qsl");
    w.new_calls = merge.new_calls();
    w.new_bands = merge.new_bands();
    w.label_count = context.label_count;
    return w;
}

Written reference_written(const std::vector<std::string>& master,
                          const std::vector<logfile::QsoRecord>& records, char mode) {
    const reference::Result r = reference::merge(master, records);
    return {reference::master_file(r),
            reference::label_file(r, mode),
            reference::band_histogram(r),
            r.new_calls,
            r.new_bands,
            r.labels};
}

std::string master_line(const std::string& call, const std::string& flags) {
    std::string line = call;
    line.resize(std::max<std::size_t>(14, call.size()), ' ');
    return line + flags + "\n";
}

// Random master lists and logs on 1, 2 and 8 threads: calls in few large
// buckets (many buckets' work in flight at once, each room used again and
// again) and in many small ones, now and then a call of odd bytes or with
// a line feed (whose bucket is written by the calling thread), flags of
// every kind.
TEST(MergeOnThreads, WritesWhatTheReferenceWritesOnAnyNumberOfThreads) {
    std::mt19937 rnd(53);
    static const std::string kFlagKinds = std::string("0000111X \0\n", 11);
    for (int round = 0; round < 6; ++round) {
        const bool few_buckets = round % 2 == 0;
        auto random_call = [&] {
            std::string call;
            if (few_buckets) {
                call = std::string(1, "KWN"[rnd() % 3]) + std::to_string(rnd() % 9000);
            } else {
                call = {static_cast<char>('A' + rnd() % 26), static_cast<char>('0' + rnd() % 40)};
                call += std::to_string(rnd() % 90);
            }
            if (rnd() % 200 == 0) call += '\n';
            if (rnd() % 200 == 0) call += "\xC4\x01";
            return call;
        };
        std::vector<std::string> calls;
        std::vector<std::string> master;
        const int master_size = 2000 + static_cast<int>(rnd() % 6000);
        for (int i = 0; i < master_size; ++i) {
            calls.push_back(random_call());
            std::string flags;
            for (int f = 0; f < 6; ++f)
                flags += kFlagKinds[rnd() % kFlagKinds.size()];
            master.push_back(master_line(calls.back(), flags));
        }
        std::vector<logfile::QsoRecord> records;
        const int log_size = 3000 + static_cast<int>(rnd() % 8000);
        for (int i = 0; i < log_size; ++i)
            records.push_back(make_record(rnd() % 2 ? calls[rnd() % calls.size()] : random_call(),
                                          static_cast<std::int8_t>(rnd() % 8),
                                          rnd() % 8 ? 86400 * 9000 + 53 * i : 0));
        const char mode = round % 3 == 0 ? 'C' : 'S';
        const Written expected = reference_written(master, records, mode);
        for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            const std::string what =
                "round " + std::to_string(round) + ", " + std::to_string(workers + 1) + " threads";
            EXPECT_EQ(written_merge(master, records, mode, workers, 0), expected) << what;
        }
        EXPECT_EQ(written_merge(master, records, mode, 7, 1'000'000'000), expected)
            << "round " << round << ", 8 threads, the most buckets";
    }
}

}  // namespace
