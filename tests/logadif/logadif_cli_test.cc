// Runs the real logadif (and logdump, for an independent reading of the same
// log) in a scratch folder and compares whole files and console output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "log_builder.h"
#include "logfile/version.h"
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

// The tests copy the log out of this folder and run in a scratch one, because logadif and logdump
// write their results beside the log and would otherwise replace the bundled files.
const std::filesystem::path kExamples = EXAMPLES_DIR;
// Each pair sends one stored value to an ADIF field. With the unit 100hz a stored long1 of 140123
// is 14012300 Hz and comes out as FREQ 14.0123. The bundled contest.adi is compared byte for byte
// with a run that uses these maps, so a change here needs a new bundled file.
const std::vector<std::string> kExampleMaps = {
    "--map", "long1=FREQ:100hz", "--map", "long2=STX",
    "--map", "number=CQZ",       "--map", "text=SRX_STRING"};

// The run with a fixed creation time; a wrapper (env, prlimit, ...) is put
// in front of the env that sets it.
test_support::ProgramResult logadif(const ScratchDir& dir, std::vector<std::string> args,
                                    std::vector<std::string> wrapper = {}) {
    // These words go behind the caller's wrapper and directly before the program, so the full
    // command is wrapper, env, logadif, arguments. The epoch 691113600 is 1991-11-26 00:00:00 UTC,
    // which the header shows as "19911126 000000"; without it the whole-file comparisons would
    // change from run to run.
    wrapper.insert(wrapper.end(), {"env", "SOURCE_DATE_EPOCH=691113600"});
    return run_program(LOGADIF_PATH, args, dir.path(), {}, wrapper);
}

// A file that breaks the strict reader is recorded as a failure but the test goes on, and whatever
// was read so far is returned. Callers therefore assert the number of records before they index
// into them.
strict_adif::File read_adif(const std::filesystem::path& path) {
    strict_adif::File file;
    std::string error;
    EXPECT_TRUE(strict_adif::read(read_file(path), file, error)) << path << ": " << error;
    return file;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after the last match, not after its end, so overlapping
    // matches count too: "aa" is found twice in "aaa". For "<EOR>" this makes no difference, since
    // it cannot overlap itself.
    for (std::size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1))
        ++n;
    return n;
}

std::string upper(std::string s) {
    // Only the ASCII letters change, whatever the locale; digits, '/' and bytes above 127 stay as
    // they are. The expected calls are built with this because logadif writes calls in capitals.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The columns of logdump's listing lines that every contact has: date,
// time, band and call (the example's calls and texts have no blanks).
struct Listed {
    // All four are kept as the text of the listing, so a band is "20" and not "20m", and a date is
    // "01/15/85" until adif_date converts it.
    std::string date, time, band, call;
};

// Columns are split at blanks, so a line with an empty time column would shift everything after it
// to the left. Each line gives an entry, even a blank or short one, whose missing columns stay
// empty; the caller's check for 220 entries is what shows that no extra line came in.
std::vector<Listed> listed(const std::string& listing) {
    std::vector<Listed> lines;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        Listed l;
        // The running number is read only to step over its column; the tests compare with the
        // position of the line instead.
        std::string running;
        columns >> l.date >> l.time >> running >> l.band >> l.call;
        lines.push_back(l);
    }
    return lines;
}

// MM/DD/YY with years since 1900 as YYYYMMDD.
std::string adif_date(const std::string& listing_date) {
    // Everything after the second slash is the year, so three digits work as well: "01/15/85"
    // gives 1985 and then "19850115", while "01/15/100" gives "20000115". Text shorter than six
    // characters makes substr throw, which fails the test.
    const int years = std::stoi(listing_date.substr(6));
    return std::to_string(1900 + years) + listing_date.substr(0, 2) + listing_date.substr(3, 2);
}

TEST(LogadifCli, TheExampleLogGivesTheBundledFile) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    // The shared list is copied because the name has to be added behind the options. The name is
    // given without ".bin", which logadif adds itself.
    std::vector<std::string> args = kExampleMaps;
    args.push_back("contest");
    const auto r = logadif(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "LOGADIF: 220 records, 220 written, 0 rejected, 0 mapped values out of range\n");
    EXPECT_EQ(r.err, "");
    // The comparison covers the header as well as the records, so the bundled file has to carry
    // the fixed creation time and the current version text. A new version number means making
    // contest.adi anew.
    EXPECT_EQ(read_file(dir / "contest.adi"), read_file(kExamples / "contest.adi"));
    // With nothing rejected there is to be no reject file at all, not an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "contest.rej"));
}

// The bundled file read back strictly agrees with logdump's listing of the
// same log, record by record; the listing read with -l gives the same
// contacts at the minute.
TEST(LogadifCli, TheExampleAgreesWithLogdumpsListing) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    // This run has to come first: it leaves contest.res in the scratch folder, which is read just
    // below and is also the input of the later run with -l. The assertion stops the test here if
    // there is no listing to compare with.
    ASSERT_EQ(run_program(LOGDUMP_PATH, {"contest"}, dir.path()).exit_status, 0);
    const std::string listing = read_file(dir / "contest.res");
    const std::vector<Listed> lines = listed(listing);
    ASSERT_EQ(lines.size(), 220u);

    const std::string text = read_file(kExamples / "contest.adi");
    const strict_adif::File adif = read_adif(kExamples / "contest.adi");
    ASSERT_EQ(adif.records.size(), 220u);
    // Counting the end marks in the raw text checks the strict reader's own count by a second way.
    EXPECT_EQ(count_of(text, "<EOR>"), 220u);
    EXPECT_EQ(adif.header.at("ADIF_VER"), "3.1.3");
    EXPECT_EQ(adif.header.at("CREATED_TIMESTAMP"), "19911126 000000");
    // Both sides hold the records in log order, so line i of the listing belongs to record i. The
    // two assertions on 220 above keep the indexes in range.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const strict_adif::Record& rec = adif.records[i];
        EXPECT_EQ(rec.at("CALL"), upper(lines[i].call)) << i;
        EXPECT_EQ(rec.at("QSO_DATE"), adif_date(lines[i].date)) << i;
        // A binary log stores seconds, so TIME_ON has six digits, while the listing stops at the
        // minute. For 14:23:30 the field is "142330" and its first four characters match the
        // listing's "1423".
        EXPECT_EQ(rec.at("TIME_ON").substr(0, 4), lines[i].time) << i;
        EXPECT_EQ(rec.at("BAND"), lines[i].band + "m") << i;
        EXPECT_EQ(rec.at("MODE"), "CW");
        EXPECT_EQ(rec.at("RST_SENT"), "599");
        EXPECT_EQ(rec.at("APP_CONTESTLOG_QSO"), std::to_string(i + 1));
        EXPECT_EQ(rec.at("STX"), std::to_string(i + 1));  // the example's serials
        // Only the presence of these fields is checked, since Listed does not hold the columns
        // they come from. Their values are covered by the byte comparison in the test before.
        EXPECT_TRUE(rec.count("FREQ") && rec.count("CQZ") && rec.count("SRX_STRING")) << i;
    }

    // The listing itself, with -l: a listing has no mode.
    std::vector<std::string> args = kExampleMaps;
    // The maps stay the same as for the bundled file, so that the mapped fields can be compared
    // too. This run writes contest.adi in the scratch folder, apart from the bundled one already
    // read into adif.
    args.insert(args.end(), {"-l", "contest"});
    const auto r = logadif(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "LOGADIF: 220 records, 220 written, 0 rejected, 0 mapped values out of range; "
              "mode SSB assumed (the log has no mode: see --mode)\n");
    const strict_adif::File from_listing = read_adif(dir / "contest.adi");
    ASSERT_EQ(from_listing.records.size(), 220u);
    for (std::size_t i = 0; i < 220; ++i) {
        // These are copies, because the three fields that rightly differ are erased below before
        // the rest is compared as a whole. Comparing whole records also catches a field that only
        // one side has.
        strict_adif::Record a = adif.records[i], b = from_listing.records[i];
        EXPECT_EQ(b.at("TIME_ON"), a.at("TIME_ON").substr(0, 4)) << i;
        EXPECT_EQ(b.at("MODE"), "SSB");
        // The report follows the mode: 59 goes with the assumed SSB, where the binary log's CW
        // gave 599.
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
    // The times are one minute apart from 01/15/85 14:23:30, so a line in the reject file can be
    // matched to its record. In record 7 both mapped values fail: 150000 times 100 Hz is 15 MHz,
    // outside the 20 m band, and 41 is above the highest CQ zone, 40. That drops the two fields
    // and not the contact.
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
    // Without --strict, records 1, 7 and 8 are written and the other six rejected. With it, record
    // 8 moves to the rejects because its call ends in '/', giving 2 and 7. Record 7 is written in
    // both runs, so the count of mapped values out of range stays at 2.
    const struct {
        bool strict;
        const char* out;
        // The whole reject file with plain line ends, which dos() turns into CR LF before the
        // comparison. A null pointer means that only the line for record 8 is looked for.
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
        // The 'S' given to log_bytes is the log's mode, seen below as MODE SSB; other tests pass
        // 'C' for CW.
        write_file(dir / "LOG.bin", log_bytes(log, 'S'));
        std::vector<std::string> args = {"--map", "long1=FREQ:100hz", "--map", "number=CQZ",
                                         "LOG.bin"};
        // The option goes in front, which leaves the name as the last word.
        if (c.strict) args.insert(args.begin(), "--strict");
        const auto r = logadif(dir, args);
        // Rejected records are not a failure of the run: the exit status stays 0 and the summary
        // line reports them.
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        const std::string rej = read_file(dir / "LOG.rej");
        if (c.rej) {
            EXPECT_EQ(rej, dos(c.rej));
        } else {
            EXPECT_NE(rej.find("record 8: call refused by --strict\r\n"), std::string::npos) << rej;
        }
        const strict_adif::File adif = read_adif(dir / "LOG.adi");
        // The written records close up, so index 1 is record 7 of the log in both runs and index
        // 2, record 8, exists only without --strict. This has to be an assertion because the lines
        // below index into the list.
        ASSERT_EQ(adif.records.size(), c.strict ? 2u : 3u);
        EXPECT_EQ(adif.records[0].at("FREQ"), "14.0123");
        EXPECT_EQ(adif.records[0].at("CQZ"), "5");
        EXPECT_EQ(adif.records[0].at("MODE"), "SSB");
        EXPECT_EQ(adif.records[1].at("CALL"), "DL1ABC");
        // The sum is zero only when both fields are absent, so neither may appear with an empty or
        // altered value.
        EXPECT_EQ(adif.records[1].count("FREQ") + adif.records[1].count("CQZ"), 0u);
        if (!c.strict) {
            EXPECT_EQ(adif.records[2].at("QSO_DATE"), "19311223");
        }
    }
}

// Listing lines that cannot be contacts, and what -l passes over.
TEST(LogadifCli, ListingRejects) {
    // The text before the nines is 37 characters long, so the line has 137 and passes the limit
    // that shows in the reject file, where 128 of them appear. Its columns are otherwise good,
    // which leaves the length as the only reason to refuse it.
    const std::string long_line =
        "01/15/85 1423 8 20 K1ABC 5 MA ______ " + std::string(100, '9') + "\n";
    // The heading and the blank line take no record number, so the numbers start at the third
    // line. Of the nine records, 1 and 7 are written. The last line has no line end and must still
    // be read; its year 100 stands for 2000 and is valid, so the tab in the call is what rejects
    // it.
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
    // Because --mode is given, the summary has no note about an assumed mode, and because nothing
    // is mapped it has no count of mapped values. The nine records also show that the tail of the
    // long line is dropped and not read as a line of its own.
    EXPECT_EQ(r.out, "LOGADIF: 9 records, 2 written, 7 rejected\n");
    // Only the first 128 characters of an overlong line are kept for the reject file.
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
    // The whole record is compared, so an extra field fails as well as a missing one. Values that
    // are not mapped appear under APP_CONTESTLOG names, and the call k1abc of the listing is in
    // capitals.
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

// Checks one complete file byte by byte: the header, the order of the fields, the blanks between
// them and the CR LF line ends. A field that is added, moved or renamed shows up here.
TEST(LogadifCli, StationOperatorAndContest) {
    ScratchDir dir;
    // Number, text, long1 and the rest are left to make_record's defaults, which the expected file
    // shows as 0 and as a text of length 0. An empty text is still written, as a field with no
    // data.
    write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
    const auto r = logadif(
        dir, {"--station", "n0call", "--operator", "W1XYZ", "--contest", "ARRL-160", "LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "LOGADIF: 1 records, 1 written, 0 rejected\n");
    // CONTESTLOG_VERSION is joined to its neighbours as a string literal, so it has to stay a
    // macro for one. The length in the PROGRAMVERSION tag is computed from it, so that a longer
    // version needs no change here.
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
    // Status 1 is for a log that cannot be read and 2 for a wrong command line. The log "x" is too
    // short for a header, so the cases with status 2, and --version with 0, also show that the
    // options are settled before the log is looked at. With -l the existing LOG.bin does not
    // count: LOG.res is what is missing.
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
        // The old contents serve as a marker: if the run opened LOG.adi for writing before it
        // failed, "old" would be gone.
        write_file(dir / "LOG.adi", "old");
        const auto r = logadif(dir, c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(read_file(dir / "LOG.adi"), "old") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.rej")) << c.what;
        // Counts the files in the folder: LOG.adi alone when the case has no log, otherwise
        // LOG.adi and LOG.bin.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  c.log.empty() ? 1 : 2)
            << c.what;  // no temporary file left
    }
}

// An output that is the input, or the other output, under another name: a
// symbolic or a hard link, also a symbolic link to a file not yet there
// that the other output would make. Refused before anything is written.
TEST(LogadifCli, AnOutputThatIsAnInputOrTheOtherOutput) {
    // One contact and one reject, so that the run would write both files.
    const std::string log =
        log_bytes({make_record("K1ABC", 1, 474647010), make_record("W1AW", 0, 474647070)}, 'C');
    // The same two contacts as in the binary log, in logdump's columns, so the cases with -l have
    // one record for each output file too.
    const std::string listing =
        "01/15/85 1423    1 160 K1ABC          0        ______         0         0 0 0\n"
        "01/15/85 1424    2 ALL W1AW           0        ______         0         0 0 0\n";
    enum Link { symbolic, hard };
    const struct {
        const char* what;
        bool listing;
        std::vector<std::string> old_files;                             // each holds "old"
        std::vector<std::tuple<Link, std::string, std::string>> links;  // kind, link, target
        // The full error text, or empty when the run is expected to succeed.
        std::string err;
    } cases[] = {
        {"NAME.adi -> NAME.bin",
         false,
         {},
         {{symbolic, "LOG.adi", "LOG.bin"}},
         "logadif: cannot write LOG.adi: it is the same file as LOG.bin\n"},
        {"NAME.adi = NAME.bin",
         false,
         {},
         {{hard, "LOG.adi", "LOG.bin"}},
         "logadif: cannot write LOG.adi: it is the same file as LOG.bin\n"},
        {"NAME.adi -> NAME.res",
         true,
         {},
         {{symbolic, "LOG.adi", "LOG.res"}},
         "logadif: cannot write LOG.adi: it is the same file as LOG.res\n"},
        {"NAME.rej -> NAME.bin",
         false,
         {},
         {{symbolic, "LOG.rej", "LOG.bin"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.bin\n"},
        {"NAME.rej = NAME.bin",
         false,
         {},
         {{hard, "LOG.rej", "LOG.bin"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.bin\n"},
        {"NAME.rej = NAME.res",
         true,
         {},
         {{hard, "LOG.rej", "LOG.res"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.res\n"},
        {"NAME.rej -> NAME.adi",
         false,
         {"LOG.adi"},
         {{symbolic, "LOG.rej", "LOG.adi"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        {"NAME.rej = NAME.adi",
         false,
         {"LOG.adi"},
         {{hard, "LOG.rej", "LOG.adi"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        {"NAME.adi -> NAME.rej",
         false,
         {"LOG.rej"},
         {{symbolic, "LOG.adi", "LOG.rej"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        // Links to a file that is not there yet.
        {"NAME.rej -> NAME.adi, none yet",
         true,
         {},
         {{symbolic, "LOG.rej", "LOG.adi"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        {"NAME.adi -> NAME.rej, none yet",
         false,
         {},
         {{symbolic, "LOG.adi", "LOG.rej"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        {"both -> one new file",
         false,
         {},
         {{symbolic, "LOG.adi", "out"}, {symbolic, "LOG.rej", "sub/../out"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        {"a chain of links",
         false,
         {},
         {{symbolic, "LOG.rej", "link"}, {symbolic, "link", "sub/../LOG.adi"}},
         "logadif: cannot write LOG.rej: it is the same file as LOG.adi\n"},
        // Links to two files of their own are written through.
        {"two new files",
         false,
         {},
         {{symbolic, "LOG.adi", "sub/a"}, {symbolic, "LOG.rej", "sub/r"}},
         ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // The input and the old files are made before the links because a hard link needs a file
        // that exists. A symbolic link may point to nothing yet, as several cases want.
        write_file(dir / (c.listing ? "LOG.res" : "LOG.bin"), c.listing ? dos(listing) : log);
        // The folder has to exist for targets such as "sub/../out" to resolve. That path and "out"
        // are the same file under different spellings, so comparing the names as text would not
        // find the clash.
        std::filesystem::create_directory(dir / "sub");
        for (const std::string& name : c.old_files)
            write_file(dir / name, "old");
        for (const auto& [kind, link, target] : c.links) {
            if (kind == symbolic) {
                // A symbolic link's target is stored as written and resolved from the folder of
                // the link, so the bare name is right here. The hard link below takes the path
                // from the test's own working folder and needs dir in front.
                std::filesystem::create_symlink(target, dir / link);
            } else {
                std::filesystem::create_hard_link(dir / target, dir / link);
            }
        }
        // Taken after the links are made and before the run, so any difference later is the work
        // of logadif.
        const auto before = test_support::folder_contents(dir.path());
        std::vector<std::string> args = {"LOG"};
        if (c.listing) args.insert(args.begin(), {"-l", "--mode", "CW"});
        const auto r = logadif(dir, args);
        EXPECT_EQ(r.err, c.err) << c.what;
        if (!c.err.empty()) {
            EXPECT_EQ(r.exit_status, 1) << c.what;
            EXPECT_EQ(r.out, "") << c.what;
            EXPECT_EQ(test_support::folder_contents(dir.path()), before) << c.what;
            // The folder sub is compared separately, so that nothing is left behind at the far end
            // of a link either.
            EXPECT_EQ(test_support::folder_contents(dir / "sub"),
                      (std::map<std::string, std::string>{}))
                << c.what;
        } else {
            EXPECT_EQ(r.exit_status, 0) << c.what;
            EXPECT_EQ(test_support::folder_contents(dir.path()), before)
                << c.what;  // the links stay links
            EXPECT_EQ(read_adif(dir / "sub/a").records.size(), 1u) << c.what;
            // The 29 characters are the 27 of the message and its CR LF.
            EXPECT_EQ(read_file(dir / "sub/r").substr(0, 29), "record 2: band ALL (code 0)\r\n")
                << c.what;
        }
    }
}

// A failed write of either output ends the run at once, also on a log that
// has no end (the zeros of /dev/zero are a header and records of band 0,
// each a reject), and leaves the old files as they were.
TEST(LogadifCli, AFailedWriteStopsTheRun) {
    // Each contact takes more than 250 bytes in the ADIF file, so 2000 of them come to over 500000
    // bytes, well past the limit of 100000 set below. The times differ by a second each and are
    // all valid, so nothing is rejected and LOG.adi is the file that fails.
    std::vector<logfile::QsoRecord> contacts;
    for (int i = 0; i < 2000; ++i)
        contacts.push_back(make_record("K1ABC", 1, 474647010 + i));
    // With the endless log every record is a reject, so LOG.adi gets no contacts and LOG.rej is
    // the one to reach the limit.
    const struct {
        const char* what;
        std::string log;  // empty: LOG.bin is a link to /dev/zero
        std::string err;
    } cases[] = {
        {"NAME.rej", "", "logadif: LOG.rej: File too large\n"},
        {"NAME.adi", log_bytes(contacts, 'C'), "logadif: LOG.adi: File too large\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        if (c.log.empty()) {
            std::filesystem::create_symlink("/dev/zero", dir / "LOG.bin");
        } else {
            write_file(dir / "LOG.bin", c.log);
        }
        write_file(dir / "LOG.adi", "old");
        write_file(dir / "LOG.rej", "old");
        const auto before = test_support::folder_contents(dir.path());
        // The time limit only turns a run that never ends into a failure.
        std::vector<std::string> wrapper = {"timeout", "60"};
        // The limit is placed behind timeout and so holds only for the program being run. The test
        // itself writes LOG.bin, which may be larger, without it.
        for (const std::string& word : test_support::file_size_limit(100000))
            wrapper.push_back(word);
        const auto r = logadif(dir, {"LOG"}, wrapper);
        EXPECT_EQ(r.exit_status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(test_support::folder_contents(dir.path()), before) << c.what;
    }
}

// The pair lands together: when the rename of either file fails (strace
// makes it fail), the other is undone, both old files stay, and the file
// whose rename failed is the one reported.
TEST(LogadifCli, ARenameThatFailsLeavesBothOldFiles) {
    // The test depends on strace to make a chosen rename fail; on a machine without it the test is
    // skipped and not counted as a failure.
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
    // One contact and one reject, so that both files are written and there are two to put in
    // place.
    const std::string log =
        log_bytes({make_record("K1ABC", 1, 474647010), make_record("W1AW", 0, 474647070)}, 'C');
    // NAME.adi is put in place first, then NAME.rej.
    const struct {
        int failing;  // the rename that fails, from 1
        const char* err;
    } cases[] = {
        {1, "logadif: LOG.adi: Input/output error\n"},
        {2, "logadif: LOG.rej: Input/output error\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", log);
        write_file(dir / "LOG.adi", "old");
        write_file(dir / "LOG.rej", "old");
        const auto before = test_support::folder_contents(dir.path());
        // strace's own trace goes to /dev/null because it would otherwise mix with the error
        // output, which is compared exactly. All three rename calls are named, as the C++ library
        // may use any of them, and "when" picks the call that gets EIO.
        std::vector<std::string> wrapper = {
            "strace",
            "-f",
            "-o",
            "/dev/null",
            "-e",
            "inject=rename,renameat,renameat2:error=EIO:when=" + std::to_string(c.failing)};
        if (test_support::sanitized_build()) {
            // The leak check cannot run in a traced program.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // With -E strace sets the variable for the traced program. The caller's own options
            // are kept in front, and the leak setting comes last so that it overrides an earlier
            // one.
            wrapper.insert(wrapper.end(), {"-E", std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                                     ":detect_leaks=0"});
        }
        // Ends strace's options, so that the env and program words added by logadif() are taken as
        // the command. The -E option above has to come before this.
        wrapper.push_back("--");
        const auto r = logadif(dir, {"LOG"}, wrapper);
        EXPECT_EQ(r.exit_status, 1) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
        // With the second rename failing, LOG.adi was already replaced by then, so finding "old"
        // in both files shows that the first step was undone.
        EXPECT_EQ(test_support::folder_contents(dir.path()), before)
            << c.err;  // no temporary file or link left
    }
}

// The values of --station, --operator and --contest go into the file as
// they are: only the characters of a call or a contest name are taken.
TEST(LogadifCli, BadOptionValues) {
    const std::string usage = "usage: logadif [OPTIONS] NAME\nTry 'logadif --help' for more.\n";
    const std::string takes =
        " takes 1 to 64 characters, each a letter, a digit, '/', '-' or '_'\n";
    // A value such as "K1<EOR>" would end the record early if it were copied into the file. The
    // call with the bytes C3 9C is split into two literals because a hex escape takes every hex
    // digit that follows, and 1, A, B and C all are. The 65 letters are one over the limit.
    const struct {
        std::string option, value;
    } cases[] = {
        {"--station", "K1<EOR>"},
        {"--station", ""},
        {"--station", "K1 ABC"},
        {"--operator", "W1AW<CALL:4>K1AB"},
        {"--operator", "W1AW\t"},
        {"--operator",
         "D\xC3\x9C"
         "1ABC"},
        {"--contest", "CQ WW"},
        {"--contest", "CQ-WW:CW"},
        {"--contest", ""},
        {"--contest", std::string(65, 'A')},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // The log itself is good, so the option's value is the only thing that can stop the run.
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
        const auto r = logadif(dir, {c.option, c.value, "LOG"});
        EXPECT_EQ(r.exit_status, 2) << c.option << " " << c.value;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "logadif: " + c.option + takes + usage) << c.option << " " << c.value;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.adi"));
    }
    // The longest value, and every kind of character taken.
    ScratchDir dir;
    write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
    // The contest name has exactly 64 characters, the most that is taken. The calls of station and
    // operator come out in capitals, while the contest name keeps its small letters.
    const auto r = logadif(dir, {"--station", "dl/k1abc/p", "--operator", "K1_ABC-2", "--contest",
                                 std::string(64, 'z'), "LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const strict_adif::File adif = read_adif(dir / "LOG.adi");
    ASSERT_EQ(adif.records.size(), 1u);
    EXPECT_EQ(adif.records[0].at("STATION_CALLSIGN"), "DL/K1ABC/P");
    EXPECT_EQ(adif.records[0].at("OPERATOR"), "K1_ABC-2");
    EXPECT_EQ(adif.records[0].at("CONTEST_ID"), std::string(64, 'z'));
}

// Options come before or after the name, in any case where the manual page
// says so, also where POSIXLY_CORRECT asks getopt to stop at the name.
TEST(LogadifCli, OptionsBeforeOrAfterTheName) {
    // The second record has an empty call and is rejected, so that there is a reject file to
    // compare as well. The 1823 of the first is read as kHz and becomes FREQ 1.823, inside its 160
    // m band.
    const std::string log =
        log_bytes({make_record("K1ABC", 1, 474647010, 5, "MA", 1823), make_record("", 1, 1)});
    ScratchDir reference_dir;
    write_file(reference_dir / "LOG.bin", log);
    const auto reference = logadif(
        reference_dir, {"--mode", "CW", "--map", "long1=FREQ:khz", "--station", "K1ABC/P", "LOG"});
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const std::string adi = read_file(reference_dir / "LOG.adi");
    const std::string rej = read_file(reference_dir / "LOG.rej");
    // The reference is checked on its own first; otherwise options ignored in all the runs would
    // still give equal files and pass.
    EXPECT_NE(adi.find("<MODE:2>CW <RST_SENT:3>599 <FREQ:5>1.823 <STATION_CALLSIGN:7>K1ABC/P"),
              std::string::npos)
        << adi;

    const std::vector<std::string> posix = {"POSIXLY_CORRECT=1"};
    // Each case says the same as the reference in another order, in other capitals or with '='
    // between option and value, so all of its output has to be identical.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {{"LOG", "--mode", "cw", "--map", "LONG1=freq:KHZ", "--station", "k1abc/p"}, {}},
        {{"--mode=Cw", "LOG", "--map=long1=FREQ:Khz", "--station=K1abc/P"}, {}},
        {{"LOG", "--station", "K1ABC/P", "--map", "long1=FREQ:khz", "--mode", "CW"}, posix},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", log);
        // A plain env with no settings just runs the next command, so the cases without a variable
        // need no branch of their own.
        std::vector<std::string> wrapper = {"env"};
        wrapper.insert(wrapper.end(), c.env.begin(), c.env.end());
        const auto r = logadif(dir, c.args, wrapper);
        std::string what;
        for (const std::string& a : c.args)
            what += " " + a;
        EXPECT_EQ(r.exit_status, 0) << what << "\n" << r.err;
        EXPECT_EQ(r.out, reference.out) << what;
        EXPECT_EQ(read_file(dir / "LOG.adi"), adi) << what;
        EXPECT_EQ(read_file(dir / "LOG.rej"), rej) << what;
    }

    // "--" lets a name begin with '-'.
    ScratchDir dir;
    write_file(dir / "-LOG.bin", log);
    const auto r = logadif(dir, {"--mode=CW", "--", "-LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The header starts with the log's file name, so these ten characters show that "-LOG" was
    // taken as a name and not as options.
    EXPECT_EQ(read_file(dir / "-LOG.adi").substr(0, 10), "-LOG.bin, ");
}

// After the name, a bad option is one as it is before it; after "--" every
// word is a name.
TEST(LogadifCli, BadOptionsAfterTheName) {
    const std::string usage = "usage: logadif [OPTIONS] NAME\nTry 'logadif --help' for more.\n";
    // The word "-LOG" without "--" before it is read as a group of short options, so the error
    // names -L. After "--" the words --station and K1ABC are names too, which makes three where
    // one is allowed.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"LOG", "--bogus"}, "logadif: unknown option or missing argument: --bogus\n"},
        {{"LOG", "--mode"}, "logadif: unknown option or missing argument: --mode\n"},
        {{"LOG", "--mode", "FM"}, "logadif: --mode takes CW or SSB\n"},
        {{"LOG", "-x"}, "logadif: unknown option -x\n"},
        {{"LOG", "--mode", "CW", "LOG2"}, "logadif: only one NAME is taken\n"},
        {{"--mode", "CW", "--", "LOG", "--station", "K1ABC"}, "logadif: only one NAME is taken\n"},
        {{"-LOG", "--mode", "CW"}, "logadif: unknown option -L\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // A good log is there in each case, so status 2 and the missing LOG.adi come from the
        // command line alone.
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
        const auto r = logadif(dir, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + usage);
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.adi")) << c.err;
    }
}

}  // namespace
