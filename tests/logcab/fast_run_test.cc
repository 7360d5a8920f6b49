// logcab's loop on threads (FastRecordLoop) against the loop of one record
// after another that run_plain() takes: whole runs on random logs with
// rejects of every kind, on 1, 2 and 8 threads and chunks of many sizes,
// give the same files and console byte for byte; a failed write stops both
// at the same record.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logcab/fast_run.h"
#include "logcab/logcab.h"
#include "logfile/log_io.h"
#include "logfile/memory.h"
#include "run_outputs.h"
#include "support.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// 1991-11-23 00:00:00 UTC.
constexpr std::int32_t kStart = 690854400;

// A log of contacts among few calls (so that there are dupes, uniques and
// near calls), with records of every kind that is not written: bands
// outside 1 to 6, times of 0 and before 1930, calls empty, with a control
// byte, a blank, no zero byte (too long for the column) or refused by
// --strict, short texts with a blank or a byte outside printable ASCII, and
// long values too long for an exchange's column; calls in lower case, and
// days out of order.
std::string random_log(std::mt19937& rnd, std::size_t n, char mode_letter) {
    static const char* const kCalls[] = {"K1ABC", "K1ABD",  "k1abc", "DL1XYZ",
                                         "G4A",   "JA1QRP", "N0X",   "N0XY",
                                         "W1AW",  "VE3/P",  "K1A/",  "AB1234567890"};
    static const char* const kTexts[] = {"CT", "12 ", "A B", "abcd", "\x7f", "5", ""};
    std::vector<logfile::QsoRecord> records;
    for (std::size_t i = 0; i < n; ++i) {
        std::string call = kCalls[rnd() % 12];
        if (rnd() % 3 == 0) call += static_cast<char>('A' + rnd() % 4);
        auto band = static_cast<std::int8_t>(1 + rnd() % 6);
        auto t = static_cast<std::int32_t>(kStart + (rnd() % 20) * 86400 + rnd() % 86400);
        switch (rnd() % 40) {
            case 0:
                band = 0;
                break;
            case 1:
                band = static_cast<std::int8_t>(rnd() % 2 ? 7 : -1);
                break;
            case 2:
                t = 0;
                break;
            case 3:
                t = -1262304000 - static_cast<std::int32_t>(rnd() % 100);
                break;
            case 4:
                call.clear();
                break;
            case 5:
                call[0] = '\x01';
                break;
            case 6:
                call = "K1 AB";
                break;
            case 7:
                call = "ABCDEFGHIJKLMN";  // all 14 bytes, no zero byte
                break;
        }
        logfile::QsoRecord r = test_support::make_record(
            "", band, t, static_cast<std::int16_t>(rnd() % 10 ? rnd() % 1000 : rnd()),
            kTexts[rnd() % 7], static_cast<std::int32_t>(140000 + rnd() % 4000),
            static_cast<std::int32_t>(rnd() % 10 ? rnd() % 100000 : rnd()),
            static_cast<std::uint8_t>(rnd() % 4));
        std::memcpy(r.call.data(), call.data(), std::min(call.size(), r.call.size()));
        records.push_back(r);
    }
    return test_support::log_bytes(records, mode_letter, "TEST");
}

using logcab_test::Outputs;
using logcab_test::outputs_of;
using logcab_test::Run;

Run on_threads(unsigned threads, std::size_t chunk_records) {
    return [=](const logcab::Options& o, const logfile::Console& console) {
        return logcab::run_on_threads(o, console, threads, chunk_records);
    };
}

const std::vector<std::vector<std::string>> kOptionSets = {
    {"--contest", "CQ-WW-CW", "--call", "N0CALL", "--layout", "cqww", "--map", "long1=FREQ:100hz",
     "--sent", "14", "--rcvd", "number"},
    {"--contest", "TEST", "--call", "N0CALL", "--dupe", "band-mode", "--sent-serial", "long2",
     "--rcvd", "text,number", "--strict", "--break", "5"},
    {"--contest", "TEST", "--call", "N0CALL", "--mode", "ssb", "--sent", "5NN", "--rcvd", "text"},
};

// Chunks of one record, of a few (so that the ring of chunks goes round
// many times), of the run's size, and of more than a read of the log
// (4096 records), which then go to the chunk straight from the file.
const std::size_t kChunkSizes[] = {1, 7, logcab::FastRecordLoop::kChunkRecords, 5000};

TEST(FastRecordLoop, WritesWhatThePlainRunWritesOnAnyNumberOfThreads) {
    std::mt19937 rnd(28);
    ScratchDir dir;
    for (int round = 0; round < 3; ++round) {
        std::string log =
            random_log(rnd, 3000 + 1000 * static_cast<std::size_t>(round), round == 1 ? 'C' : 0);
        if (round == 2) log.resize(log.size() - 20);  // a piece of a record at the end
        write_file(dir / "LOG.bin", log);
        for (const std::vector<std::string>& args : kOptionSets) {
            const Outputs plain = outputs_of(logcab::run_plain, args, dir);
            ASSERT_EQ(plain.status, 0) << plain.err;
            ASSERT_FALSE(plain.rej.empty());
            for (const unsigned threads : {1u, 2u, 8u}) {
                for (const std::size_t chunk : kChunkSizes) {
                    SCOPED_TRACE(testing::Message() << "round " << round << ", " << args[1] << ", "
                                                    << threads << " threads, chunks of " << chunk);
                    EXPECT_TRUE(outputs_of(on_threads(threads, chunk), args, dir) == plain);
                }
            }
        }
    }
}

// Logs that end where a chunk or a read ends, or in its first record, and
// logs of no record at all or not even a header.
TEST(FastRecordLoop, LogsThatEndAtAChunksEdge) {
    std::mt19937 rnd(1);
    const std::string log = random_log(rnd, 2 * 4096 + 1, 'C');
    ScratchDir dir;
    for (const std::size_t records : {0u, 1u, 7u, 8u, 14u, 1024u, 1025u, 4096u, 5000u, 8193u}) {
        for (const std::size_t cut : {0u, 1u, 36u}) {
            write_file(dir / "LOG.bin",
                       log.substr(0, logfile::kHeaderSize + records * logfile::kRecordSize + cut));
            const Outputs plain = outputs_of(logcab::run_plain, kOptionSets[0], dir);
            for (const std::size_t chunk : kChunkSizes) {
                SCOPED_TRACE(testing::Message()
                             << records << " records and " << cut << " bytes, chunks of " << chunk);
                EXPECT_TRUE(outputs_of(on_threads(8, chunk), kOptionSets[0], dir) == plain);
            }
        }
    }
    write_file(dir / "LOG.bin", log.substr(0, logfile::kHeaderSize - 1));
    const Outputs plain = outputs_of(logcab::run_plain, kOptionSets[0], dir);
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(outputs_of(on_threads(8, 7), kOptionSets[0], dir) == plain);
}

// Where there is no memory for a large buffer, the small ones do the work:
// the reader's reads are then of a few records, fewer than a chunk's; with
// none for the ring, the run goes one record after another.
TEST(FastRecordLoop, ShortOfMemory) {
    std::mt19937 rnd(3);
    ScratchDir dir;
    write_file(dir / "LOG.bin", random_log(rnd, 3000, 'C'));
    const Outputs plain = outputs_of(logcab::run_plain, kOptionSets[1], dir);
    void* (*const source)(std::size_t) = logfile::buffer_source;
    static std::size_t refused;
    for (const std::size_t size :
         {logfile::LogReader::kRecordsPerRead * logfile::kRecordSize, std::size_t{0}}) {
        refused = size;
        logfile::buffer_source = [](std::size_t n) -> void* {
            return refused == 0 || n == refused ? nullptr : std::malloc(n);
        };
        const Outputs fast = outputs_of(on_threads(8, 100), kOptionSets[1], dir);
        logfile::buffer_source = source;
        EXPECT_TRUE(fast == plain) << "refused " << size;
    }
}

// The Cabrillo file and the list of rejects grow side by side, and under a
// limit of the files' size the first of them to reach it fails a write:
// the run stops at the record after, so that the other has no later
// record to fail at, and the message names the file the plain run's names.
// Which is first depends on how fast each grows: with two records in five
// on band ALL the Cabrillo file reaches a size a little before the list,
// with one in two the list long before.
TEST(FastRecordLoop, AFailedWriteStopsItWhereThePlainRunStops) {
    const std::vector<std::string> args = {"--contest", "TEST", "--call", "N0CALL",
                                           "--sent",    "14",   "--rcvd", "number"};
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto hold = std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> failures;
    ScratchDir dir;
    for (const int fifths : {2, 0}) {
        std::vector<logfile::QsoRecord> records;
        for (int i = 0; i < 16000; ++i) {
            char call[16];
            std::snprintf(call, sizeof call, "K%07d", i);
            const bool all = fifths > 0 ? i % 5 < fifths : i % 2 == 0;
            records.push_back(test_support::make_record(
                call, static_cast<std::int8_t>(all ? 0 : 1 + i % 6), kStart + 60 * i));
        }
        write_file(dir / "LOG.bin", test_support::log_bytes(records, 'C', "LOG"));
        for (const rlim_t limit : {100u << 10, 300u << 10, 600u << 10}) {
            struct rlimit small = old;
            small.rlim_cur = limit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            const Outputs plain = outputs_of(logcab::run_plain, args, dir);
            for (const std::size_t chunk : kChunkSizes) {
                SCOPED_TRACE(testing::Message()
                             << "files of at most " << limit << " bytes, chunks of " << chunk);
                EXPECT_TRUE(outputs_of(on_threads(8, chunk), args, dir) == plain) << plain.err;
            }
            failures.push_back(plain.err);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        }
    }
    std::signal(SIGXFSZ, hold);
    for (const char* name : {"LOG.cbr: File too large", "LOG.rej: File too large"}) {
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const std::string& e) {
            return e.find(name) != e.npos;
        })) << name;
    }
}

}  // namespace
