// Runs the real logcab (and logdump, for an independent reading of the same
// log, and tlf, a contest logger that imports Cabrillo) in a scratch folder
// and compares whole files and console output.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/version.h"
#include "strict_cabrillo.h"
#include "support.h"

namespace {

using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// The build sets this path as a macro, as the tests run logcab inside a scratch folder and could
// not find the examples by a relative name. The log is copied out before a run, since the outputs
// land beside it and would otherwise replace the bundled files they are compared with.
const std::filesystem::path kExamples = EXAMPLES_DIR;
// The example log as a CQ WW CW entry, as the manual page shows it.
const std::vector<std::string> kExampleArgs = {
    "--contest",        "CQ-WW-CW", "--call", "N0CALL", "--layout", "cqww",   "--map",
    "long1=FREQ:100hz", "--sent",   "14",     "--rcvd", "number",   "contest"};
// The options every run needs.
const std::vector<std::string> kNeeded = {"--contest", "TEST", "--call", "N0CALL",
                                          "--sent",    "14",   "--rcvd", "number"};

// NAME is given without a folder, so the run has to take place in dir, where the log lies and the
// outputs appear. The wrapper is a command with its own options that starts logcab in its turn,
// such as strace in the test of failing renames; left empty, logcab is started directly.
test_support::ProgramResult logcab(const ScratchDir& dir, std::vector<std::string> args,
                                   const std::vector<std::string>& wrapper = {}) {
    return run_program(LOGCAB_PATH, args, dir.path(), {}, wrapper);
}

// The needed options go in front, so a case's own options come after them: {"--break", "0"}
// becomes --contest TEST --call N0CALL --sent 14 --rcvd number --break 0. A case may thus give
// --contest a second time with a bad value. NAME is not added here; it must be in args already or
// be appended by the caller.
std::vector<std::string> with_needed(std::vector<std::string> args) {
    args.insert(args.begin(), kNeeded.begin(), kNeeded.end());
    return args;
}

// A failed read is noted with EXPECT, because gtest's ASSERT macros cannot be used in a function
// that returns a value. The test then goes on with whatever the reader left in the file, so
// callers must check the number of QSOs before they index them.
strict_cabrillo::File read_cabrillo(const std::filesystem::path& path) {
    strict_cabrillo::File file;
    std::string error;
    EXPECT_TRUE(strict_cabrillo::read(read_file(path), file, error)) << path << ": " << error;
    return file;
}

// A log keeps a call as it was typed, while the Cabrillo file has it in capitals: "k1abc" has to
// be compared as "K1ABC". Only a to z change, whatever the locale, and other bytes stay as they
// are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The line gets its CR LF here and so must not go through dos() as well. The fields carry their
// own padding, blanks at the end included, since the tests compare the columns byte for byte.
std::string qso(const std::string& fields) {
    return "QSO: " + fields + "\r\n";
}

// The comparison is of whole files, so a wanted change of the output needs new bundled files too.
// So does a new CONTESTLOG_VERSION, because the CREATED-BY line holds it.
TEST(LogcabCli, TheExampleLogGivesTheBundledFiles) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    const auto r = logcab(dir, kExampleArgs);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Dupes are counted but not taken off: 220 are written although 36 of them are dupes.
    EXPECT_EQ(r.out, "LOGCAB: 220 records, 220 written, 36 dupes, 54 uniques, 0 rejected\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "contest.cbr"), read_file(kExamples / "contest.cbr"));
    EXPECT_EQ(read_file(dir / "contest.chk"), read_file(kExamples / "contest.chk"));
    // With nothing rejected there must be no list at all, not an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "contest.rej"));
    // The log is an input only; a run must leave each byte of it alone.
    EXPECT_EQ(read_file(dir / "contest.bin"), read_file(kExamples / "contest.bin"));
}

// The columns of logdump's listing lines: date, time, band, call, number.
struct Listed {
    // The columns stay text, just as printed, so that a time such as "0405" keeps its leading zero
    // and can be compared with the Cabrillo file's. The date is month/day/year with two digits for
    // the year.
    std::string date, time, band, call, number;
};

// Lines are split at blanks, not at fixed columns, so this holds only for listings whose calls are
// neither empty nor have a blank inside; otherwise the later columns would shift. What follows the
// number is ignored. An empty line would still add an entry with empty fields, which the caller's
// count brings to light.
std::vector<Listed> listed(const std::string& listing) {
    std::vector<Listed> lines;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        Listed l;
        std::string running;
        // The running number stands between time and band and is read only to get past it:
        // "01/15/85 1424 2 20 W1AW 5" gives band "20", call "W1AW" and number "5".
        columns >> l.date >> l.time >> running >> l.band >> l.call >> l.number;
        lines.push_back(l);
    }
    return lines;
}

// Both edges belong to the band, which matters because logcab writes the lower edge when a record
// has no usable frequency: 14000 must still give "20". The names are those of logdump's band
// column.
std::string band_of_khz(int khz) {
    const struct {
        int low, high;
        const char* band;
    } bands[] = {{1800, 2000, "160"},  {3500, 4000, "80"},   {7000, 7300, "40"},
                 {14000, 14350, "20"}, {21000, 21450, "15"}, {28000, 29700, "10"}};
    for (const auto& b : bands)
        if (khz >= b.low && khz <= b.high) return b.band;
    // No listing has a band of this name, so a frequency outside every band fails the comparison
    // instead of passing for some band.
    return "?";
}

// The bundled file read back strictly agrees with logdump's listing of the
// same log, contact by contact; the listing read with -l gives the same
// lines but the mode, which a listing does not hold.
TEST(LogcabCli, TheExampleAgreesWithLogdumpsListing) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples / "contest.bin", dir / "contest.bin");
    // logdump must run first: it writes contest.res, which is both the listing parsed here and the
    // input of the run with -l further down.
    ASSERT_EQ(run_program(LOGDUMP_PATH, {"contest"}, dir.path()).exit_status, 0);
    const std::vector<Listed> lines = listed(read_file(dir / "contest.res"));
    // ASSERT stops the test here, as the loops below index the QSOs and the lines by the same i.
    ASSERT_EQ(lines.size(), 220u);

    const strict_cabrillo::File file = read_cabrillo(kExamples / "contest.cbr");
    ASSERT_EQ(file.qsos.size(), 220u);
    EXPECT_TRUE(file.cqww);
    // The pairs are compared as a sequence, so the order of the header's lines counts as well.
    // kExampleArgs holds no category option: the last two lines are what logcab fills in unasked.
    const std::vector<std::pair<std::string, std::string>> header = {
        {"START-OF-LOG", "3.0"},  {"CREATED-BY", "logcab (contestlog) " CONTESTLOG_VERSION},
        {"CONTEST", "CQ-WW-CW"},  {"CALLSIGN", "N0CALL"},
        {"CATEGORY-BAND", "ALL"}, {"CATEGORY-MODE", "CW"}};
    EXPECT_EQ(file.header, header);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const strict_cabrillo::Qso& q = file.qsos[i];
        const Listed& l = lines[i];
        // The year is what follows the second slash: "11/23/91" gives 91, and the date built below
        // is "1991-11-23". A date shorter than six characters makes substr throw, which fails the
        // test.
        const int years = std::stoi(l.date.substr(6));
        EXPECT_EQ(q.date, std::to_string(1900 + years) + "-" + l.date.substr(0, 2) + "-" +
                              l.date.substr(3, 2))
            << i;
        EXPECT_EQ(q.time, l.time) << i;
        EXPECT_EQ(band_of_khz(q.freq), l.band) << i;
        EXPECT_EQ(q.call, upper(l.call)) << i;
        EXPECT_EQ(q.received_exchange, l.number) << i;
        EXPECT_EQ(q.mode, "CW");
        EXPECT_EQ(q.sent_call, "N0CALL");
        // The two reports are joined to check both at once: 599 on each side for CW.
        EXPECT_EQ(q.sent_report + q.received_report, "599599");
        EXPECT_EQ(q.sent_exchange, "14");
        EXPECT_EQ(q.transmitter, "0");
    }

    std::vector<std::string> args = kExampleArgs;
    // The last argument is NAME, so -l goes in just before it and stays among the options. This
    // run writes to the scratch folder, and the files in kExamples remain the reference.
    args.insert(args.end() - 1, "-l");
    const auto r = logcab(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "LOGCAB: 220 records, 220 written, 36 dupes, 54 uniques, 0 rejected; "
              "mode SSB assumed (the log has no mode: see --mode)\n");
    // The listing's times are whole minutes, its dates those of the log:
    // the table by band, the rate sheet, the dupes and the uniques are the
    // same (the best periods and the operating time count seconds).
    const std::string chk = read_file(kExamples / "contest.chk");
    const std::string listed_chk = read_file(dir / "contest.chk");
    // The part runs from the start of one marker up to the next marker, which is left out. If the
    // first is missing the result is empty; if only the second is, find gives npos and the part
    // reaches to the end of the text.
    const auto part = [](const std::string& text, const std::string& from, const std::string& to) {
        const std::size_t a = text.find(from);
        return a == std::string::npos ? std::string() : text.substr(a, text.find(to, a) - a);
    };
    EXPECT_EQ(part(listed_chk, "\r\nContacts by band", "\r\nBest 60"),
              part(chk, "\r\nContacts by band", "\r\nBest 60"));
    EXPECT_EQ(part(listed_chk, "\r\nDupes: ", "\r\nUniques"),
              part(chk, "\r\nDupes: ", "\r\nUniques"));
    // The uniques come last, so this part needs no end marker. Without its heading, substr would
    // get npos and throw, and the test would fail.
    EXPECT_EQ(listed_chk.substr(listed_chk.find("\r\nUniques")),
              chk.substr(chk.find("\r\nUniques")));
    // Two empty parts would pass as equal above. Finding a known hour of the log in the bundled
    // part shows that the markers still match the report's headings.
    EXPECT_NE(part(chk, "\r\nContacts by band", "\r\nBest 60").find("1991-11-24 0400"),
              std::string::npos);
    const strict_cabrillo::File from_listing = read_cabrillo(dir / "contest.cbr");
    ASSERT_EQ(from_listing.qsos.size(), 220u);
    // Under the assumed SSB the mode is PH and the report 59, where the bundled file has CW and
    // 599. Everything else must agree; the seconds that the listing lacks do no harm, as a QSO
    // line gives its time in whole minutes.
    for (std::size_t i = 0; i < 220; ++i) {
        strict_cabrillo::Qso a = file.qsos[i], b = from_listing.qsos[i];
        EXPECT_EQ(b.mode, "PH");
        EXPECT_EQ(b.sent_report, "59");
        a.mode = b.mode, a.sent_report = b.sent_report, a.received_report = b.received_report;
        EXPECT_EQ(std::tie(a.freq, a.date, a.time, a.call, a.received_exchange),
                  std::tie(b.freq, b.date, b.time, b.call, b.received_exchange))
            << i;
    }
}

// tlf imports the example's file (tlf -i reads CALL.cbr for the CALL of
// its logcfg.dat, and needs a terminal of 80 columns and 25 lines); it
// ends with 0 even when it read nothing, so its file is what tells.
TEST(LogcabCli, TlfImportsTheExample) {
    // tlf is a program of its own that need not be installed, and script is what lends it a
    // terminal. Without either the test is skipped, not failed.
    for (const char* tool : {"/usr/bin/tlf", "/usr/bin/script"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "no " << tool;
    ScratchDir dir;
    std::filesystem::create_directory(dir / "home");
    std::filesystem::copy_file(kExamples / "contest.cbr", dir / "N0CALL.cbr");
    write_file(dir / "logcfg.dat", "CONTEST=cqww\nCALL=N0CALL\n");
    // With -e, script passes on the exit status of its command, and its own record goes to
    // /dev/null. The terminal it makes may have no size, so stty sets one before tlf starts. HOME
    // points into the scratch folder to keep the user's own files out of the run, and TERM is
    // given since the test may itself run without a terminal.
    const auto r =
        run_program("/usr/bin/script", {"-qec", "stty rows 40 cols 100; tlf -i", "/dev/null"},
                    dir.path(), {}, {"env", "HOME=" + (dir / "home").string(), "TERM=xterm"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "IMPORT_cqww.log")) << r.out;
    std::istringstream imported(read_file(dir / "IMPORT_cqww.log"));
    const strict_cabrillo::File file = read_cabrillo(kExamples / "contest.cbr");
    std::vector<std::string> calls;
    for (std::string line; std::getline(imported, line);) {
        std::istringstream words(line);
        std::string band_mode, date, time, number, call;
        // The call is the fifth word of a line; the four before it are read only to reach it.
        words >> band_mode >> date >> time >> number >> call;
        calls.push_back(call);
    }
    // This count is the real test of the import: a file that tlf refused leaves too few lines,
    // whatever its exit status was.
    ASSERT_EQ(calls.size(), file.qsos.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], file.qsos[i].call) << i;
}

// The header from every option, and the QSO line of each layout: the FREQ
// rule (the mapped field inside the band, else the band's lower edge),
// the reports of the mode, the exchanges from their fields.
TEST(LogcabCli, HeaderLayoutsAndFrequencies) {
    ScratchDir dir;
    // The three records take the three ways of the FREQ rule. With long1 in units of 100 Hz,
    // 140123 is 14012.3 kHz, inside the 20 m band; 70123 is 7012.3 kHz, outside the record's 80 m
    // band; 0 is no frequency at all. The first time is 14:23:30, so the lines also show that
    // seconds are cut and not rounded.
    write_file(dir / "LOG.bin", log_bytes({make_record("k1abc", 4, 474647010, 5, "MA", 140123, 17),
                                           make_record("W1AW/P", 2, 474647070, 40, "CT", 70123, 18),
                                           make_record("DL1ABC", 6, 474647130, 14, "EU", 0, 19)},
                                          'S'));
    // The contest, the calls and the categories are given in small or mixed letters to show that
    // they are written in capitals, while name, address, club and the like stay as typed. Options
    // given twice, --address and --soapbox, must each give two lines in the order given.
    const auto r = logcab(dir, {"--contest",
                                "arrl-ss-ssb",
                                "--call",
                                "n0call/4",
                                "--sent-serial",
                                "long2",
                                "--rcvd",
                                "number,text",
                                "--map",
                                "long1=FREQ:100hz",
                                "--category-operator",
                                "single-op",
                                "--category-band",
                                "20m",
                                "--category-mode",
                                "mixed",
                                "--category-power",
                                "Low",
                                "--category-station",
                                "fixed",
                                "--category-transmitter",
                                "one",
                                "--category-assisted",
                                "non-assisted",
                                "--operators",
                                "n0call k1xyz",
                                "--name",
                                "Pat Doe",
                                "--address",
                                "1 Main Street",
                                "--address",
                                "Anytown, ST 12345",
                                "--club",
                                "Anytown Radio Club",
                                "--email",
                                "pat@example.org",
                                "--location",
                                "ENY",
                                "--soapbox",
                                "A fine weekend.",
                                "--soapbox",
                                "73!",
                                "--claimed-score",
                                "12345",
                                "LOG"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "LOGCAB: 3 records, 3 written, 0 dupes, 3 uniques, 0 rejected\n");
    // The expected frequencies follow from the records: 14012.3 kHz is cut to 14012, 7012.3 on 80
    // m becomes the edge 3500, and 0 on 10 m becomes 28000. The log's mode S gives PH and reports
    // of 59. The sent exchange is long2 (17, 18, 19), and number,text joins 5 and MA to "5 MA",
    // padded to its column.
    EXPECT_EQ(
        read_file(dir / "LOG.cbr"),
        dos("START-OF-LOG: 3.0\n"
            "CREATED-BY: logcab (contestlog) " CONTESTLOG_VERSION "\n"
            "CONTEST: ARRL-SS-SSB\n"
            "CALLSIGN: N0CALL/4\n"
            "CATEGORY-OPERATOR: SINGLE-OP\n"
            "CATEGORY-BAND: 20M\n"
            "CATEGORY-MODE: MIXED\n"
            "CATEGORY-POWER: LOW\n"
            "CATEGORY-STATION: FIXED\n"
            "CATEGORY-TRANSMITTER: ONE\n"
            "CATEGORY-ASSISTED: NON-ASSISTED\n"
            "OPERATORS: N0CALL K1XYZ\n"
            "NAME: Pat Doe\n"
            "ADDRESS: 1 Main Street\n"
            "ADDRESS: Anytown, ST 12345\n"
            "CLUB: Anytown Radio Club\n"
            "EMAIL: pat@example.org\n"
            "LOCATION: ENY\n"
            "SOAPBOX: A fine weekend.\n"
            "SOAPBOX: 73!\n"
            "CLAIMED-SCORE: 12345\n") +
            qso("14012 PH 1985-01-15 1423 N0CALL/4      59  17     K1ABC         59  5 MA  ") +
            qso("3500  PH 1985-01-15 1424 N0CALL/4      59  18     W1AW/P        59  40 CT ") +
            qso("28000 PH 1985-01-15 1425 N0CALL/4      59  19     DL1ABC        59  14 EU ") +
            dos("END-OF-LOG:\n"));
    // The strict reader checks the same bytes by its own rules, so a slip in the expected text
    // above would not go unseen.
    EXPECT_EQ(read_cabrillo(dir / "LOG.cbr").qsos.size(), 3u);

    // The same log in the cqww layout, CW by --mode, the FREQ in kHz.
    const auto cw =
        logcab(dir, {"--contest", "CQ-WW-CW", "--call", "N0CALL", "--layout", "CQWW", "--mode",
                     "cw", "--sent", "14", "--rcvd", "number", "--map", "long2=freq:khz", "LOG"});
    EXPECT_EQ(cw.exit_status, 0) << cw.err;
    // The second run has replaced the first one's LOG.cbr.
    const std::string text = read_file(dir / "LOG.cbr");
    // Here long2 is the frequency: 17 kHz is outside the 20 m band, so the line has the edge
    // 14000. --mode cw wins over the log's own mode S, which turns PH into CW and 59 into 599, and
    // the cqww layout adds the transmitter number at the end.
    EXPECT_NE(
        text.find(
            "CATEGORY-BAND: ALL\r\nCATEGORY-MODE: CW\r\n" +
            qso("14000 CW 1985-01-15 1423 N0CALL        599 14     K1ABC         599 5      0")),
        std::string::npos)
        << text;
}

// A value too long for its column is an error for its record, listed with
// its reason; nothing is cut. Dupes stay in the file.
TEST(LogcabCli, RejectsAndValuesTooLong) {
    // Each rejected record breaks one rule only, so the reason in the list is certain. The lengths
    // are just past the limit: the serial 1234567 and the exchange "15 MASS" have 7 characters for
    // a column of 6, and the last call has 14 for a column of 13.
    std::vector<logfile::QsoRecord> log = {
        make_record("K1ABC", 4, 474647010, 5, "MA", 140123, 1),        // 1: written
        make_record("W1AW", 0, 474647070, 5, "MA", 140123, 2),         // 2: band 0
        make_record("K1 ABC", 4, 474647130, 5, "MA", 140123, 3),       // 3: a blank
        make_record("K1ABC", 4, 474647190, 5, "MA", 140123, 1234567),  // 4: serial too long
        make_record("W1AW", 4, 474647250, 5, "MA\x01", 140123, 5),     // 5: odd text
        make_record("K1ABC", 4, 474647310, 15, "MASS", 140123, 6),     // 6: "15 MASS" too long
        make_record("K1ABC", 4, 474647370, 5, "MA", 140123, 7),        // 7: a dupe, written
        make_record("", 4, 474647430, 5, "MA", 140123, 8),             // 8: 14 characters
    };
    // A call field without its zero byte is a call of 14 characters.
    std::memcpy(log.back().call.data(), "W1ABCDEFGHIJKL", logfile::kCallSize);
    ScratchDir dir;
    write_file(dir / "LOG.bin", log_bytes(log, 'C'));
    const auto r = logcab(dir, {"--contest", "TEST", "--call", "N0CALL", "--sent-serial", "long2",
                                "--rcvd", "number,text", "LOG"});
    // Rejected records are no failure of the run: its status stays 0.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Only written records count for dupes and uniques. K1ABC is written twice, which makes one
    // dupe and leaves no unique; its rejected records 4 and 6 add no dupes, and W1AW, met only in
    // the rejected records 2 and 5, is no unique.
    EXPECT_EQ(r.out, "LOGCAB: 8 records, 2 written, 1 dupes, 0 uniques, 6 rejected\n");
    // Records are numbered by their place in the log, from 1, written ones included. The line
    // below each reason shows the record as it stands, the byte 0x01 of record 5 too.
    EXPECT_EQ(
        read_file(dir / "LOG.rej"),
        dos("record 2: band ALL (code 0)\n"
            "    01/15/85 1424    2 ALL W1AW           5   MA   ______    140123         2 0 0\n"
            "record 3: call with a blank\n"
            "    01/15/85 1425    3  20 K1 ABC         5   MA   ______    140123         3 0 0\n"
            "record 4: sent exchange too long for its column\n"
            "    01/15/85 1426    4  20 K1ABC          5   MA   ______    140123   1234567 0 0\n"
            "record 5: received exchange with a blank or a byte outside printable ASCII\n"
            "    01/15/85 1427    5  20 W1AW           5   MA\x01  ______    140123         5 0 0\n"
            "record 6: received exchange too long for its column\n"
            "    01/15/85 1428    6  20 K1ABC          15  MASS ______    140123         6 0 0\n"
            "record 8: call too long for its column\n"
            "    01/15/85 1430    8  20 W1ABCDEFGHIJKL 5   MA   ______    140123         8 0 0\n"));
    const strict_cabrillo::File file = read_cabrillo(dir / "LOG.cbr");
    ASSERT_EQ(file.qsos.size(), 2u);
    // The second QSO of the file is record 7: the five before it that were rejected leave no gap.
    EXPECT_EQ(file.qsos[1].call, "K1ABC");
    EXPECT_EQ(file.qsos[1].sent_exchange, "7");
    EXPECT_EQ(file.qsos[1].received_exchange, "5 MA");
    const std::string chk = read_file(dir / "LOG.chk");
    // The list of dupes also numbers by place in the log, so the second QSO written appears as 7.
    EXPECT_NE(chk.find("      7  K1ABC            20  1985-01-15 1429        1\r\n"),
              std::string::npos)
        << chk;
}

// Every option's bad value is a usage error that names the option; nothing
// is written.
TEST(LogcabCli, BadOptionValues) {
    // The usage text follows every usage error, and the tests compare the whole of standard error,
    // so a change of its wording has to be made here too.
    const std::string usage =
        "usage: logcab --contest ID --call CALL (--sent TEXT | --sent-serial FIELD)\n"
        "              --rcvd FIELD[,FIELD] [OPTIONS] NAME\n"
        "Try 'logcab --help' for more.\n";
    const std::string ascii45 = " takes 1 to 45 characters of printable ASCII";
    const std::string ascii75 = " takes 1 to 75 characters of printable ASCII";
    // Many of the values lie just past a limit: 33 characters for --contest, 14 for --call, 7 for
    // --sent, 0 and 1441 for --break, 46 for --address and 76 for the longer texts. "-5" shows
    // that a value with a leading dash is still taken as the value of --claimed-score and not as
    // an option.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--contest", "CQ WW"},
         "--contest takes 1 to 32 characters, each a letter, a digit or '-'"},
        {{"--contest", std::string(33, 'A')},
         "--contest takes 1 to 32 characters, each a letter, a digit or '-'"},
        {{"--call", "N0CALL/ABCDEFG"},
         "--call takes 1 to 13 characters, each a letter, a digit or '/'"},
        {{"--call", "N0-CALL"}, "--call takes 1 to 13 characters, each a letter, a digit or '/'"},
        {{"--sent", "1234567"},
         "--sent takes 1 to 6 characters, each a letter, a digit, '/', '-' or '+'"},
        {{"--sent", "5 NNJ"},
         "--sent takes 1 to 6 characters, each a letter, a digit, '/', '-' or '+'"},
        {{"--sent-serial", "long3"},
         "--sent-serial takes number, text, long1, long2, flag1 or flag2"},
        {{"--rcvd", "zone"},
         "--rcvd takes FIELD or FIELD,FIELD, each number, text, long1, long2, flag1 or flag2"},
        {{"--rcvd", "number,text,long1"},
         "--rcvd takes FIELD or FIELD,FIELD, each number, text, long1, long2, flag1 or flag2"},
        {{"--rcvd", "number,"},
         "--rcvd takes FIELD or FIELD,FIELD, each number, text, long1, long2, flag1 or flag2"},
        {{"--layout", "arrl"}, "--layout takes universal or cqww"},
        {{"--map", "long1=STX"},
         "--map: logcab maps FREQ only (the exchanges: --sent-serial, --rcvd)"},
        {{"--map", "long1=FREQ"},
         "--map: FREQ takes a unit: FREQ:hz, FREQ:10hz, FREQ:100hz or FREQ:khz"},
        {{"--mode", "RTTY"}, "--mode takes CW or SSB"},
        {{"--dupe", "call"}, "--dupe takes band or band-mode"},
        {{"--break", "0"}, "--break takes a number of minutes from 1 to 1440"},
        {{"--break", "1441"}, "--break takes a number of minutes from 1 to 1440"},
        {{"--break", "ten"}, "--break takes a number of minutes from 1 to 1440"},
        {{"--claimed-score", "-5"}, "--claimed-score takes a whole number of up to 12 digits"},
        {{"--category-operator", "SINGLE"},
         "--category-operator takes SINGLE-OP, MULTI-OP, CHECKLOG"},
        {{"--category-band", "30M"},
         "--category-band takes ALL, 160M, 80M, 40M, 20M, 15M, 10M, 6M, 4M, 2M, 222, 432, 902, "
         "1.2G, 2.3G, 3.4G, 5.7G, 10G, 24G, 47G, 75G, 122G, 134G, 241G, LIGHT, VHF-3-BAND, "
         "VHF-FM-ONLY"},
        {{"--category-mode", "PH"}, "--category-mode takes CW, DIGI, FM, RTTY, SSB, MIXED"},
        {{"--category-power", "100W"}, "--category-power takes HIGH, LOW, QRP"},
        {{"--category-station", "HOME"},
         "--category-station takes DISTRIBUTED, FIXED, MOBILE, PORTABLE, ROVER, ROVER-LIMITED, "
         "ROVER-UNLIMITED, EXPEDITION, HQ, SCHOOL, EXPLORER"},
        {{"--category-transmitter", "THREE"},
         "--category-transmitter takes ONE, TWO, LIMITED, UNLIMITED, SWL"},
        {{"--category-assisted", "YES"}, "--category-assisted takes ASSISTED, NON-ASSISTED"},
        {{"--operators", std::string(76, 'K')}, "--operators" + ascii75},
        {{"--name", "Jos\xC3\xA9"}, "--name" + ascii75},
        {{"--name", ""}, "--name" + ascii75},
        {{"--club", "A\tB"}, "--club" + ascii75},
        {{"--email", std::string(76, 'e')}, "--email" + ascii75},
        {{"--location", "\x7f"}, "--location" + ascii75},
        {{"--soapbox", std::string(76, 's')}, "--soapbox" + ascii75},
        {{"--address", std::string(46, 'a')}, "--address" + ascii45},
        {{"--address", "1", "--address", "2", "--address", "3", "--address", "4", "--address", "5",
          "--address", "6", "--address", "7"},
         "--address is taken at most 6 times"},
    };
    // Each case has a folder of its own, so a file written by one cannot hide what another does.
    for (const auto& c : cases) {
        ScratchDir dir;
        // The log is a good one that would give a LOG.cbr; the bad option alone must keep the run
        // from writing.
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 1, 474647010)}, 'C'));
        std::vector<std::string> args = with_needed(c.args);
        args.push_back("LOG");
        const auto r = logcab(dir, args);
        // Status 2 stands for errors of usage, against 1 for a run that fails on its files.
        EXPECT_EQ(r.exit_status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "logcab: " + c.err + "\n" + usage) << c.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "LOG.cbr")) << c.err;
    }
    // The options that must be given.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } missing[] = {
        {{"--call", "N0CALL", "--sent", "14", "--rcvd", "number"}, "--contest is needed"},
        {{"--contest", "X", "--sent", "14", "--rcvd", "number"}, "--call is needed"},
        {{"--contest", "X", "--call", "N0CALL", "--rcvd", "number"},
         "--sent or --sent-serial is needed"},
        {{"--contest", "X", "--call", "N0CALL", "--sent", "14"}, "--rcvd is needed"},
    };
    // with_needed() is left out here, as it would supply the very option that is missing. No log
    // is written either: the options must be checked before the log is opened, or the run would
    // end with status 1 and the name of LOG.bin.
    for (const auto& c : missing) {
        ScratchDir dir;
        std::vector<std::string> args = c.args;
        args.push_back("LOG");
        const auto r = logcab(dir, args);
        EXPECT_EQ(r.exit_status, 2) << c.err;
        EXPECT_EQ(r.err, "logcab: " + c.err + "\n" + usage) << c.err;
    }
}

// The failures of a run leave the old files as they were, and no output
// is an input or another output.
TEST(LogcabCli, FailuresLeaveTheOldFiles) {
    // The second record is on band 0 and so is rejected. Without it no LOG.rej would be due, and
    // the cases where that name is a link would have nothing to refuse.
    const std::string log =
        log_bytes({make_record("K1ABC", 1, 474647010), make_record("W1AW", 0, 474647070)}, 'C');
    // Whatever the outcome, the folder must be the same after the run as before. This is why
    // --version is among the cases although its status is 0: it must print its line and write
    // nothing, even with a full set of options and a log at hand.
    const struct {
        const char* what;
        std::string log;                 // none when empty
        std::vector<std::string> links;  // link, target, ...
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"no log", "", {}, {"LOG"}, 1, "", "logcab: LOG.bin: No such file or directory\n"},
        {"no listing",
         log,
         {},
         {"-l", "LOG"},
         1,
         "",
         "logcab: LOG.res: No such file or directory\n"},
        {"a short header",
         std::string(397, 'C'),
         {},
         {"LOG"},
         1,
         "",
         "logcab: LOG.bin: not a binary log (shorter than its header)\n"},
        {"NAME.cbr -> NAME.bin",
         log,
         {"LOG.cbr", "LOG.bin"},
         {"LOG"},
         1,
         "",
         "logcab: cannot write LOG.cbr: it is the same file as LOG.bin\n"},
        {"NAME.chk -> NAME.bin",
         log,
         {"LOG.chk", "LOG.bin"},
         {"LOG"},
         1,
         "",
         "logcab: cannot write LOG.chk: it is the same file as LOG.bin\n"},
        {"NAME.rej -> NAME.bin",
         log,
         {"LOG.rej", "LOG.bin"},
         {"LOG"},
         1,
         "",
         "logcab: cannot write LOG.rej: it is the same file as LOG.bin\n"},
        {"NAME.chk -> NAME.cbr",
         log,
         {"LOG.chk", "LOG.cbr"},
         {"LOG"},
         1,
         "",
         "logcab: cannot write LOG.chk: it is the same file as LOG.cbr\n"},
        {"NAME.rej -> NAME.chk",
         log,
         {"LOG.rej", "LOG.chk"},
         {"LOG"},
         1,
         "",
         "logcab: cannot write LOG.rej: it is the same file as LOG.chk\n"},
        {"the version",
         log,
         {},
         {"--version", "LOG"},
         0,
         "logcab (contestlog) " CONTESTLOG_VERSION "\n",
         ""},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        if (!c.log.empty()) write_file(dir / "LOG.bin", c.log);
        // Links come in pairs, so the list must have an even length. A target is a bare name and
        // is resolved inside the scratch folder; it need not exist yet, as with LOG.rej ->
        // LOG.chk, whose target the next loop writes.
        for (std::size_t i = 0; i < c.links.size(); i += 2)
            std::filesystem::create_symlink(c.links[i + 1], dir / c.links[i]);
        // The links must be made before this loop. Writing "old" to a name that is a link would go
        // through to its target and could overwrite LOG.bin, so links are passed over.
        for (const char* name : {"LOG.cbr", "LOG.chk"})
            if (!std::filesystem::is_symlink(dir / name)) write_file(dir / name, "old");
        // Taken once the folder is complete. As the whole folder is compared later, a temporary
        // file left behind fails the test just as a changed output does.
        const auto before = test_support::folder_contents(dir.path());
        const auto r = logcab(dir, with_needed(c.args));
        EXPECT_EQ(r.exit_status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(test_support::folder_contents(dir.path()), before) << c.what;
    }
}

// The outputs land together: when a rename fails (strace makes it fail),
// the others are undone and every old file stays.
TEST(LogcabCli, ARenameThatFailsLeavesTheOldFiles) {
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
    // A rejected record is needed for the third output: without LOG.rej there would be no third
    // rename to fail.
    const std::string log =
        log_bytes({make_record("K1ABC", 1, 474647010), make_record("W1AW", 0, 474647070)}, 'C');
    // The order is that of the renames: when the n-th one fails, the message must name the n-th
    // file.
    const char* const errs[] = {"logcab: LOG.cbr: Input/output error\n",
                                "logcab: LOG.chk: Input/output error\n",
                                "logcab: LOG.rej: Input/output error\n"};
    // The later the failure, the more there is to undo: at 1 no output is in place yet, at 3 both
    // LOG.cbr and LOG.chk have already been replaced and must get their old contents back.
    for (int failing = 1; failing <= 3; ++failing) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", log);
        for (const char* name : {"LOG.cbr", "LOG.chk", "LOG.rej"})
            write_file(dir / name, "old");
        const auto before = test_support::folder_contents(dir.path());
        // All three calls are named because the C library may use any of them for a rename. With
        // when=2 only the second call fails, so what the program does afterwards to undo the first
        // meets no injected error. The trace goes to /dev/null, as standard error is compared
        // below.
        std::vector<std::string> wrapper = {
            "strace", "-f",
            "-o",     "/dev/null",
            "-e",     "inject=rename,renameat,renameat2:error=EIO:when=" + std::to_string(failing)};
        // The leak check of AddressSanitizer cannot work in a process that is already traced, and
        // would end the run with an error of its own. It is switched off for logcab alone through
        // strace's -E. Options already set are kept in front: "a=1" becomes "a=1:detect_leaks=0".
        if (test_support::sanitized_build()) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            wrapper.insert(wrapper.end(), {"-E", std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                                     ":detect_leaks=0"});
        }
        // This ends strace's options, so that the program and its arguments, which follow the
        // wrapper, are not read as such.
        wrapper.push_back("--");
        const auto r = logcab(dir, with_needed({"LOG"}), wrapper);
        EXPECT_EQ(r.exit_status, 1) << failing;
        EXPECT_EQ(r.err, errs[failing - 1]);
        // Equal contents mean that every output holds "old" again, those already renamed as well,
        // and that no temporary file is left.
        EXPECT_EQ(test_support::folder_contents(dir.path()), before) << failing;
    }
}

}  // namespace
