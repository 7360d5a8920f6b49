// Runs the real qsl in a scratch folder and compares whole console output
// and whole files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "log_builder.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using test_support::kQslBanner;

// The wrapper goes to run_program as it is. It is empty in ordinary runs, and the out-of-memory
// tests pass kMemoryLimit there to run the same program with little address space.
ProgramResult qsl(const ScratchDir& dir, const std::vector<std::string>& args,
                  std::string_view in = {}, const std::vector<std::string>& wrapper = {}) {
    return run_program(QSL_PATH, args, dir.path(), in, wrapper);
}

// 1991-11-23 00:00:47 UTC plus ten minutes per step.
std::int32_t at(int step) {
    // The 47 seconds never show in a label, which has hours and minutes only: at(1) is 00:10:47
    // and is expected as "0010Z", at(11) is 01:50:47 and gives "0150Z".
    return 690854447 + 600 * step;
}

// The console lines from the summary to the end of a run.
std::string summary(const std::string& log, int records, int new_calls, int new_bands, int calls) {
    // The count of updates is worked out here as the sum of the other two, while calls is given by
    // the test: the lines of the master list plus the new calls. With 5 master lines, 3 new calls
    // and 4 new bands the text says 7 updates and sorting 8 calls.
    char text[512];
    std::snprintf(text, sizeof text,
                  "READING %s: %d calls read\n"
                  "QSL: %d updates for master.qsl\n"
                  "QSL: %d new calls for master.qsl\n"
                  "QSL: %d new band only for master.qsl\n"
                  "Sorting %d calls\n",
                  log.c_str(), records, new_calls + new_bands, new_calls, new_bands, calls);
    return text;
}

// counts must hold six numbers, the first for calls worked on one band, since they are read
// without a check. Calls worked on no band have no line, so the six may add up to less than the
// calls written.
std::string histogram(const std::vector<int>& counts) {
    std::string text;
    for (std::size_t k = 1; k <= 6; ++k)
        text += "Calls worked on " + std::to_string(k) +
                " bands: " + std::to_string(counts[k - 1]) + "\n";
    return text;
}

// Splits at line feeds alone, so a carriage return stays with its line and both sides of a
// comparison need the same line ends. A last line without a line feed is kept, a final line feed
// adds no empty line, and an empty text gives no lines, which lets MergeRules count master lines
// with it.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// One run through all the rules at once, with console and files compared whole. A change in the
// wording, in the order of the calls or in a single count fails here first; MergeRules then tells
// which rule it was.
TEST(QslCli, MergesALogIntoTheMasterList) {
    ScratchDir dir;
    // The list is out of order and has K1ABC twice. The first K1ABC lacks only the first band and
    // the second lacks none, so a contact on band code 1 is a new band only if the first line
    // takes it.
    const std::string master =
        dos("W1AW          001100\n"
            "K1ABC         011111\n"
            "VE3XYZ        1x0000\n"
            "DL1ABC        100000\n"
            "K1ABC         111111\n");
    // Band code n belongs to the n-th flag: W1AW has "001100", so code 4 meets a '1' and code 5
    // meets a '0', which becomes "001110".
    const std::string bin = log_bytes(
        {
            make_record("N0CALL", 4, at(1)),      // new call
            make_record("W1AW", 4, at(2)),        // flagged '1' already: nothing
            make_record("W1AW", 5, at(3)),        // new band
            make_record("N0CALL", 3, at(4)),      // new band of a call new in this log
            make_record("N0CALL", 4, at(5)),      // again: nothing
            make_record("K1ABC", 1, at(6)),       // new band, on the first K1ABC only
            make_record("VE3XYZ", 2, at(7)),      // flag 'x' counts as confirmed
            make_record("VP2E/K1ABCDE", 6, 0),    // 13 characters, kept as 12; time 0
            make_record("ZZ0ZZ", 0, at(9)),       // no band: counted, nothing else
            make_record("DL1ABC", 6, 947944980),  // new band, in 2000
            make_record("k1abc", 4, at(11)),      // another call than K1ABC
        },
        'C', "CONTEST");
    write_file(dir / "master.qsl", master);
    write_file(dir / "LOG.bin", bin);

    const auto r = qsl(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The 3 new calls are N0CALL, VP2E/K1ABCDE and k1abc; the 4 new bands are on W1AW, N0CALL,
    // K1ABC and DL1ABC. Together they make the 7 labels, so the label count is of contacts, not of
    // cards: N0CALL has two on one card. In the histogram VE3XYZ with "1x0000" stands among the
    // calls on one band, as its 'x' closes the band to new contacts but is not counted as worked.
    EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 5 calls read\n" +
                         summary("LOG.bin", 11, 3, 4, 8) + "WRITING master.qsl: 8 calls written\n" +
                         histogram({3, 2, 1, 0, 0, 2}) + "label count: 7\n");
    // Capital letters come before small ones in byte order, so k1abc is last. Both K1ABC lines now
    // read the same, but they stay two lines: repeats are not joined.
    EXPECT_EQ(read_file(dir / "master.new"), dos("DL1ABC        100001\n"
                                                 "K1ABC         111111\n"
                                                 "K1ABC         111111\n"
                                                 "N0CALL        001100\n"
                                                 "VE3XYZ        1x0000\n"
                                                 "VP2E/K1ABCDE  000001\n"
                                                 "W1AW          001110\n"
                                                 "k1abc         000100\n"));
    // The cards follow the order of master.new, not that of the log. VE3XYZ and the second K1ABC
    // gained nothing and have no card. N0CALL's 40 m contact stands above its 20 m one although it
    // was logged later, and a contact with time 0 keeps its date but shows no clock time.
    EXPECT_EQ(read_file(dir / "LOG.qsl"), dos("\n"
                                              "Confirming QSO with:  DL1ABC\n"
                                              "\n"
                                              "15-Jan-00 1403Z 10  CW  599\n"
                                              "\n"
                                              "\n"
                                              "\n"
                                              "Confirming QSO with:  K1ABC\n"
                                              "\n"
                                              "23-Nov-91 0100Z 160 CW  599\n"
                                              "\n"
                                              "\n"
                                              "Confirming QSO with:  N0CALL\n"
                                              "\n"
                                              "23-Nov-91 0040Z 40  CW  599\n"
                                              "23-Nov-91 0010Z 20  CW  599\n"
                                              "\n"
                                              "\n"
                                              "\n"
                                              "Confirming QSO with:  VP2E/K1ABCDE\n"
                                              "\n"
                                              "01-Jan-70      10  CW  599\n"
                                              "\n"
                                              "\n"
                                              "\n"
                                              "Confirming QSO with:  W1AW\n"
                                              "\n"
                                              "23-Nov-91 0030Z 15  CW  599\n"
                                              "\n"
                                              "\n"
                                              "\n"
                                              "Confirming QSO with:  k1abc\n"
                                              "\n"
                                              "23-Nov-91 0150Z 20  CW  599\n"
                                              "\n"
                                              "\n"));
    // The inputs are only read.
    EXPECT_EQ(read_file(dir / "master.qsl"), master);
    EXPECT_EQ(read_file(dir / "LOG.bin"), bin);
}

// Each case runs in a folder of its own with one rule in play. The counts are checked beside
// master.new because a wrong count can go with a right file, as when a new call is taken for a new
// band.
TEST(QslCli, MergeRules) {
    struct Contact {
        const char* call;
        int band_code;
    };
    // In "20 m, 40 m, 20 m" the first contact makes the call, the second adds a band to it and the
    // third finds its band set, hence 1 new call, 1 new band and 2 labels. In "outside the six
    // bands" W1AW with code 0 must not even make an entry, so the list keeps its one line.
    const struct {
        const char* what;
        const char* master;
        std::vector<Contact> log;
        int new_calls, new_bands;
        const char* master_new;  // in any order where calls repeat
    } cases[] = {
        {"new call", "", {{"K1ABC", 4}}, 1, 0, "K1ABC         000100\n"},
        {"known call, open band",
         "K1ABC         000000\n",
         {{"K1ABC", 4}},
         0,
         1,
         "K1ABC         000100\n"},
        {"known call, band confirmed",
         "K1ABC         100100\n",
         {{"K1ABC", 4}},
         0,
         0,
         "K1ABC         100100\n"},
        {"known call, other flag character",
         "K1ABC         000x00\n",
         {{"K1ABC", 4}},
         0,
         0,
         "K1ABC         000x00\n"},
        {"20 m, 40 m, 20 m",
         "",
         {{"K1ABC", 4}, {"K1ABC", 3}, {"K1ABC", 4}},
         1,
         1,
         "K1ABC         001100\n"},
        {"repeated master line",
         "K1ABC         000000\nK1ABC         000000\n",
         {{"K1ABC", 4}},
         0,
         1,
         "K1ABC         000000\nK1ABC         000100\n"},
        {"outside the six bands",
         "K1ABC         000000\n",
         {{"K1ABC", 0}, {"K1ABC", 7}, {"K1ABC", -1}, {"W1AW", 0}},
         0,
         0,
         "K1ABC         000000\n"},
        {"call cut to 12 characters",
         "ABCDEFGHIJKL  000000\n",
         {{"ABCDEFGHIJKLM", 1}},
         0,
         1,
         "ABCDEFGHIJKL  100000\n"},
        {"letter case",
         "k1abc         000100\n",
         {{"K1ABC", 4}},
         1,
         0,
         "K1ABC         000100\nk1abc         000100\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "master.qsl", dos(c.master));
        std::vector<logfile::QsoRecord> records;
        for (const auto& contact : c.log)
            records.push_back(
                make_record(contact.call, static_cast<std::int8_t>(contact.band_code), at(1)));
        write_file(dir / "LOG.bin", log_bytes(records, 'C'));

        const auto r = qsl(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 0) << c.what;
        // Lines are counted, not different calls, as repeated lines are sorted and written one by
        // one. The repeated line case expects 2 + 0 = 2 calls to sort, the letter case one 1 + 1 =
        // 2.
        const int master_lines = static_cast<int>(sorted_lines(c.master).size());
        const std::string expected = summary("LOG.bin", static_cast<int>(c.log.size()), c.new_calls,
                                             c.new_bands, master_lines + c.new_calls);
        // Only the summary and the label count are looked for, since the rest of the console text
        // is compared whole in other tests.
        EXPECT_NE(r.out.find(expected), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find("label count: " + std::to_string(c.new_calls + c.new_bands) + "\n"),
                  std::string::npos)
            << c.what;
        // Sorting both sides leaves open which of two repeated lines took the contact;
        // MergesALogIntoTheMasterList settles that it is the first.
        EXPECT_EQ(sorted_lines(read_file(dir / "master.new")), sorted_lines(dos(c.master_new)))
            << c.what;
    }
}

// Only a capital 'C' in the header gives CW and 599. A small 'c', a zero byte and any other letter
// tried here give SSB and 59, with a blank after the 59 that keeps the report three characters
// wide.
TEST(QslCli, ModeAndReportFromTheHeader) {
    const struct {
        char mode_letter;
        const char* text;
    } cases[] = {{'C', "CW  599"}, {'c', "SSB 59 "}, {0, "SSB 59 "}, {'S', "SSB 59 "}};
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 4, 474647010)}, c.mode_letter));
        const auto r = qsl(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "LOG.qsl"),
                  dos(std::string("\nConfirming QSO with:  K1ABC\n\n15-Jan-85 1423Z 20  ") +
                      c.text + "\n\n\n"))
            << c.mode_letter;
    }
}

// The name is cut at the first dot of its last part, not counting dots it begins with, and then
// gets ".bin" or ".qsl". So "LOG.x.y" becomes LOG, ".LOG.BIN" stays .LOG, and the dot of
// contest.2024 cuts nothing. Without an argument the name is the first line of standard input,
// whether it ends in CR LF, in LF or at the end of the input.
TEST(QslCli, TheName) {
    const struct {
        std::vector<std::string> args;
        const char* in;
        const char* log;     // the log read
        const char* labels;  // the label file written
    } cases[] = {
        {{"LOG"}, "", "LOG.bin", "LOG.qsl"},
        {{"LOG.BIN", "ignored"}, "", "LOG.bin", "LOG.qsl"},
        {{}, "LOG\r\n", "LOG.bin", "LOG.qsl"},
        {{}, "LOG.BIN", "LOG.bin", "LOG.qsl"},
        {{}, "LOG\nNOT.ME\n", "LOG.bin", "LOG.qsl"},
        {{"contest.2024/LOG.BIN"}, "", "contest.2024/LOG.bin", "contest.2024/LOG.qsl"},
        {{"contest.2024/../LOG.x.y"}, "", "contest.2024/../LOG.bin", "LOG.qsl"},
        {{".LOG.BIN"}, "", ".LOG.bin", ".LOG.qsl"},
        {{"./..LOG"}, "", "./..LOG.bin", "..LOG.qsl"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // The folder must exist even for "contest.2024/../LOG.x.y": the system follows the path
        // part by part and would not get past a missing one.
        fs::create_directory(dir / "contest.2024");
        write_file(dir / c.log, log_bytes({make_record("K1ABC", 4, 474647010)}));
        const auto r = qsl(dir, c.args, c.in);
        EXPECT_EQ(r.exit_status, 0) << c.log;
        // The message shows the name as it was built, folders included, while the files are looked
        // up by the shorter path where the two differ.
        EXPECT_NE(r.out.find(std::string("READING ") + c.log + ": 1 calls read\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir / c.labels),
                  dos("\nConfirming QSO with:  K1ABC\n\n15-Jan-85 1423Z 20  SSB 59 \n\n\n"))
            << c.labels;
        EXPECT_EQ(read_file(dir / "master.new"), dos("K1ABC         000100\n")) << c.log;
    }

    // Standard input at its end: the empty name.
    ScratchDir dir;
    // An empty name is not refused as such: it becomes ".bin", which fails to open like any
    // missing log. The message comes after the master list was read and has no line feed at its
    // end.
    const auto r = qsl(dir, {}, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 0 calls read\nQSL: unable to open .bin");
}

// A missing master list is a warning on standard error and not a failure: the run goes on with no
// calls, so each call of the log is new. The result goes to master.new, and master.qsl is not
// created.
TEST(QslCli, MissingMasterList) {
    ScratchDir dir;
    write_file(dir / "LOG.bin",
               log_bytes({make_record("W1AW", 2, at(1)), make_record("K1ABC", 4, at(2))}));
    const auto r = qsl(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "QSL: can't open master.qsl\n");
    EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 0 calls read\n" +
                         summary("LOG.bin", 2, 2, 0, 2) + "WRITING master.qsl: 2 calls written\n" +
                         histogram({2, 0, 0, 0, 0, 0}) + "label count: 2\n");
    EXPECT_EQ(read_file(dir / "master.new"), dos("K1ABC         000100\n"
                                                 "W1AW          010000\n"));
    EXPECT_FALSE(fs::exists(dir / "master.qsl"));
}

// A log that can't be opened ends the run before any output is touched. The "old" text in
// master.new would be lost if the outputs were opened or replaced first.
TEST(QslCli, MissingLog) {
    for (bool directory : {false, true}) {
        ScratchDir dir;
        const std::string master = dos("K1ABC         000100\n");
        write_file(dir / "master.qsl", master);
        write_file(dir / "master.new", "old");
        // A folder of that name exists and must still count as a log that can't be opened.
        // Standard output says the same in both cases; only the reason on standard error differs.
        if (directory) fs::create_directory(dir / "LOG.bin");
        const auto r = qsl(dir, {"LOG.BIN"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out,
                  kQslBanner + "READING master.qsl: 1 calls read\nQSL: unable to open LOG.bin");
        EXPECT_EQ(r.err, directory ? "qsl: LOG.bin: Is a directory\n"
                                   : "qsl: LOG.bin: No such file or directory\n");
        EXPECT_EQ(read_file(dir / "master.new"), "old");
        EXPECT_FALSE(fs::exists(dir / "LOG.qsl"));
        EXPECT_EQ(read_file(dir / "master.qsl"), master);
    }
}

TEST(QslCli, LogWithoutRecords) {
    const std::string master = dos("W1AW          010000\nK1ABC         000100\n");
    // A bare header, a short one, an empty file, and a header with less than
    // a record after it.
    for (std::size_t size : {398u, 100u, 0u, 398u + 36u}) {
        ScratchDir dir;
        write_file(dir / "master.qsl", master);
        // The log is made whole, with one good record, and then cut. If the 36 bytes left after
        // the 398 of the header were taken for a record, N0CALL or some other call would show up
        // in the counts.
        write_file(dir / "LOG.bin",
                   log_bytes({make_record("N0CALL", 4, at(1))}, 'C').substr(0, size));
        const auto r = qsl(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 0) << size;
        EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 2 calls read\n" +
                             summary("LOG.bin", 0, 0, 0, 2) +
                             "WRITING master.qsl: 2 calls written\n" +
                             histogram({2, 0, 0, 0, 0, 0}) + "label count: 0\n")
            << size;
        // The run still writes the list, and in order: K1ABC comes before W1AW though master.qsl
        // has them the other way round.
        EXPECT_EQ(read_file(dir / "master.new"), dos("K1ABC         000100\n"
                                                     "W1AW          010000\n"));
        EXPECT_EQ(read_file(dir / "LOG.qsl"), "");
    }
}

// Progress lines end in a carriage return so that the next one covers them on a screen. A count of
// exactly 200 shows twice, first as progress and then as the final line, while 250 records show
// 100 and 200 and then the summary.
TEST(QslCli, ProgressAfterEvery100thLineRecordAndCall) {
    ScratchDir dir;
    std::string master;
    for (int i = 0; i < 200; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "K%03d          000000\n", i);
        master += line;
    }
    write_file(dir / "master.qsl", dos(master));
    // The same contact 250 times: the first makes W1AW a new call and the other 249 change
    // nothing, but all of them count as read.
    std::vector<logfile::QsoRecord> records(250, make_record("W1AW", 4, at(1)));
    write_file(dir / "LOG.bin", log_bytes(records));
    const auto r = qsl(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    // The 200 listed calls have no band worked, so W1AW alone is in the histogram although 201
    // calls are written.
    EXPECT_EQ(r.out, kQslBanner +
                         "READING master.qsl: 100 calls read\r"
                         "READING master.qsl: 200 calls read\r"
                         "READING master.qsl: 200 calls read\n"
                         "READING LOG.bin: 100 calls read\r"
                         "READING LOG.bin: 200 calls read\r" +
                         summary("LOG.bin", 250, 1, 0, 201) +
                         "WRITING master.qsl: 100 calls written\r"
                         "WRITING master.qsl: 200 calls written\r"
                         "WRITING master.qsl: 201 calls written\n" +
                         histogram({1, 0, 0, 0, 0, 0}) + "label count: 1\n");
}

// Lines of master.qsl as they come: CR LF or LF, short, empty, longer than
// 79 characters (read in two pieces), and a Ctrl-Z that ends the text.
TEST(QslCli, MasterListLinesOfAnyShape) {
    ScratchDir dir;
    // VE3XYZ's 20 characters and 59 times 'x' make exactly 79, so the second piece begins at ZZ9ZZ
    // and is taken as a line of its own. That gives five lines: K1ABC, W1AW, the empty one, VE3XYZ
    // and ZZ9ZZ. GARBAGE stands after the Ctrl-Z and is never read.
    const std::string master =
        "K1ABC         100000\r\n"
        "W1AW\n"
        "\r\n"
        "VE3XYZ        010000" +
        std::string(59, 'x') +
        "ZZ9ZZ         000001\r\n"
        "\x1A"
        "GARBAGE       111111\r\n";
    write_file(dir / "master.qsl", master);
    write_file(dir / "LOG.bin", log_bytes({}));
    const auto r = qsl(dir, {"LOG"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("READING master.qsl: 5 calls read\n"), std::string::npos);
    // Missing flags come out as '0', and what follows the six flags is dropped, here the 'x'
    // characters. The empty line becomes an entry with a blank call, which sorts first.
    EXPECT_EQ(read_file(dir / "master.new"), dos("              000000\n"
                                                 "K1ABC         100000\n"
                                                 "VE3XYZ        010000\n"
                                                 "W1AW          000000\n"
                                                 "ZZ9ZZ         000001\n"));
    EXPECT_EQ(read_file(dir / "master.qsl"), master);
}

// The name "master" would make the label file master.qsl, the input itself, and LINK.qsl leads to
// master.new, the other output. The run must refuse before it reads anything, so the console has
// no READING line.
TEST(QslCli, LabelFileWouldOverwriteTheMasterList) {
    ScratchDir dir;
    const std::string master = dos("K1ABC         000100\n");
    write_file(dir / "master.qsl", master);
    write_file(dir / "master.new", "old");
    // A good log is there for the names that mean master, so a run that missed the clash would go
    // on and write. LINK has no log at all, and the refusal still comes first.
    write_file(dir / "master.bin", log_bytes({make_record("K1ABC", 4, at(1))}));
    fs::create_symlink("master.new", dir / "LINK.qsl");
    fs::create_directory(dir / "sub");
    // The same file is named directly, through the current folder, through another folder and by
    // its full path, so comparing names as text would not be enough. The cases share one folder
    // because a refused run leaves it as it was.
    const struct {
        std::string name;
        std::string label_file;
    } cases[] = {
        {"master", "master.qsl"},
        {"./master.bin", "./master.qsl"},
        {"sub/../master", "sub/../master.qsl"},
        {(dir / "master").string(), (dir / "master.qsl").string()},
        {"LINK", "LINK.qsl"},
    };
    for (const auto& c : cases) {
        const auto r = qsl(dir, {c.name});
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out,
                  kQslBanner + "QSL: " + c.label_file + " would overwrite the master list\n");
        EXPECT_EQ(read_file(dir / "master.qsl"), master);
        EXPECT_EQ(read_file(dir / "master.new"), "old");
    }
}

TEST(QslCli, UnopenableOutputs) {
    {
        // master.new cannot be created: no labels either.
        ScratchDir dir;
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 4, at(1))}));
        // A folder in the place of an output makes opening it fail whatever rights the user of the
        // test has, which taking away write permission would not do for root.
        fs::create_directory(dir / "master.new");
        const auto r = qsl(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        // The summary is cut before its "Sorting" line: master.new is opened after the log has
        // been read and counted but before the calls are sorted.
        EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 0 calls read\n" +
                             summary("LOG.bin", 1, 1, 0, 1)
                                 .substr(0, summary("LOG.bin", 1, 1, 0, 1).find("Sorting")) +
                             "QSL: unable to open master.new\n");
        EXPECT_EQ(r.err, "QSL: can't open master.qsl\nqsl: master.new: Is a directory\n");
        EXPECT_FALSE(fs::exists(dir / "LOG.qsl"));
    }
    {
        // The label file cannot be created: the old master.new stays as it
        // was, since the new one would have calls whose cards are not out.
        ScratchDir dir;
        write_file(dir / "master.qsl", dos("W1AW          000000\n"));
        write_file(dir / "master.new", "the old one");
        write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 4, at(1))}));
        fs::create_directory(dir / "LOG.qsl");
        const auto r = qsl(dir, {"LOG"});
        EXPECT_EQ(r.exit_status, 1);
        // Here the failure comes later than that of master.new: the sorting line is out, and the
        // label count is still printed although no label was kept.
        EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 1 calls read\n" +
                             summary("LOG.bin", 1, 1, 0, 2) +
                             "QSL: unable to open LOG.qsl file\nlabel count: 1\n");
        EXPECT_EQ(r.err, "qsl: LOG.qsl: Is a directory\n");
        EXPECT_EQ(read_file(dir / "master.new"), "the old one");
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
    }
}

// An output that cannot be written whole: the failure is reported, and
// neither output replaces its old file. A label is about 64 bytes, a
// master line 22; the master list's own calls make master.new the larger.
TEST(QslCli, FullDisk) {
    // Each limit lies between the sizes of the two outputs, so just one of them fails. For 20000
    // calls alone the labels need about 1280000 bytes and master.new 440000, with a limit of
    // 1000000. With 60000 listed calls more, master.new needs 80000 * 22 = 1760000 and passes
    // 1500000, which the labels do not. A change in the length of a line or label can move a case
    // to the wrong side.
    const struct {
        const char* full;
        int calls;
        int master_lines;
        std::size_t limit;
    } cases[] = {
        {"LOG.qsl", 1, 0, 30},
        {"LOG.qsl", 20000, 0, 1000000},
        {"master.new", 1, 5, 100},
        {"master.new", 20000, 60000, 1500000},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::vector<logfile::QsoRecord> records;
        for (int i = 0; i < c.calls; ++i)
            records.push_back(make_record("K" + std::to_string(i), 4, at(1)));
        const std::string bin = log_bytes(records);
        write_file(dir / "LOG.bin", bin);
        std::string master;
        // Starting at 100000 keeps the numbers at six digits, so a line is always 7 + 7 + 6
        // characters and CR LF, the 22 bytes the limits count on.
        for (int i = 0; i < c.master_lines; ++i)
            master += "M" + std::to_string(100000 + i) + "       010000\r\n";
        if (c.master_lines > 0) write_file(dir / "master.qsl", master);
        write_file(dir / "master.new", "old master.new");
        write_file(dir / "LOG.qsl", "old labels");
        const auto r =
            run_program(QSL_PATH, {"LOG"}, dir.path(), {}, test_support::file_size_limit(c.limit));
        const std::string what = std::string(c.full) + " " + std::to_string(c.calls);
        EXPECT_EQ(r.exit_status, 255) << what;
        // Writing past a file size limit raises SIGXFSZ, which by default kills the process. No
        // signal here means that the program got the error from the write and ended by itself,
        // with its message out.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.err, std::string(c.master_lines ? "" : "QSL: can't open master.qsl\n") +
                             "QSL: unable to write " + c.full + ": File too large\n")
            << what;
        // The labels are counted in full even where the file could not take them, so this number
        // does not tell that the cards are out.
        EXPECT_NE(r.out.find("label count: " + std::to_string(c.calls) + "\n"), std::string::npos);
        EXPECT_EQ(read_file(dir / "LOG.bin"), bin);
        EXPECT_EQ(read_file(dir / "master.new"), "old master.new") << what;
        EXPECT_EQ(read_file(dir / "LOG.qsl"), "old labels") << what;
    }
}

// The count in a message "<prefix>N<rest>" of text, or -1.
long count_after(const std::string& text, const std::string& prefix) {
    // The first match counts. A missing message gives -1, which fails the callers' check for more
    // than 1000 before the number is used for anything else.
    const std::size_t at_prefix = text.find(prefix);
    if (at_prefix == std::string::npos) return -1;
    return std::strtol(text.c_str() + at_prefix + prefix.size(), nullptr, 10);
}

// last is included: 250 gives the lines for 100 and 200, 300 gives three, and anything below 100
// gives none.
std::string progress(const std::string& what, long last, const char* verb) {
    std::string text;
    for (long k = 100; k <= last; k += 100)
        text += what + ": " + std::to_string(k) + " calls " + verb + "\r";
    return text;
}

// The address space a run gets: enough for the program and some thousands
// of calls, far from enough for the inputs below.
const std::vector<std::string> kMemoryLimit = {"prlimit", "--as=24000000", "--"};

TEST(QslCli, OutOfMemoryWhileReadingTheMasterList) {
    // Sanitizers reserve far more address space than the limit allows, so such a build could not
    // even start under it.
    if (test_support::sanitized_build()) GTEST_SKIP() << "no address-space limit with sanitizers";
    ScratchDir dir;
    std::string master;
    for (int i = 0; i < 500000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "C%07d      000100\r\n", i);
        master += line;
    }
    write_file(dir / "master.qsl", master);
    write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 4, at(1))}));

    const auto r = qsl(dir, {"LOG"}, {}, kMemoryLimit);
    // Where the memory ends depends on the build and the system, so the line is taken from the
    // message and the rest of the expected text is built from it. The bounds then make sure that
    // reading was well under way and did not reach the end.
    const long line = count_after(r.out, "Calloc failure: line count = ");
    ASSERT_GT(line, 1000) << r.out.substr(0, 200) << r.err;
    ASSERT_LT(line, 500000);
    EXPECT_EQ(r.exit_status, 1);
    // The line that failed was already counted, so its own progress message is expected too if it
    // is a hundredth one. Nothing follows the failure: the log is not read and no output is made,
    // as a list with calls missing must not replace a whole one.
    EXPECT_EQ(r.out, kQslBanner + progress("READING master.qsl", line, "read") +
                         "Calloc failure: line count = " + std::to_string(line) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir / "master.new"));
    EXPECT_FALSE(fs::exists(dir / "LOG.qsl"));
    EXPECT_EQ(read_file(dir / "master.qsl"), master);
}

// Memory runs out on a record: what was merged before it is written.
TEST(QslCli, OutOfMemoryWhileReadingTheLog) {
    if (test_support::sanitized_build()) GTEST_SKIP() << "no address-space limit with sanitizers";
    ScratchDir dir;
    write_file(dir / "master.qsl", dos("AAAA          000100\n"));
    std::vector<logfile::QsoRecord> records;
    // The calls are in ascending order and all sort after AAAA, so the expected files can be built
    // below in the order of the log.
    for (int i = 0; i < 400000; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "Q%07d", i);
        records.push_back(make_record(call, 4, 474647010));
    }
    const std::string bin = log_bytes(records, 'C');
    write_file(dir / "LOG.bin", bin);

    const auto r = qsl(dir, {"LOG"}, {}, kMemoryLimit);
    const long record = count_after(r.out, "Out of memory on call ");
    ASSERT_GT(record, 1000) << r.out.substr(0, 200) << r.err;
    ASSERT_LT(record, 400000);
    // Unlike on the master list, running out here is not a failure of the run: the whole list is
    // in memory by then, and what was merged is consistent.
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The record that failed counts as read but is not merged. Had it failed on record 5000, the
    // summary would say 5000 read and 4999 new calls, and with AAAA 5000 calls would be sorted and
    // written.
    const int merged = static_cast<int>(record - 1);
    EXPECT_EQ(r.out, kQslBanner + "READING master.qsl: 1 calls read\n" +
                         progress("READING LOG.bin", record, "read") + "Out of memory on call " +
                         std::to_string(record) + "      \n" +
                         summary("LOG.bin", static_cast<int>(record), merged, 0, merged + 1) +
                         progress("WRITING master.qsl", merged + 1, "written") +
                         "WRITING master.qsl: " + std::to_string(merged + 1) + " calls written\n" +
                         histogram({merged + 1, 0, 0, 0, 0, 0}) +
                         "label count: " + std::to_string(merged) + "\n");

    std::string master_new = "AAAA          000100\n";
    std::string labels;
    // The labels must stop at the same call as master.new: a call listed there without its card
    // would be known in the next run and never get one.
    for (int i = 0; i < merged; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "Q%07d", i);
        master_new += std::string(call) + "      000100\n";
        labels += "\nConfirming QSO with:  " + std::string(call) +
                  "\n\n15-Jan-85 1423Z 20  CW  599\n\n\n";
    }
    // Compared with == because EXPECT_EQ would print both texts on a mismatch, and these can be
    // very long.
    EXPECT_TRUE(read_file(dir / "master.new") == dos(master_new));
    EXPECT_TRUE(read_file(dir / "LOG.qsl") == dos(labels));
    EXPECT_EQ(read_file(dir / "LOG.bin"), bin);
}

}  // namespace
