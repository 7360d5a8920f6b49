// Runs the real qslsort in a scratch folder: on a small label file with
// the small country file, where the whole outputs are known; on the labels
// qsl writes for the example log with the real country file; and on the
// files it must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "country_fixture.h"
#include "logfile/cty.h"
#include "qslsort/bureau.h"
#include "support.h"

#if __has_include("logfile/version.h")
#include "logfile/version.h"
#endif

namespace {

namespace fs = std::filesystem;
using test_support::dos;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Each test fills a scratch folder of its own, runs the program there through qslsort(), and
// checks the exit status, what was printed and the two outputs, NAME-bureau.qsl and
// NAME-bureau.txt. label() builds both the input and the expected output, so an expected file is
// the same blocks in another order. In the refusals, status 1 goes with files and 2 with the
// command line. The test on the example log works the other way round: it takes the outputs apart
// and checks them with the library's own functions. It gives no --cty, so it relies on the program
// reading the country file at this path by default.
constexpr const char* kRealCountryFile = "/usr/share/hamradio-files/cty.dat";

// The program runs inside the scratch folder, so arguments and messages carry bare file names. The
// wrapper is a command put in front of it, such as a time limit or a limit on file size.
ProgramResult qslsort(const ScratchDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& wrapper = {}) {
    return run_program(QSLSORT_PATH, args, dir.path(), {}, wrapper);
}

// A label as qsl writes it: a blank line, the heading, a blank line and
// the contacts, six lines in all.
std::string label(const std::string& call,
                  const std::string& contact = "23-Nov-91 1631Z 20  CW  599") {
    // The six line ends matter: blocks_of cuts by counting six lines, and the program keeps labels
    // on six-line places. dos() makes each line end CR LF, and call_of looks for that CR.
    return dos("\nConfirming QSO with:  " + call + "\n\n" + contact + "\n\n\n");
}

// In the order qsl writes them: by call.
std::string fixture_labels() {
    // Ten labels of nine calls, as W1AW has two. Order by call differs from order by bundle:
    // 2E0ABC comes first here but goes to England, and EA8/DL2XYZ belongs to Germany by its home
    // call. ZZ9ZZ has no country.
    return label("2E0ABC") + label("DL1ABC") + label("DL3ZZ") + label("EA8/DL2XYZ") +
           label("EA8ABC") + label("K0ABC") + label("VK2ABC") +
           label("W1AW", "23-Nov-91 0216Z 20  CW  599") +
           label("W1AW", "23-Nov-91 0217Z 15  CW  599") + label("ZZ9ZZ");
}

void put_fixture(const ScratchDir& dir) {
    write_file(dir / "labels.qsl", fixture_labels());
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
}

TEST(QslsortCli, SortsTheLabelsIntoBundles) {
    ScratchDir dir;
    put_fixture(dir);
    // Options after the name, and the name with its ending.
    const ProgramResult r = qslsort(dir, {"labels.qsl", "--cty", "cty.dat"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The seven bundles are DL, EA8, G, K0, K1, VK2 and the one for unknown calls, which counts as
    // a bundle too.
    EXPECT_EQ(r.out, "QSLSORT: 10 labels, 9 calls, 7 bundles, 1 unknown\n");
    // DL by home call (DL2XYZ before DL3ZZ), then EA8, G, the K areas in
    // their order, VK2, the unknown call last.
    EXPECT_EQ(read_file(dir / "labels-bureau.qsl"),
              label("DL1ABC") + label("EA8/DL2XYZ") + label("DL3ZZ") + label("EA8ABC") +
                  label("2E0ABC") + label("K0ABC") + label("W1AW", "23-Nov-91 0216Z 20  CW  599") +
                  label("W1AW", "23-Nov-91 0217Z 15  CW  599") + label("VK2ABC") + label("ZZ9ZZ"));
    // With no --split given, the United States and Australia are split by call area, so W1AW goes
    // to K1 and VK2ABC to VK2, while England stays whole as G.
    EXPECT_EQ(read_file(dir / "labels-bureau.txt"),
              dos("Bundle   Country                       Calls  Labels\n"
                  "DL       Fed. Rep. of Germany              3       3\n"
                  "EA8      Canary Islands                    1       1\n"
                  "G        England                           1       1\n"
                  "K0       United States of America          1       1\n"
                  "K1       United States of America          1       2\n"
                  "VK2      Australia                         1       1\n"
                  "?        (no country)                      1       1\n"
                  "Total    7 bundles                         9      10\n"
                  "Calls of no country: 1\n"
                  "ZZ9ZZ\n"));
    EXPECT_EQ(read_file(dir / "labels.qsl"), fixture_labels());
}

TEST(QslsortCli, CompletesAShortLastLabel) {
    ScratchDir dir;
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
    // Cut in its fourth line: moved up, it must keep the labels after it
    // on their six-line places.
    for (const std::string end : {"23-Nov-91 1631Z 20  CW  599", "23-Nov-91 1631Z 20  CW  599\r"}) {
        // The short label stands last, behind a call of no country, so sorting has to move it to
        // the front. The two endings need different repairs: the first lacks CR LF, the second
        // only the LF after its CR. Both then need two blank lines and must come out the same.
        write_file(dir / "labels.qsl",
                   label("ZZ9ZZ") + dos("\nConfirming QSO with:  DL1ABC\n\n") + end);
        const ProgramResult r = qslsort(dir, {"--cty", "cty.dat", "labels"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "labels-bureau.qsl"), label("DL1ABC") + label("ZZ9ZZ"));
    }
}

// A file in no order (edited by hand, or two label files joined): the
// labels of one call still come together, in the place of its first, and
// the calls that go to one home call in the order they first came.
TEST(QslsortCli, KeepsTheLabelsOfACallTogetherInAFileInNoOrder) {
    ScratchDir dir;
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
    // The times number the labels, so the expected file shows not just that the labels of a call
    // are together but that they keep their order.
    const std::string a1 = label("DL3ZZ", "23-Nov-91 0001Z 20  CW  599");
    const std::string a2 = label("DL3ZZ", "23-Nov-91 0002Z 20  CW  599");
    const std::string a3 = label("DL3ZZ", "23-Nov-91 0003Z 20  CW  599");
    const std::string b1 = label("DL1ABC", "23-Nov-91 0004Z 20  CW  599");
    const std::string b2 = label("DL1ABC", "23-Nov-91 0005Z 20  CW  599");
    const std::string portable = label("EA8/DL3ZZ");
    const std::string lower = label("dl3zz");
    // Still six lines, but the second is empty where the heading would be, so the label has no
    // call.
    const std::string headless = dos("\n\n\n23-Nov-91 0006Z 20  CW  599\n\n\n");
    write_file(dir / "labels.qsl",
               a1 + b1 + portable + a2 + headless + lower + b2 + a3 + headless + label("K1ABC"));
    const ProgramResult r = qslsort(dir, {"--cty", "cty.dat", "labels"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The five calls are DL3ZZ, DL1ABC, EA8/DL3ZZ, dl3zz and K1ABC: a portable or lower-case form
    // counts as a call of its own, though it sorts under the same home call. The labels without a
    // heading make a third bundle of 2 labels and 0 calls, so the number of unknown calls stays 0.
    EXPECT_EQ(r.out, "QSLSORT: 10 labels, 5 calls, 3 bundles, 0 unknown\n");
    EXPECT_EQ(read_file(dir / "labels-bureau.qsl"),
              b1 + b2 + a1 + a2 + a3 + portable + lower + label("K1ABC") + headless + headless);
    EXPECT_EQ(read_file(dir / "labels-bureau.txt"),
              dos("Bundle   Country                       Calls  Labels\n"
                  "DL       Fed. Rep. of Germany              4       7\n"
                  "K1       United States of America          1       1\n"
                  "?        (no country)                      0       2\n"
                  "Total    3 bundles                         5      10\n"
                  "Calls of no country: 0\n"));
}

TEST(QslsortCli, ManagersTakeTheCardsOfTheirStations) {
    ScratchDir dir;
    put_fixture(dir);
    // Covers what a manager file may hold: a comment line, lower case, several blanks between the
    // calls and a comment after an entry.
    write_file(dir / "via.txt", "# managers\nzz9zz dl5mgr\nVK2ABC   W2XX  # via the USA\n");
    const ProgramResult r = qslsort(dir, {"--cty", "cty.dat", "--via", "via.txt", "labels"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // ZZ9ZZ now goes to Germany with DL5MGR, which empties the unknown bundle. VK2ABC goes to
    // W2XX, so K2 takes the place of VK2. Seven bundles become six, with the calls and labels
    // still 9 and 10.
    EXPECT_EQ(r.out, "QSLSORT: 10 labels, 9 calls, 6 bundles, 0 unknown\n");
    // A label with a manager sorts by the manager's call, so ZZ9ZZ follows DL3ZZ, and the manager
    // is added to its heading in upper case. The heading stays one line, so the label keeps its
    // six.
    EXPECT_EQ(read_file(dir / "labels-bureau.qsl"),
              label("DL1ABC") + label("EA8/DL2XYZ") + label("DL3ZZ") + label("ZZ9ZZ via DL5MGR") +
                  label("EA8ABC") + label("2E0ABC") + label("K0ABC") +
                  label("W1AW", "23-Nov-91 0216Z 20  CW  599") +
                  label("W1AW", "23-Nov-91 0217Z 15  CW  599") + label("VK2ABC via W2XX"));
    EXPECT_EQ(read_file(dir / "labels-bureau.txt"),
              dos("Bundle   Country                       Calls  Labels\n"
                  "DL       Fed. Rep. of Germany              4       4\n"
                  "EA8      Canary Islands                    1       1\n"
                  "G        England                           1       1\n"
                  "K0       United States of America          1       1\n"
                  "K1       United States of America          1       2\n"
                  "K2       United States of America          1       1\n"
                  "Total    6 bundles                         9      10\n"
                  "Calls of no country: 0\n"));
}

TEST(QslsortCli, HomeCountryFirstWithDividers) {
    ScratchDir dir;
    put_fixture(dir);
    const ProgramResult r =
        qslsort(dir, {"--cty", "cty.dat", "--home", "dl", "--split", "VK", "--dividers", "labels"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // --home splits Germany into DL1, DL2 and DL3. --split VK takes the place of the default list,
    // so the United States become the single bundle K. With EA8, G, VK2 and the unknown calls that
    // makes eight.
    EXPECT_EQ(r.out, "QSLSORT: 10 labels, 9 calls, 8 bundles, 1 unknown\n");
    // A divider has six lines like a label, so the labels after it stay on their places. The
    // fourth line holds the counts, where "1 label, 1 call" has to be in the singular.
    const auto divider = [](const std::string& key, const std::string& country,
                            const std::string& counts) {
        return dos("\nBureau bundle:  " + key + "\n" + country + "\n" + counts + "\n\n\n");
    };
    const std::string de = "Fed. Rep. of Germany";
    const std::string one = "1 label, 1 call";
    EXPECT_EQ(read_file(dir / "labels-bureau.qsl"),
              divider("DL1", de, one) + label("DL1ABC") + divider("DL2", de, one) +
                  label("EA8/DL2XYZ") + divider("DL3", de, one) + label("DL3ZZ") +
                  divider("EA8", "Canary Islands", one) + label("EA8ABC") +
                  divider("G", "England", one) + label("2E0ABC") +
                  divider("K", "United States of America", "3 labels, 2 calls") + label("K0ABC") +
                  label("W1AW", "23-Nov-91 0216Z 20  CW  599") +
                  label("W1AW", "23-Nov-91 0217Z 15  CW  599") + divider("VK2", "Australia", one) +
                  label("VK2ABC") + divider("?", "calls of no country", one) + label("ZZ9ZZ"));
}

// A label file that comes through a FIFO is read as the file would be; and
// the run does not wait for a writer of the FIFO before it has found the
// country file bad.
TEST(QslsortCli, LabelsThroughAFifo) {
    ScratchDir dir;
    put_fixture(dir);
    ASSERT_EQ(::mkfifo((dir / "fifo.qsl").c_str(), 0644), 0);
    // Nobody writes to the FIFO yet, so a run that opened it and waited would hang. The timeout
    // turns that into a failed test.
    const ProgramResult refused = qslsort(dir, {"fifo", "--cty", "none.dat"}, {"timeout", "20"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "qslsort: cannot open none.dat: No such file or directory\n");

    const ProgramResult from_file = qslsort(dir, {"labels", "--cty", "cty.dat"});
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
    std::thread writer([&] {
        // The open waits for the run's first open for reading, as a shell's
        // `producer > fifo` does, and the bytes go into the pipe at once:
        // they must still be there when the run reads.
        const int fd = ::open((dir / "fifo.qsl").c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string bytes = fixture_labels();
        // Pieces of at most 100 bytes end inside labels: the first label has 67 bytes, so the
        // first piece stops 33 bytes into the second. The program has to join what it reads.
        // Adding n, not the size asked for, allows for a short write.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n =
                ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 100));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    const ProgramResult from_fifo = qslsort(dir, {"fifo", "--cty", "cty.dat"}, {"timeout", "20"});
    // The join comes before the checks and no ASSERT stands between the start of the thread and
    // here: leaving the test with the thread unjoined would end the whole test program.
    writer.join();
    EXPECT_EQ(from_fifo.exit_status, 0) << from_fifo.err;
    EXPECT_EQ(from_fifo.out, from_file.out);
    EXPECT_EQ(read_file(dir / "fifo-bureau.qsl"), read_file(dir / "labels-bureau.qsl"));
    EXPECT_EQ(read_file(dir / "fifo-bureau.txt"), read_file(dir / "labels-bureau.txt"));
}

TEST(QslsortCli, RefusesBadFilesAndUsage) {
    ScratchDir dir;
    put_fixture(dir);
    write_file(dir / "via.txt", "ZZ9ZZ DL5MGR\nW1AW\n");
    write_file(dir / "bad.dat", "Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,\n    D*;\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // its first line
    };
    // An unknown prefix after --home or --split counts as bad usage, status 2, though it can only
    // be found once the country file has been read. The rows with status 1 name the file, and the
    // line where there is one.
    const Case cases[] = {
        {{"--cty", "cty.dat", "--via", "via.txt", "labels"},
         1,
         "qslsort: via.txt: line 2: not a call and its manager (CALL MANAGER)"},
        {{"--cty", "bad.dat", "labels"},
         1,
         "qslsort: bad.dat: line 3: 'D*' is not a prefix and its overrides"},
        {{"--cty", "none.dat", "labels"},
         1,
         "qslsort: cannot open none.dat: No such file or directory"},
        {{"--cty", "cty.dat", "--via", "none.txt", "labels"},
         1,
         "qslsort: cannot open none.txt: No such file or directory"},
        {{"--cty", "cty.dat", "nothere"},
         1,
         "qslsort: cannot open nothere.qsl: No such file or directory"},
        {{"--cty", "cty.dat", "--home", "ZZ", "labels"},
         2,
         "qslsort: --home ZZ: no country of cty.dat has that prefix"},
        {{"--cty", "cty.dat", "--split", "K,QQ", "labels"},
         2,
         "qslsort: --split QQ: no country of cty.dat has that prefix"},
        {{}, 2, "qslsort: no label file given"},
        {{"labels", "other"}, 2, "qslsort: one label file only"},
        {{"--sort", "labels"}, 2, "qslsort: unknown option '--sort'"},
        {{"labels", "--via"}, 2, "qslsort: --via needs a value"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = qslsort(dir, c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.err;
        // Only the first line is compared, as more text may follow it. Without a line end, find
        // gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        EXPECT_EQ(r.out, "");
        // The rows share one folder and none may leave anything in it, neither an output nor a
        // temporary file. A file left by one row would make the later rows fail as well.
        EXPECT_FALSE(fs::exists(dir / "labels-bureau.qsl")) << c.err;
        EXPECT_FALSE(fs::exists(dir / "labels-bureau.txt")) << c.err;
        EXPECT_TRUE(test_support::temporary_files(dir.path()).empty());
    }
    EXPECT_EQ(read_file(dir / "labels.qsl"), fixture_labels());
}

TEST(QslsortCli, HelpAndVersion) {
    ScratchDir dir;
    const ProgramResult help = qslsort(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: qslsort [OPTIONS] NAME\n")) << help.out;
    const ProgramResult version = qslsort(dir, {"-V"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "qslsort (contestlog) " CONTESTLOG_VERSION "\n");
}

TEST(QslsortCli, NoOutputIsAnInput) {
    struct Case {
        const char* output;
        const char* target;
        bool hard;
        const char* err;
    };
    // The output named first is made a link to the second before the run. The hard link has a name
    // of its own and no target to follow, so comparing paths would not reveal it. In the last row
    // the two outputs are one file, which must be refused too.
    const Case cases[] = {
        {"labels-bureau.qsl", "labels.qsl", false,
         "qslsort: cannot write labels-bureau.qsl: it is the same file as labels.qsl\n"},
        {"labels-bureau.txt", "labels.qsl", true,
         "qslsort: cannot write labels-bureau.txt: it is the same file as labels.qsl\n"},
        {"labels-bureau.txt", "cty.dat", false,
         "qslsort: cannot write labels-bureau.txt: it is the same file as cty.dat\n"},
        {"labels-bureau.txt", "labels-bureau.qsl", false,
         "qslsort: cannot write labels-bureau.txt: it is the same file as labels-bureau.qsl\n"},
    };
    for (const Case& c : cases) {
        // A new folder for each row, as the link made for one would stand in the way of the next.
        ScratchDir dir;
        put_fixture(dir);
        // An old label output shows that nothing is replaced when only the list is at fault, and
        // the last row needs it as the target of its link. In the first row that name is kept
        // free, because the link itself is created there.
        if (std::string(c.output) != "labels-bureau.qsl")
            write_file(dir / "labels-bureau.qsl", "old");
        if (c.hard) {
            fs::create_hard_link(dir / c.target, dir / c.output);
        } else {
            fs::create_symlink(c.target, dir / c.output);
        }
        const ProgramResult r = qslsort(dir, {"--cty", "cty.dat", "labels"});
        EXPECT_EQ(r.exit_status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Writing through the link would have changed one of these inputs.
        EXPECT_EQ(read_file(dir / "labels.qsl"), fixture_labels());
        EXPECT_EQ(read_file(dir / "cty.dat"), qslsort_test::kCountryFile);
        if (std::string(c.output) != "labels-bureau.qsl") {
            EXPECT_EQ(read_file(dir / "labels-bureau.qsl"), "old");
        }
        EXPECT_TRUE(test_support::temporary_files(dir.path()).empty());
    }
}

TEST(QslsortCli, BothOutputsOrNeither) {
    ScratchDir dir;
    put_fixture(dir);
    // A first run without a limit gives the sizes from which the limit below is worked out.
    ASSERT_EQ(qslsort(dir, {"--cty", "cty.dat", "labels"}).exit_status, 0);
    const std::size_t qsl_size = fs::file_size(dir / "labels-bureau.qsl");
    const std::size_t txt_size = fs::file_size(dir / "labels-bureau.txt");
    // With equal sizes the limit of one byte more would let both outputs through, and the run
    // would not fail at all.
    ASSERT_NE(qsl_size, txt_size);
    write_file(dir / "labels-bureau.qsl", "old labels");
    write_file(dir / "labels-bureau.txt", "old list");
    // Room for the smaller output, not for the larger.
    const ProgramResult r =
        qslsort(dir, {"--cty", "cty.dat", "labels"},
                test_support::file_size_limit(std::min(qsl_size, txt_size) + 1));
    EXPECT_EQ(r.exit_status, 1);
    // The system's text for a write past the file size limit. One output fits and the other does
    // not, so the old texts below show that the one that fitted was not put in place alone.
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "labels-bureau.qsl"), "old labels");
    EXPECT_EQ(read_file(dir / "labels-bureau.txt"), "old list");
    EXPECT_TRUE(test_support::temporary_files(dir.path()).empty());
}

// The label file qsl writes for the example log and master list.
const std::string& example_labels() {
    return test_support::example_labels(QSL_PATH, EXAMPLES_DIR);
}

// The six-line blocks of a label file, as they stand.
std::vector<std::string> blocks_of(const std::string& bytes) {
    std::vector<std::string> blocks;
    std::size_t at = 0, lines = 0;
    while (at < bytes.size()) {
        // For a last line without a line end, find gives npos and the minimum is the last byte, so
        // end becomes the size and the loop stops. In "ab\ncd" the second round starts at 3 and
        // ends at 5. The loop runs only while bytes remain, so size - 1 cannot wrap.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
        if (lines++ % 6 == 0) blocks.emplace_back();
        blocks.back() += bytes.substr(at, end - at);
        at = end;
    }
    return blocks;
}

std::string call_of(const std::string& block) {
    const std::string heading = "Confirming QSO with:  ";
    // The block must contain the heading. The call runs from there to the CR, which holds as long
    // as no manager has been added to the line; the test below gives no --via.
    const std::size_t at = block.find(heading) + heading.size();
    return block.substr(at, block.find('\r', at) - at);
}

TEST(QslsortCli, ExampleLabelsWithTheRealCountryFile) {
    // The real country file comes from a package that may not be installed, so the test is skipped
    // without it.
    if (!fs::exists(kRealCountryFile)) GTEST_SKIP() << kRealCountryFile << " (hamradio-files)";
    ScratchDir dir;
    write_file(dir / "contest.qsl", example_labels());
    const ProgramResult r = qslsort(dir, {"contest"});
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::vector<std::string> input = blocks_of(example_labels());
    std::vector<std::string> output = blocks_of(read_file(dir / "contest-bureau.qsl"));
    ASSERT_GT(input.size(), 100u);

    // The bundles of the list, in their order, and their labels.
    std::istringstream list(read_file(dir / "contest-bureau.txt"));
    std::string line;
    std::getline(list, line);
    std::vector<std::pair<std::string, std::size_t>> bundles;
    while (std::getline(list, line) && !line.starts_with("Total")) {
        ASSERT_TRUE(line.ends_with("\r")) << line;
        std::istringstream fields(line);
        std::string key, word;
        fields >> key;
        std::vector<std::string> words;
        // Country names have a varying number of words, so only the first and last fields are
        // used: "K1 United States of America 1 2" gives the key K1 and 2 labels. Reading by words
        // also drops the CR at the end.
        while (fields >> word)
            words.push_back(word);
        bundles.emplace_back(key, std::stoul(words.back()));
    }
    std::getline(list, line);
    EXPECT_EQ(line, "Calls of no country: 0\r");
    EXPECT_FALSE(std::getline(list, line));
    // Strictly less, so the keys are in byte order and none appears twice.
    for (std::size_t i = 1; i < bundles.size(); ++i)
        EXPECT_LT(bundles[i - 1].first, bundles[i].first);

    std::vector<std::string> calls;
    for (const std::string& block : input)
        calls.push_back(call_of(block));
    std::sort(calls.begin(), calls.end());
    // unique drops only neighbours that are equal, hence the sort before it. The distance to its
    // new end is the number of different calls: A, A, B gives 2.
    const std::size_t distinct =
        static_cast<std::size_t>(std::unique(calls.begin(), calls.end()) - calls.begin());
    EXPECT_EQ(r.out, "QSLSORT: " + std::to_string(input.size()) + " labels, " +
                         std::to_string(distinct) + " calls, " + std::to_string(bundles.size()) +
                         " bundles, 0 unknown\n");

    // Each label in the bundle the country file gives its call, the
    // bundles as the list gives them, by home call within each.
    logfile::CountryFile countries;
    std::uint64_t error_line = 0;
    std::string reason;
    ASSERT_TRUE(countries.parse(read_file(kRealCountryFile), error_line, reason));
    qslsort::BureauRules rules;
    // The rules hold pointers into countries, which must be parsed before and outlive them. The
    // split list has to match what the program uses when no --split is given, or the keys of these
    // countries would differ.
    rules.countries = &countries;
    for (const char* prefix : {"K", "VE", "VK"})
        rules.split.push_back(countries.country_of_prefix(prefix));
    std::size_t at = 0;
    for (const auto& [key, count] : bundles) {
        // Starts empty again for each bundle, since the order by home call holds only within one.
        // Equal neighbours are allowed, as a call can have several labels.
        std::string previous;
        for (std::size_t i = 0; i < count; ++i, ++at) {
            ASSERT_LT(at, output.size());
            const std::string call = call_of(output[at]);
            EXPECT_EQ(qslsort::bundle_of(rules, call).key, key) << call;
            const std::string home(logfile::home_call(call));
            EXPECT_LE(previous, home);
            previous = home;
        }
    }
    // The counts in the list add up to the labels in the file, with none left over after the last
    // bundle.
    EXPECT_EQ(at, output.size());

    // Every label byte for byte.
    std::vector<std::string> sorted_input = input;
    // With both sides sorted, equality means that no label was lost, doubled or altered. The
    // output may be put in another order only now, after the checks on its own order.
    std::sort(sorted_input.begin(), sorted_input.end());
    std::sort(output.begin(), output.end());
    EXPECT_EQ(output, sorted_input);
}

}  // namespace
