// Runs the real logdump in a scratch folder and compares whole files and
// whole console output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "log_builder.h"
#include "support.h"

namespace {

using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Runs the program at LOGDUMP_PATH with the scratch folder as its working folder, so a bare name
// such as LOG stands for dir/LOG.bin and the listing lands in dir/LOG.res.
test_support::ProgramResult logdump(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run_program(LOGDUMP_PATH, args, dir.path());
}

TEST(LogdumpCli, ListsEveryWholeRecordAndIgnoresTheTail) {
    ScratchDir dir;
    // The 20 bytes at the end are fewer than a record takes, so they must add neither a line to
    // the listing nor one to the count.
    const std::string bin =
        log_bytes({make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 0x01),
                   make_record("VP2E/K1ABC", 1, 0, -5, "-", -1, INT32_MIN, 0x02),
                   make_record("W1AW", 0, 947944980, 1000, "ABCDE", 0, 0, 0x03)},
                  'C', "CONTEST") +
        std::string(20, '\x55');
    write_file(dir / "LOG.bin", bin);

    const auto r = logdump(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "LOGDUMP:    3 calls read\n");
    EXPECT_EQ(r.err, "");
    // A time of 0 lists as 01/01/70 with the time columns blank. Years count from 1900, so 2000
    // prints as 100 and pushes the rest of its line one column to the right. The flag byte fills
    // the last two columns, bit 0 first: 0x01 gives "1 0", 0x02 gives "0 1" and 0x03 gives "1 1".
    EXPECT_EQ(
        read_file(dir / "LOG.res"),
        dos("01/15/85 1423    1  20 N0CALL         5   MA   ______ 123456789         0 1 0\n"
            "01/01/70         2 160 VP2E/K1ABC     -5  -    ______        -1 -2147483648 0 1\n"
            "01/15/100 1403    3 ALL W1AW           1000 ABCDE ______         0         0 1 1\n"));
    // The log is only read.
    EXPECT_EQ(read_file(dir / "LOG.bin"), bin);
}

TEST(LogdumpCli, NeverLooksAtTheHeader) {
    ScratchDir dir;
    std::string bin = log_bytes({make_record("K1ABC", 2, 474647010)});
    // Overwrites the 398 header bytes and stops right before the record. As 7 is odd, the first
    // 256 of them run through every byte value once.
    for (std::size_t i = 0; i < 398; ++i)
        bin[i] = static_cast<char>(i * 7 + 3);
    write_file(dir / "LOG.bin", bin);
    const auto r = logdump(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(
        read_file(dir / "LOG.res"),
        dos("01/15/85 1423    1  80 K1ABC          0        ______         0         0 0 0\n"));
}

TEST(LogdumpCli, ProgressAfterEvery100thRecord) {
    ScratchDir dir;
    std::vector<logfile::QsoRecord> records;
    std::string expected;
    for (int i = 1; i <= 250; ++i) {
        records.push_back(make_record("DL1ABC", 3, 474647010 + 60 * i));
        // 474647010 is 14:23:30 and record i is i minutes later, so minute runs on past 60: i =
        // 250 gives 273, which prints as 14 + 4 = 18 hours and 33 minutes, still on the same day.
        const int minute = 23 + i;
        char line[128];
        std::snprintf(
            line, sizeof line,
            "01/15/85 %02d%02d %4d  40 DL1ABC         0        ______         0         0 0 0\n",
            14 + minute / 60, minute % 60, i);
        expected += line;
    }
    write_file(dir / "LOG.bin", log_bytes(records));
    const auto r = logdump(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    // Progress counts end in a carriage return, so on a screen the next one overwrites them; the
    // final count alone ends the line.
    EXPECT_EQ(r.out,
              "LOGDUMP:  100 calls read\rLOGDUMP:  200 calls read\rLOGDUMP:  250 calls read\n");
    EXPECT_EQ(read_file(dir / "LOG.res"), dos(expected));
}

TEST(LogdumpCli, ALogWithoutRecordsGivesAnEmptyListing) {
    // An empty file, part of a header, a bare header, and a header with 36 bytes of an unfinished
    // record; none of them counts as an error.
    for (std::size_t size : {0u, 100u, 398u, 398u + 36u}) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", std::string(size, '\x01'));
        // With an older listing in place, the empty file read below shows that the run replaced it
        // rather than left it alone.
        write_file(dir / "LOG.res", "old listing\r\n");
        const auto r = logdump(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 0) << size;
        EXPECT_EQ(r.out, "LOGDUMP:    0 calls read\n") << size;
        EXPECT_EQ(read_file(dir / "LOG.res"), "") << size;
    }
}

TEST(LogdumpCli, TheNameIsUsedAsTyped) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "contest.2024");
    // The endings are added to the whole name, not swapped for one already there: LOG.BIN reads
    // LOG.BIN.bin and writes LOG.BIN.res. The dot in the folder name must not matter either.
    write_file(dir / "contest.2024" / "LOG.BIN.bin",
               log_bytes({make_record("K1ABC", 6, 474647010)}));
    const auto r = logdump(dir, {"contest.2024/LOG.BIN", "ignored"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "LOGDUMP:    1 calls read\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "contest.2024" / "LOG.BIN.res"));
}

TEST(LogdumpCli, NoArgument) {
    ScratchDir dir;
    const auto r = logdump(dir, {});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "no file specified\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A missing log: the message, the pause of 50 ticks (49 to 50 periods of
// 54.9 ms), and an existing listing left as it was.
TEST(LogdumpCli, MissingLogPausesAndTouchesNothing) {
    ScratchDir dir;
    write_file(dir / "LOG.res", "keep me\r\n");
    const auto start = std::chrono::steady_clock::now();
    const auto r = logdump(dir, {"LOG"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_status, 1);
    // The failure is told twice: a short message on standard output, and the file with the
    // system's reason on standard error.
    EXPECT_EQ(r.out, "cannot open LOG.bin\n");
    EXPECT_EQ(r.err, "logdump: LOG.bin: No such file or directory\n");
    EXPECT_EQ(read_file(dir / "LOG.res"), "keep me\r\n");
    // 49 periods of 54.925 ms make about 2691 ms, just above this bound. There is no upper bound,
    // since a busy host can stretch the run.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2690));
}

TEST(LogdumpCli, UnopenableFiles) {
    {
        // The log is a directory.
        ScratchDir dir;
        // On Linux a directory can be opened for reading and fails only when it is read, so a
        // successful open does not settle this case.
        std::filesystem::create_directory(dir / "LOG.bin");
        const auto r = logdump(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "cannot open LOG.bin\n");
        EXPECT_EQ(r.err, "logdump: LOG.bin: Is a directory\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.res"));
    }
    {
        // The listing cannot be created.
        ScratchDir dir;
        const std::string bin = log_bytes({make_record("K1ABC", 2, 474647010)});
        write_file(dir / "LOG.bin", bin);
        std::filesystem::create_directory(dir / "LOG.res");
        const auto r = logdump(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "cannot open LOG.res\n");
        EXPECT_EQ(r.err, "logdump: LOG.res: Is a directory\n");
        EXPECT_EQ(read_file(dir / "LOG.bin"), bin);
    }
}

TEST(LogdumpCli, FullDiskIsReported) {
    // One short line can wait in an output buffer until the file is closed, while 5000 lines are
    // far more likely to hit the limit midway. Both must end alike, with the partial listing gone.
    for (int records : {1, 5000}) {
        ScratchDir dir;
        write_file(dir / "LOG.bin",
                   log_bytes(std::vector<logfile::QsoRecord>(static_cast<std::size_t>(records),
                                                             make_record("K1ABC", 2, 474647010))));
        const auto r = test_support::run_program(LOGDUMP_PATH, {"LOG"}, dir.path(), {},
                                                 test_support::file_size_limit(10));
        EXPECT_EQ(r.exit_status, 1) << records;
        // Passing a file size limit raises SIGXFSZ, which by default ends the process. No signal
        // here means the failure came back as a write error that logdump could report itself.
        EXPECT_EQ(r.signal, 0) << records;
        EXPECT_EQ(r.err, "cannot write LOG.res: File too large\n") << records;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.res")) << records;
        // No final count after a failed write.
        EXPECT_EQ(r.out.find('\n'), std::string::npos) << records;
    }
}

}  // namespace
