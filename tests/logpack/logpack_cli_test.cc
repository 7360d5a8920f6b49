// Runs the real logpack (and logdump for round trips) in a scratch folder
// and compares whole files and whole console output.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/utc.h"
#include "support.h"

namespace {

using logfile::QsoRecord;
using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

test_support::ProgramResult logpack(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run_program(LOGPACK_PATH, args, dir.path());
}

// A small fixed-seed generator, so every run tests the same log.
class Random {
  public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::int32_t in(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }

  private:
    std::uint64_t state_ = 12345;
};

// A log of contacts between two moments, with every field a listing carries
// through unchanged, and bytes that the packer rewrites (other flag bits,
// the trailer) set at random.
std::vector<QsoRecord> contest_log(int n, std::int32_t from, std::int32_t to) {
    static const char* const kCalls[] = {"K1ABC",         "W1AW",  "DL1ABC", "VE3XYZ",
                                         "G4ABC",         "JA1XX", "OH2BH",  "N0CALL",
                                         "VP2E/K1ABC/MM", "F5A",   "K",      "ZS6/DL1A"};
    static const char* const kShort[] = {"MA", "599", "OH", "5NN", "CT", "1A", "ON", "Q"};
    Random rnd;
    std::vector<QsoRecord> log;
    for (int i = 0; i < n; ++i) {
        QsoRecord r =
            make_record(kCalls[rnd.next() % 12], static_cast<std::int8_t>(rnd.in(0, 6)),
                        rnd.in(from, to), static_cast<std::int16_t>(rnd.in(-99, 9999)),
                        kShort[rnd.next() % 8], rnd.in(-99999999, 999999999),
                        rnd.in(-99999999, 999999999), static_cast<std::uint8_t>(rnd.next() & 0xFF));
        r.trailer = static_cast<std::int16_t>(rnd.in(-32768, 32767));
        log.push_back(r);
    }
    return log;
}

// What a record becomes through the listing and back: the second 30, an
// hour less from 29 April 02:00 to 24 October 01:59 UTC, band 0 as 2, only
// the two flag bits and the trailer -1.
QsoRecord through_listing(QsoRecord r) {
    const logfile::UtcTime tm = logfile::utc_breakdown(r.qso_time);
    const int at = (tm.mon * 100 + tm.mday) * 100 + tm.hour;
    const bool in_window = at >= (3 * 100 + 29) * 100 + 2 && at < (9 * 100 + 24) * 100 + 2;
    // 2038-01-19 03:14:07 comes back as 03:14:30, past the last time value:
    // it wraps.
    const std::int64_t t = std::int64_t{r.qso_time} - r.qso_time % 60 + 30 - (in_window ? 3600 : 0);
    r.qso_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(t));
    if (r.band_code == 0) r.band_code = 2;
    r.flags &= 0x03;
    r.trailer = -1;
    return r;
}

void expect_round_trip(const std::vector<QsoRecord>& log, const std::string& out) {
    ScratchDir dir;
    write_file(dir / "LOG.bin", log_bytes(log, 'C', "CONTEST"));
    ASSERT_EQ(run_program(LOGDUMP_PATH, {"LOG"}, dir.path()).exit_status, 0);
    std::filesystem::rename(dir / "LOG.res", dir / "PACKED.res");
    const std::string listing = read_file(dir / "PACKED.res");

    const auto r = logpack(dir, {"PACKED"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    std::vector<QsoRecord> expected;
    for (const QsoRecord& q : log)
        expected.push_back(through_listing(q));
    EXPECT_EQ(read_file(dir / "PACKED.bin"), log_bytes(expected, 0, "PACKED"));
    EXPECT_EQ(read_file(dir / "PACKED.res"), listing);
}

TEST(LogpackCli, RoundTripThroughTheListing) {
    std::vector<QsoRecord> log = contest_log(250, 315532800, 946684799);  // 1980 to 1999
    // The edges of the daylight window.
    for (std::int32_t t : {483587999, 483588000, 483591599, 498963599, 498963600, 498967199,
                           498967200, 452051999, 452052000})
        log.push_back(make_record("W1AW", 3, t, 1, "MA"));
    expect_round_trip(
        log, "LOGPACK: 100 calls read\rLOGPACK: 200 calls read\rLOGPACK: 259 calls read\n");
}

// Listing dates from 2000 on have a three-digit year; they come back too.
TEST(LogpackCli, RoundTripFrom2000On) {
    std::vector<QsoRecord> log = contest_log(60, 946684800, 2147483647);  // 2000 to 2038
    for (std::int32_t t : {946684800, 951825599, 951825600, 2082758399, 2147483647})
        log.push_back(make_record("W1AW", 3, t, 1, "MA"));
    expect_round_trip(log, "LOGPACK: 65 calls read\n");
}

TEST(LogpackCli, AnEmptyListingGivesTheHeaderAlone) {
    for (const std::string& listing : {std::string(), dos("comment\n\n -1\n")}) {
        ScratchDir dir;
        write_file(dir / "LOG.res", listing);
        write_file(dir / "LOG.bin", "old log");
        const auto r = logpack(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, "LOGPACK: 0 calls read\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "LOG.bin"), "LOG" + std::string(395, '\0'));
    }
}

// The name is used as typed, of any length; the header keeps its first 35
// characters and zeros in every other byte.
TEST(LogpackCli, TheNameAsTyped) {
    ScratchDir dir;
    const std::string name = "contest.2024/" + std::string(40, 'N');
    std::filesystem::create_directory(dir / "contest.2024");
    write_file(dir / (name + ".res"), dos("474647010 1 20 K1ABC 0 MA ______\n"));
    const auto r = logpack(dir, {name, "ignored"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "LOGPACK: 1 calls read\n");
    const std::string bin = read_file(dir / (name + ".bin"));
    EXPECT_EQ(bin.substr(0, 398), name.substr(0, 35) + std::string(363, '\0'));
    EXPECT_EQ(bin.size(), 398u + 37u);
}

TEST(LogpackCli, NoArgument) {
    ScratchDir dir;
    const auto r = logpack(dir, {});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "no file specified\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LogpackCli, UnopenableFiles) {
    {
        ScratchDir dir;
        const auto r = logpack(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "cannot open LOG.res\n");
        EXPECT_EQ(r.err, "logpack: LOG.res: No such file or directory\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "LOG.res");
        const auto r = logpack(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "cannot open LOG.res\n");
        EXPECT_EQ(r.err, "logpack: LOG.res: Is a directory\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.bin"));
    }
    {
        ScratchDir dir;
        write_file(dir / "LOG.res", "474647010 1 20 K1ABC 0 MA ______\r\n");
        std::filesystem::create_directory(dir / "LOG.bin");
        const auto r = logpack(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "cannot open LOG.bin\n");
        EXPECT_EQ(r.err, "logpack: LOG.bin: Is a directory\n");
        EXPECT_EQ(read_file(dir / "LOG.res"), "474647010 1 20 K1ABC 0 MA ______\r\n");
    }
}

TEST(LogpackCli, FullDiskIsReported) {
    for (int lines : {1, 5000}) {
        ScratchDir dir;
        std::string listing;
        for (int i = 0; i < lines; ++i)
            listing += "474647010 1 20 K1ABC 0 MA ______\r\n";
        write_file(dir / "LOG.res", listing);
        const auto r = test_support::run_program(LOGPACK_PATH, {"LOG"}, dir.path(), {},
                                                 test_support::file_size_limit(10));
        EXPECT_EQ(r.exit_status, 1) << lines;
        EXPECT_EQ(r.signal, 0) << lines;
        EXPECT_EQ(r.err, "cannot write LOG.bin: File too large\n") << lines;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.bin")) << lines;
        // No final count after a failed write.
        EXPECT_EQ(r.out.find('\n'), std::string::npos) << lines;
    }
}

}  // namespace
