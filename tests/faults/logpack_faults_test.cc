// logpack on hostile listings and a full disk: it never crashes, reports
// what it read, writes only whole records and never changes the listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/record.h"
#include "support.h"

namespace {

using namespace std::string_literals;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// What logpack prints for a listing: the text up to its first Ctrl-Z with
// its CRs dropped, taken in pieces of at most 99 characters up to a line
// feed; the first piece of more than 80 stops the run, and every piece that
// begins with a digit is a data line.
struct Console {
    std::string out;
    long data_lines = 0;
};

Console console_for(const std::string& listing) {
    std::string text;
    for (char c : listing) {
        if (c == 26) break;
        if (c != '\r') text.push_back(c);
    }
    Console c;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = text.find('\n', at);
        n = n == std::string::npos ? text.size() - at : n + 1 - at;
        if (n > 99) n = 99;
        if (n > 80) {
            c.out += "Line " + std::to_string(c.data_lines + 1) +
                     " too long!!  Terminating conversion.\n";
            return c;
        }
        if (text[at] >= '0' && text[at] <= '9' && ++c.data_lines % 100 == 0)
            c.out += "LOGPACK: " + std::to_string(c.data_lines) + " calls read\r";
        at += n;
    }
    c.out += "LOGPACK: " + std::to_string(c.data_lines) + " calls read\n";
    return c;
}

// Every record as packing writes it: flag bits 2 to 7 clear, a zero byte at
// offsets 29 and 34, trailer -1, a band code 1 to 6.
void expect_packed_records(const std::string& bin, const std::string& what) {
    for (std::size_t at = logfile::kHeaderSize; at + logfile::kRecordSize <= bin.size();
         at += logfile::kRecordSize) {
        const auto* r = reinterpret_cast<const unsigned char*>(bin.data() + at);
        ASSERT_EQ(r[14] & 0xFC, 0) << what << " at " << at;
        ASSERT_EQ(r[29], 0) << what << " at " << at;
        ASSERT_EQ(r[34], 0) << what << " at " << at;
        ASSERT_EQ(r[35], 0xFF) << what << " at " << at;
        ASSERT_EQ(r[36], 0xFF) << what << " at " << at;
        ASSERT_TRUE(r[15] >= 1 && r[15] <= 6) << what << " at " << at;
    }
}

// Random listings: bytes of every value, and lines of digits, letters,
// blanks, NULs, tabs, lone CRs and other bytes in random order, with a
// Ctrl-Z now and then.
TEST(LogpackFaults, RandomBytes) {
    std::mt19937 rng(20261220);
    const std::string letters = "0123456789012345678901234567890123456789/_-ABCDKLMNOW\t";
    ScratchDir dir;
    for (int round = 0; round < 40; ++round) {
        std::string res(rng() % 20000, '\0');
        const bool uniform = round % 4 == 0;
        for (char& c : res) {
            const auto v = static_cast<std::uint32_t>(rng());
            const std::uint32_t pick = v % 100;
            if (uniform || pick < 3) {
                c = static_cast<char>(v >> 8);
                if (!uniform && c == 26 && v % 7 != 0) c = '\0';
            } else if (pick < 6) {
                c = '\n';
            } else if (pick < 30) {
                c = ' ';
            } else if (pick < 32) {
                c = '\r';
            } else {
                c = letters[(v >> 8) % letters.size()];
            }
        }
        write_file(dir / "LOG.res", res);
        const auto r = run_program(LOGPACK_PATH, {"LOG"}, dir.path());
        const Console expected = console_for(res);
        ASSERT_EQ(r.signal, 0) << round;
        ASSERT_EQ(r.exit_status, 0) << round;
        ASSERT_EQ(r.out, expected.out) << round;
        ASSERT_EQ(r.err, "") << round;
        ASSERT_EQ(read_file(dir / "LOG.res"), res) << round;
        const std::string bin = read_file(dir / "LOG.bin");
        ASSERT_EQ((bin.size() - logfile::kHeaderSize) % logfile::kRecordSize, 0u) << round;
        ASSERT_LE(static_cast<long>((bin.size() - logfile::kHeaderSize) / logfile::kRecordSize),
                  expected.data_lines)
            << round;
        ASSERT_EQ(bin.substr(0, logfile::kHeaderSize), log_bytes({}, 0, "LOG")) << round;
        expect_packed_records(bin, std::to_string(round));
    }
}

// Lines of a megabyte, NUL bytes, lone CRs and a Ctrl-Z in the middle of a
// line: the run reads them as the listing rules say and ends normally.
TEST(LogpackFaults, LinesOfAnyContent) {
    const std::string line = "474647010 1 20 K1ABC 0 MA ______\r\n";
    const logfile::QsoRecord k1abc = make_record("K1ABC", 4, 474647010, 0, "MA");
    const std::string megabyte(1 << 20, '1');
    const struct {
        const char* what;
        std::string listing;
        std::string out;
        std::vector<logfile::QsoRecord> records;
    } cases[] = {
        {"a megabyte line of digits",
         line + megabyte + "\r\n" + line,
         "Line 2 too long!!  Terminating conversion.\n",
         {k1abc}},
        {"a megabyte line that does not begin with a digit",
         line + " " + megabyte,
         "Line 2 too long!!  Terminating conversion.\n",
         {k1abc}},
        {"a megabyte line after a Ctrl-Z",
         line + "\x1a" + megabyte,
         "LOGPACK: 1 calls read\n",
         {k1abc}},
        {"a megabyte of line feeds",
         std::string(1 << 20, '\n') + line,
         "LOGPACK: 1 calls read\n",
         {k1abc}},
        {"a NUL in the call ends it",
         "474647010 1 20 K1\0ABC 0 MA ______\r\n"s,
         "LOGPACK: 1 calls read\n",
         {make_record("K1", 4, 474647010, 0, "MA")}},
        {"a NUL ends a number",
         "474647010 1 20 K1ABC 12\0003 MA ______ 45\0006\r\n"s,
         "LOGPACK: 1 calls read\n",
         {make_record("K1ABC", 4, 474647010, 12, "MA", 45)}},
        {"a line that begins with a NUL is no data line",
         "\0"s + line + line,
         "LOGPACK: 1 calls read\n",
         {k1abc}},
        {"a lone CR inside a call is dropped",
         "474647010 1 20 K1\rABC 0 MA ______\r\n",
         "LOGPACK: 1 calls read\n",
         {k1abc}},
        // The CR is no line end: the second line runs on as the first one's
        // longs and flags.
        {"a lone CR at a line end joins two lines",
         "474647010 1 20 K1ABC 0 MA ______\r474647010 1 40 W1AW 0 MA ______\r\n",
         "LOGPACK: 1 calls read\n",
         {make_record("K1ABC", 4, 474647010, 0, "MA", 1, 40)}},
        {"a Ctrl-Z in the middle of a line ends the text",
         "474647010 1 20 K1ABC 0 MA ___\x1a___ 5 6 1 1\r\n" + line,
         "LOGPACK: 1 calls read\n",
         {k1abc}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "LOG.res", c.listing);
        const auto r = run_program(LOGPACK_PATH, {"LOG"}, dir.path());
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.exit_status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(read_file(dir / "LOG.bin"), log_bytes(c.records, 0, "LOG")) << c.what;
        EXPECT_TRUE(read_file(dir / "LOG.res") == c.listing) << c.what;
    }
}

// A log that cannot be written whole, from a listing long enough to fill
// the write buffer many times and from one that stops at an over-long
// line: the failed write is what the run reports, the listing is left as
// it was, and so is the old log.
TEST(LogpackFaults, FullDisk) {
    std::string listing;
    for (int i = 0; i < 20000; ++i)
        listing += "474647010 1 20 K1ABC 0 MA ______\r\n";
    for (const std::string& res : {listing, listing.substr(0, 340) + std::string(100, '1')}) {
        ScratchDir dir;
        write_file(dir / "LOG.res", res);
        write_file(dir / "LOG.bin", "the old log");
        const auto r =
            run_program(LOGPACK_PATH, {"LOG"}, dir.path(), {}, test_support::file_size_limit(100));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, "cannot write LOG.bin: File too large\n");
        EXPECT_TRUE(read_file(dir / "LOG.res") == res);
        EXPECT_EQ(read_file(dir / "LOG.bin"), "the old log");
        if (res.size() < 1000) {
            EXPECT_EQ(r.out, "Line 11 too long!!  Terminating conversion.\n");
        } else {
            // The counts up to the failed write, and no closing count.
            std::string progress;
            for (int k = 100; progress.size() < r.out.size(); k += 100)
                progress += "LOGPACK: " + std::to_string(k) + " calls read\r";
            EXPECT_EQ(r.out, progress);
            EXPECT_LT(r.out.size(), console_for(res).out.size() / 2);
        }
    }
}

}  // namespace
