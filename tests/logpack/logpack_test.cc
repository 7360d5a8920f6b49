// The run of logpack in-process, on a clock that stands still.
#include "logpack/logpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_source.h"
#include "log_builder.h"
#include "support.h"

namespace {

using logpack::Clock;
using logpack_test::FakeSource;
using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

constexpr logfile::ClockDate kStartDate{1991, 11, 23};
constexpr logfile::ClockTime kStartTime{10, 20, 45, 40};

std::string contents(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

struct Packed {
    int status;
    std::string out;
    std::string err;
    std::string bin;
};

// Packs listing as LOG.res in a scratch folder with clock.
Packed pack(const std::string& listing, Clock& clock) {
    ScratchDir dir;
    write_file(dir / "LOG.res", listing);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::string base = (dir / "LOG").string();
    Packed p;
    p.status = logpack::run(base, {out, err}, clock);
    p.out = contents(out);
    p.err = contents(err);
    p.bin = read_file(dir / "LOG.bin");
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(read_file(dir / "LOG.res"), listing);
    return p;
}

Packed pack(const std::string& listing) {
    FakeSource source;
    Clock clock(kStartDate, kStartTime, source);
    return pack(listing, clock);
}

// A data line of n characters before its line feed (n at least 32), and the
// record it gives.
std::string line_of(std::size_t n) {
    std::string line = "474647010 1 20 K1ABC 0 MA ______";
    line.resize(n, ' ');
    return line;
}
const logfile::QsoRecord kRecord = make_record("K1ABC", 4, 474647010, 0, "MA");

std::string header_and(std::size_t records, const std::string& base) {
    return log_bytes(std::vector<logfile::QsoRecord>(records, kRecord), 0, base);
}

// A line may have 80 characters with its line feed, after its CRs are
// dropped; the first longer line ends the run, whatever it begins with, and
// is reported by the count of data lines before it plus 1.
TEST(LogpackRun, TheEightyCharacterRule) {
    const struct {
        std::string listing;
        std::size_t records;
        std::string out;
    } cases[] = {
        {line_of(79) + "\n", 1, "LOGPACK: 1 calls read\n"},
        {line_of(79) + "\r\n", 1, "LOGPACK: 1 calls read\n"},
        {line_of(79) + "\r\r\r\n" + line_of(80), 2, "LOGPACK: 2 calls read\n"},
        {"comment\n\n" + line_of(77) + "\n" + line_of(79) + "\n" + line_of(78) + "\n" +
             line_of(40) + "\n" + line_of(32) + "\n" + line_of(80) + "\n" + line_of(40) + "\n",
         5, "Line 6 too long!!  Terminating conversion.\n"},
        {line_of(40) + "\n" + " " + line_of(79) + "\n" + line_of(40) + "\n", 1,
         "Line 2 too long!!  Terminating conversion.\n"},
        {line_of(40) + "\n" + line_of(150) + "\n" + line_of(40) + "\n", 1,
         "Line 2 too long!!  Terminating conversion.\n"},
        {line_of(81), 0, "Line 1 too long!!  Terminating conversion.\n"},
    };
    for (const auto& c : cases) {
        const Packed p = pack(c.listing);
        EXPECT_EQ(p.status, 0) << c.listing;
        EXPECT_EQ(p.out, c.out) << c.listing;
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.bin.size(), logfile::kHeaderSize + c.records * logfile::kRecordSize)
            << c.listing;
    }
}

// Only lines that begin with a digit count; a dropped line counts too. The
// count shows after every 100th data line and at the end.
TEST(LogpackRun, CountsDataLinesAndSkipsTheRest) {
    std::string listing;
    std::size_t records = 0;
    for (int i = 1; i <= 250; ++i) {
        if (i % 7 == 0) listing += " " + line_of(40) + "\nK1ABC\n\n-5 1 20 K1ABC 0 MA ______\n";
        if (i % 10 == 0) {
            listing += "474647010 1 20 K1ABC 0 MA\n";  // no placeholder
        } else {
            listing += line_of(40) + "\n";
            ++records;
        }
    }
    const Packed p = pack(dos(listing));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "LOGPACK: 100 calls read\rLOGPACK: 200 calls read\rLOGPACK: 250 calls read\n");
    EXPECT_EQ(p.bin.size(), logfile::kHeaderSize + records * logfile::kRecordSize);
}

TEST(LogpackRun, CarriageReturnsAreDroppedAndCtrlZEndsTheText) {
    const Packed p =
        pack("474647010 1 20 K1\rABC 0 MA ______\r\n\r\n" + line_of(40) + "\x1a" + line_of(40));
    EXPECT_EQ(p.out, "LOGPACK: 2 calls read\n");
    EXPECT_EQ(p.bin.substr(logfile::kHeaderSize), header_and(2, "").substr(logfile::kHeaderSize));
}

// The count does not wrap, so the line number of an over-long line is right
// past 32767.
TEST(LogpackRun, TheCountGoesPast32767) {
    std::string listing;
    for (int i = 0; i < 40000; ++i)
        listing += "0 1 20 K1ABC 0 MA\n";  // dropped: no placeholder
    listing += line_of(90) + "\n";
    const Packed p = pack(listing);
    EXPECT_EQ(p.status, 0);
    const std::string tail =
        "LOGPACK: 40000 calls read\rLine 40001 too long!!  Terminating conversion.\n";
    ASSERT_GE(p.out.size(), tail.size());
    EXPECT_EQ(p.out.substr(p.out.size() - tail.size()), tail);
    EXPECT_NE(p.out.find("LOGPACK: 32800 calls read\r"), std::string::npos);
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\r'), 400);
}

// The clock is set back to what it held when the run began, at the normal
// end and at the stop on an over-long line.
TEST(LogpackRun, SetsTheClockBack) {
    for (const std::string& tail : {std::string(), line_of(81) + "\n"}) {
        FakeSource source;
        Clock clock(kStartDate, kStartTime, source);
        const Packed p =
            pack("06/15/85 1423 1 20 K1ABC 0 MA ______\n01/15/84 0900 1\n" + tail, clock);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.bin.size(), logfile::kHeaderSize + logfile::kRecordSize);
        EXPECT_EQ(clock.get_date(), kStartDate);
        EXPECT_EQ(clock.get_time(), kStartTime);
    }
}

}  // namespace
