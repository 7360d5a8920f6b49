// Runs the real logadif (and logdump, for an independent reading of the same
// log) in a scratch folder and compares whole files and console output.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log_builder.h"
#include "strict_adif.h"
#include "support.h"

namespace {

using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

const std::filesystem::path kExamples = EXAMPLES_DIR;
const std::vector<std::string> kExampleMaps = {
    "--map", "long1=FREQ:100hz", "--map", "long2=STX",
    "--map", "number=CQZ",       "--map", "text=SRX_STRING"};

test_support::ProgramResult logadif(const ScratchDir& dir, std::vector<std::string> args) {
    return run_program(LOGADIF_PATH, args, dir.path(), {}, {"env", "SOURCE_DATE_EPOCH=691113600"});
}

strict_adif::File read_adif(const std::filesystem::path& path) {
    strict_adif::File file;
    std::string error;
    EXPECT_TRUE(strict_adif::read(read_file(path), file, error)) << path << ": " << error;
    return file;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1))
        ++n;
    return n;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The columns of logdump's listing lines that every contact has: date,
// time, band and call (the example's calls and texts have no blanks).
struct Listed {
    std::string date, time, band, call;
};

std::vector<Listed> listed(const std::string& listing) {
    std::vector<Listed> lines;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        Listed l;
        std::string running;
        columns >> l.date >> l.time >> running >> l.band >> l.call;
        lines.push_back(l);
    }
    return lines;
}

// MM/DD/YY with years since 1900 as YYYYMMDD.
std::string adif_date(const std::string& listing_date) {
    const int years = std::stoi(listing_date.substr(6));
    return std::to_string(1900 + years) + listing_date.substr(0, 2) + listing_date.substr(3, 2);
}

TEST(LogadifCli, TheExampleLogGivesTheBundledFile) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    std::vector<std::string> args = kExampleMaps;
    args.push_back("contest");
    const auto r = logadif(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "LOGADIF: 220 records, 220 written, 0 rejected, 0 mapped values out of range\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "contest.adi"), read_file(kExamples / "contest.adi"));
    EXPECT_FALSE(std::filesystem::exists(dir / "contest.rej"));
}

// The bundled file read back strictly agrees with logdump's listing of the
// same log, record by record; the listing read with -l gives the same
// contacts at the minute.
TEST(LogadifCli, TheExampleAgreesWithLogdumpsListing) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    ASSERT_EQ(run_program(LOGDUMP_PATH, {"contest"}, dir.path()).exit_status, 0);
    const std::string listing = read_file(dir / "contest.res");
    const std::vector<Listed> lines = listed(listing);
    ASSERT_EQ(lines.size(), 220u);

    const std::string text = read_file(kExamples / "contest.adi");
    const strict_adif::File adif = read_adif(kExamples / "contest.adi");
    ASSERT_EQ(adif.records.size(), 220u);
    EXPECT_EQ(count_of(text, "<EOR>"), 220u);
    EXPECT_EQ(adif.header.at("ADIF_VER"), "3.1.3");
    EXPECT_EQ(adif.header.at("CREATED_TIMESTAMP"), "19911126 000000");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const strict_adif::Record& rec = adif.records[i];
        EXPECT_EQ(rec.at("CALL"), upper(lines[i].call)) << i;
        EXPECT_EQ(rec.at("QSO_DATE"), adif_date(lines[i].date)) << i;
        EXPECT_EQ(rec.at("TIME_ON").substr(0, 4), lines[i].time) << i;
        EXPECT_EQ(rec.at("BAND"), lines[i].band + "m") << i;
        EXPECT_EQ(rec.at("MODE"), "CW");
        EXPECT_EQ(rec.at("RST_SENT"), "599");
        EXPECT_EQ(rec.at("APP_CONTESTLOG_QSO"), std::to_string(i + 1));
        EXPECT_EQ(rec.at("STX"), std::to_string(i + 1));  // the example's serials
        EXPECT_TRUE(rec.count("FREQ") && rec.count("CQZ") && rec.count("SRX_STRING")) << i;
    }

    // The listing itself, with -l: a listing has no mode.
    std::vector<std::string> args = kExampleMaps;
    args.insert(args.end(), {"-l", "contest"});
    const auto r = logadif(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "LOGADIF: 220 records, 220 written, 0 rejected, 0 mapped values out of range; "
              "mode SSB assumed (the log has no mode: see --mode)\n");
    const strict_adif::File from_listing = read_adif(dir / "contest.adi");
    ASSERT_EQ(from_listing.records.size(), 220u);
    for (std::size_t i = 0; i < 220; ++i) {
        strict_adif::Record a = adif.records[i], b = from_listing.records[i];
        EXPECT_EQ(b.at("TIME_ON"), a.at("TIME_ON").substr(0, 4)) << i;
        EXPECT_EQ(b.at("MODE"), "SSB");
        EXPECT_EQ(b.at("RST_SENT"), "59");
        // Every other field is the same.
        for (const char* name : {"TIME_ON", "MODE", "RST_SENT"})
            a.erase(name), b.erase(name);
        EXPECT_EQ(a, b) << i;
    }
}

// One record of each kind that is not written, and mapped values out of
// range, with --strict on and off.
TEST(LogadifCli, RejectsAndValuesOutOfRange) {
    const std::vector<logfile::QsoRecord> log = {
        make_record("K1ABC", 4, 474647010, 5, "MA", 140123),    // 1: written
        make_record("W1AW", 0, 474647070, 5, "MA", 140123),     // 2: band 0
        make_record("W1AW", 7, 474647130, 5, "MA", 140123),     // 3: band 7
        make_record("W1AW", 4, 0, 5, "MA", 140123),             // 4: time 0
        make_record("", 4, 474647190, 5, "MA", 140123),         // 5: empty call
        make_record("K1\x9D", 4, 474647250, 5, "MA", 140123),   // 6: odd byte
        make_record("dl1abc", 4, 474647310, 41, "MA", 150000),  // 7: written, zone and freq dropped
        make_record("K1ABC/", 5, -1200000000, 5, "MA", 210000),  // 8: 1931, refused when strict
        make_record("W1AW", 5, -1300000000, 5, "MA", 210000),    // 9: 1928
    };
    const struct {
        bool strict;
        const char* out;
        const char* rej;
    } cases[] = {
        {false, "LOGADIF: 9 records, 3 written, 6 rejected, 2 mapped values out of range\n",
         "record 2: band ALL (code 0)\n"
         "    01/15/85 1424    2 ALL W1AW           5   MA   ______    140123         0 0 0\n"
         "record 3: no such band\n"
         "    01/15/85 1425    3 ??? W1AW           5   MA   ______    140123         0 0 0\n"
         "record 4: time 0\n"
         "    01/01/70         4  20 W1AW           5   MA   ______    140123         0 0 0\n"
         "record 5: empty call\n"
         "    01/15/85 1426    5  20                5   MA   ______    140123         0 0 0\n"
         "record 6: call with a byte outside printable ASCII\n"
         "    01/15/85 1427    6  20 K1\x9D            5   MA   ______    140123         0 0 0\n"
         "record 9: date before 1930\n"
         "    10/21/28 1653    9  15 W1AW           5   MA   ______    210000         0 0 0\n"},
        {true, "LOGADIF: 9 records, 2 written, 7 rejected, 2 mapped values out of range\n",
         nullptr},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", log_bytes(log, 'S'));
        std::vector<std::string> args = {"--map", "long1=FREQ:100hz", "--map", "number=CQZ",
                                         "LOG.bin"};
        if (c.strict) args.insert(args.begin(), "--strict");
        const auto r = logadif(dir, args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        const std::string rej = read_file(dir / "LOG.rej");
        if (c.rej) {
            EXPECT_EQ(rej, dos(c.rej));
        } else {
            EXPECT_NE(rej.find("record 8: call refused by --strict\r\n"), std::string::npos) << rej;
        }
        const strict_adif::File adif = read_adif(dir / "LOG.adi");
        ASSERT_EQ(adif.records.size(), c.strict ? 2u : 3u);
        EXPECT_EQ(adif.records[0].at("FREQ"), "14.0123");
        EXPECT_EQ(adif.records[0].at("CQZ"), "5");
        EXPECT_EQ(adif.records[0].at("MODE"), "SSB");
        EXPECT_EQ(adif.records[1].at("CALL"), "DL1ABC");
        EXPECT_EQ(adif.records[1].count("FREQ") + adif.records[1].count("CQZ"), 0u);
        if (!c.strict) {
            EXPECT_EQ(adif.records[2].at("QSO_DATE"), "19311223");
        }
    }
}

// Listing lines that cannot be contacts, and what -l passes over.
TEST(LogadifCli, ListingRejects) {
    const std::string long_line =
        "01/15/85 1423 8 20 K1ABC 5 MA ______ " + std::string(100, '9') + "\n";
    const std::string listing =
        "a heading line is passed over\n"
        "\n"
        "01/15/85 1423    1  20 k1abc          5   MA   ______    140123         0 1 0\n"
        "01/15/85 1424    2 ALL W1AW           5   MA   ______    140123         0 0 0\n"
        "01/15/85 1425    3  12 W1AW           5   MA   ______    140123         0 0 0\n"
        "01/01/70         4  20 W1AW           5   MA   ______    140123         0 0 0\n"
        "02/30/85 1426    5  20 W1AW           5   MA   ______    140123         0 0 0\n"
        "01/15/85 1427    6  20 W1AW           5\n"
        "474647010 7 40 N0CALL 1 OH ______\n" +
        long_line + "01/15/100 0001 9 10 K1\tA 1 OH ______";
    ScratchDir dir;
    write_file(dir / "LOG.res", dos(listing));
    const auto r = logadif(dir, {"--listing", "--mode", "CW", "LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "LOGADIF: 9 records, 2 written, 7 rejected\n");
    const std::string first_piece = long_line.substr(0, 128);
    EXPECT_EQ(
        read_file(dir / "LOG.rej"),
        dos("record 2: band ALL (code 0)\n"
            "    01/15/85 1424    2 ALL W1AW           5   MA   ______    140123         0 0 0\n"
            "record 3: no such band\n"
            "    01/15/85 1425    3  12 W1AW           5   MA   ______    140123         0 0 0\n"
            "record 4: no valid date and time\n"
            "    01/01/70         4  20 W1AW           5   MA   ______    140123         0 0 0\n"
            "record 5: no valid date and time\n"
            "    02/30/85 1426    5  20 W1AW           5   MA   ______    140123         0 0 0\n"
            "record 6: columns missing\n"
            "    01/15/85 1427    6  20 W1AW           5\n"
            "record 8: line too long\n"
            "    " +
            first_piece +
            "\n"
            "record 9: call with a byte outside printable ASCII\n"
            "    01/15/100 0001 9 10 K1\tA 1 OH ______\n"));
    const strict_adif::File adif = read_adif(dir / "LOG.adi");
    ASSERT_EQ(adif.records.size(), 2u);
    const strict_adif::Record first = {{"CALL", "K1ABC"},
                                       {"QSO_DATE", "19850115"},
                                       {"TIME_ON", "1423"},
                                       {"BAND", "20m"},
                                       {"MODE", "CW"},
                                       {"RST_SENT", "599"},
                                       {"APP_CONTESTLOG_QSO", "1"},
                                       {"APP_CONTESTLOG_NUMBER", "5"},
                                       {"APP_CONTESTLOG_TEXT", "MA"},
                                       {"APP_CONTESTLOG_LONG1", "140123"},
                                       {"APP_CONTESTLOG_LONG2", "0"},
                                       {"APP_CONTESTLOG_FLAG1", "1"},
                                       {"APP_CONTESTLOG_FLAG2", "0"}};
    EXPECT_EQ(adif.records[0], first);
    EXPECT_EQ(adif.records[1].at("TIME_ON"), "142330");  // a time value, as in a binary log
    EXPECT_EQ(adif.records[1].at("BAND"), "40m");
}

TEST(LogadifCli, StationOperatorAndContest) {
    ScratchDir dir;
    write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
    const auto r = logadif(
        dir, {"--station", "n0call", "--operator", "W1XYZ", "--contest", "ARRL-160", "LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "LOGADIF: 1 records, 1 written, 0 rejected\n");
    EXPECT_EQ(read_file(dir / "LOG.adi"),
              dos("LOG.bin, written as ADIF by logadif (contestlog " CONTESTLOG_VERSION ")\n"
                  "<ADIF_VER:5>3.1.3\n<PROGRAMID:10>contestlog\n"
                  "<PROGRAMVERSION:" +
                  std::to_string(std::string(CONTESTLOG_VERSION).size()) +
                  ">" CONTESTLOG_VERSION "\n<CREATED_TIMESTAMP:15>19911126 000000\n<EOH>\n"
                  "<CALL:5>K1ABC <QSO_DATE:8>19850115 <TIME_ON:6>142330 <BAND:4>160m <MODE:2>CW "
                  "<RST_SENT:3>599 <STATION_CALLSIGN:6>N0CALL <OPERATOR:5>W1XYZ "
                  "<CONTEST_ID:8>ARRL-160 <APP_CONTESTLOG_QSO:1>1 <APP_CONTESTLOG_NUMBER:1>0 "
                  "<APP_CONTESTLOG_TEXT:0> <APP_CONTESTLOG_LONG1:1>0 <APP_CONTESTLOG_LONG2:1>0 "
                  "<APP_CONTESTLOG_FLAG1:1>0 <APP_CONTESTLOG_FLAG2:1>0 <EOR>\n"));
}

TEST(LogadifCli, FailuresLeaveTheOldFiles) {
    const struct {
        const char* what;
        std::string log;  // none when empty: no LOG.bin
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"no log", "", {"LOG"}, 1, "", "logadif: LOG.bin: No such file or directory\n"},
        {"no listing", "x", {"-l", "LOG"}, 1, "", "logadif: LOG.res: No such file or directory\n"},
        {"a short header",
         std::string(397, 'C'),
         {"LOG"},
         1,
         "",
         "logadif: LOG.bin: not a binary log (shorter than its header)\n"},
        {"a bad option",
         "x",
         {"--mode", "FM", "LOG"},
         2,
         "",
         "logadif: --mode takes CW or SSB\nusage: logadif [OPTIONS] NAME\n"
         "Try 'logadif --help' for more.\n"},
        {"no name",
         "x",
         {},
         2,
         "",
         "logadif: no NAME given\nusage: logadif [OPTIONS] NAME\nTry 'logadif --help' for more.\n"},
        {"the version",
         "x",
         {"--version", "LOG"},
         0,
         "logadif (contestlog) " CONTESTLOG_VERSION "\n",
         ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        if (!c.log.empty()) write_file(dir / "LOG.bin", c.log);
        write_file(dir / "LOG.adi", "old");
        const auto r = logadif(dir, c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(read_file(dir / "LOG.adi"), "old") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.rej")) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  c.log.empty() ? 1 : 2)
            << c.what;  // no temporary file left
    }
}

// An output that is a link to the log is refused: it would replace the log.
TEST(LogadifCli, AnOutputThatIsTheLog) {
    ScratchDir dir;
    const std::string log = log_bytes({make_record("K1ABC", 1, 474647010)}, 'C');
    write_file(dir / "LOG.bin", log);
    std::filesystem::create_symlink("LOG.bin", dir / "LOG.adi");
    const auto r = logadif(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "logadif: LOG.adi: it is the same file as LOG.bin\n");
    EXPECT_EQ(read_file(dir / "LOG.bin"), log);
}

}  // namespace
