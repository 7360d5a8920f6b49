// logdump on damaged and hostile logs: it never crashes, lists exactly the
// whole records there are, and never changes the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/listing.h"
#include "support.h"

namespace {

using test_support::dos;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

std::string listing_of(const std::string& bin) {
    std::string text;
    logfile::ListingFormatter formatter;
    std::int64_t n = 0;
    for (std::size_t at = 398; at + 37 <= bin.size(); at += 37) {
        char line[logfile::kMaxListingLine];
        text.append(line, formatter.format(logfile::decode_record(bin.data() + at), ++n, line));
    }
    return dos(text);
}

std::string count_message(std::size_t n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "LOGDUMP: %4zu calls read\n", n);
    return buf;
}

// A log cut at every byte of its header and first records.
TEST(LogdumpFaults, TruncatedAtEveryOffset) {
    const std::string full = test_support::log_bytes(
        {test_support::make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 1),
         test_support::make_record("VP2E/K1ABC", 1, 0, -5),
         test_support::make_record("W1AW/P", 6, 947944980, 1000, "ABCD")},
        'C', "LOG");
    ScratchDir dir;
    for (std::size_t size = 0; size <= full.size(); ++size) {
        const std::string bin = full.substr(0, size);
        write_file(dir / "LOG.bin", bin);
        const auto r = run_program(LOGDUMP_PATH, {"LOG"}, dir.path());
        const std::size_t records = size > 398 ? (size - 398) / 37 : 0;
        ASSERT_EQ(r.signal, 0) << size;
        ASSERT_EQ(r.exit_status, 0) << size;
        ASSERT_EQ(r.out, count_message(records)) << size;
        ASSERT_EQ(read_file(dir / "LOG.res"), listing_of(bin)) << size;
        ASSERT_EQ(read_file(dir / "LOG.bin"), bin) << size;
    }
}

// Random bytes of every kind: band codes outside the table, texts without a
// zero byte, line feeds in calls, negative and extreme times.
TEST(LogdumpFaults, RandomBytes) {
    std::mt19937 rng(20261220);
    ScratchDir dir;
    for (int round = 0; round < 20; ++round) {
        std::string bin(398 + 37 * static_cast<std::size_t>(rng() % 300) + rng() % 37, '\0');
        for (char& c : bin)
            c = static_cast<char>(rng());
        write_file(dir / "LOG.bin", bin);
        const auto r = run_program(LOGDUMP_PATH, {"LOG"}, dir.path());
        ASSERT_EQ(r.signal, 0) << round;
        ASSERT_EQ(r.exit_status, 0) << round;
        ASSERT_EQ(read_file(dir / "LOG.res"), listing_of(bin)) << round;
        ASSERT_EQ(read_file(dir / "LOG.bin"), bin) << round;
    }
}

// A listing that cannot be written whole, from a log long enough to fill
// the write buffer many times: the counts up to the failed write, the
// failure, and the log and the old listing as they were.
TEST(LogdumpFaults, FullDisk) {
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < 20000; ++i)
        records.push_back(test_support::make_record("K" + std::to_string(i), 2, 474647010 + i));
    const std::string bin = test_support::log_bytes(records, 'C', "LOG");
    ScratchDir dir;
    write_file(dir / "LOG.bin", bin);
    write_file(dir / "LOG.res", "the old listing");
    const auto r =
        run_program(LOGDUMP_PATH, {"LOG"}, dir.path(), {}, test_support::file_size_limit(100000));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "cannot write LOG.res: File too large\n");
    EXPECT_EQ(read_file(dir / "LOG.res"), "the old listing");
    std::string progress;
    for (int k = 100; progress.size() < r.out.size(); k += 100) {
        char line[64];
        std::snprintf(line, sizeof line, "LOGDUMP: %4d calls read\r", k);
        progress += line;
    }
    EXPECT_EQ(r.out, progress);
    // The listing stopped at the failed write, long before its end.
    EXPECT_EQ(r.out.find("LOGDUMP: 10000"), std::string::npos);
    EXPECT_TRUE(read_file(dir / "LOG.bin") == bin);
}

}  // namespace
