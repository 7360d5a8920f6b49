// The program shell: the command line of the package's own programs, the
// check that no output is an input, and SOURCE_DATE_EPOCH.
#include "logfile/program.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "logfile/version.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Request = logfile::CommandLine::Request;
using test_support::ScratchDir;

// A program with one option of each kind: -q alone, -n VALUE, --level VALUE.
const logfile::Program kTry = {
    .name = "try",
    .help = "usage: try [-q] [-n N] [--level L] NAME\nhelp text\n",
    .usage = "usage: try [-q] [-n N] [--level L] NAME\n",
    .usage_end = "Try 'try --help'.\n",
    .unknown_option = {"no option ", "."},
    .unknown_letter = {"no letter -"},
    .missing_value = {"", " wants a value"},
    .no_name = "no NAME",
    .extra_name = "one NAME only",
    .empty_name = "empty NAME",
};

struct Read {
    logfile::CommandLine line;        // its name is gone with the arguments:
    std::optional<std::string> name;  // this is a copy
    std::vector<std::string> seen;    // "q", "n=VALUE", "level=VALUE" in order
};

Read read(const logfile::Program& program, std::vector<std::string> args) {
    enum { kLevel = 256 };
    static const option kLong[] = {{"level", required_argument, nullptr, kLevel}};
    args.insert(args.begin(), std::string(program.name));
    std::vector<char*> argv = test_support::argv_of(args);
    Read r;
    const auto take = [&r](int code, const char* value) -> std::optional<std::string> {
        if (code == 'q') r.seen.push_back("q");
        if (code == 'n') r.seen.push_back(std::string("n=") + value);
        if (code == kLevel) {
            if (std::string(value) == "bad") return "--level: bad";
            r.seen.push_back(std::string("level=") + value);
        }
        return std::nullopt;
    };
    r.line = logfile::read_options(program, "qn:", kLong, take, static_cast<int>(args.size()),
                                   argv.data());
    if (r.line.name) r.name = std::string(*r.line.name);
    r.line.name.reset();
    return r;
}

TEST(ReadOptions, OptionsBeforeAndAfterTheName) {
    // POSIXLY_CORRECT would stop a plain getopt_long at the name.
    ::setenv("POSIXLY_CORRECT", "1", 1);
    const Read r = read(kTry, {"-q", "LOG", "--level", "3", "-n5"});
    ::unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(r.line.request, Request::kRun);
    EXPECT_EQ(r.name, "LOG");
    EXPECT_EQ(r.seen, (std::vector<std::string>{"q", "level=3", "n=5"}));

    // After "--" everything is a name, one that begins with '-' too.
    const Read dashes = read(kTry, {"-q", "--", "-n"});
    EXPECT_EQ(dashes.line.request, Request::kRun);
    EXPECT_EQ(dashes.name, "-n");
    EXPECT_EQ(dashes.seen, (std::vector<std::string>{"q"}));
}

TEST(ReadOptions, UsageErrorsAreWordedByTheTable) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--frob", "LOG"}, "no option --frob."},
        {{"-x", "LOG"}, "no letter -x"},
        {{"LOG", "--level"}, "--level wants a value"},
        {{"LOG", "-n"}, "-n wants a value"},
        {{"--level", "bad", "LOG"}, "--level: bad"},
        {{}, "no NAME"},
        {{"-q"}, "no NAME"},
        {{"A", "B"}, "one NAME only"},
        {{"A", "--", "B"}, "one NAME only"},
        {{""}, "empty NAME"},
        // The first error is the one told: later ones, and --help, are not
        // looked at.
        {{"-x", "--frob", "--help"}, "no letter -x"},
    };
    for (const Case& c : cases) {
        const Read r = read(kTry, c.args);
        EXPECT_EQ(r.line.request, Request::kUsageError) << c.message;
        EXPECT_EQ(r.line.message, c.message);
    }

    // Without words for an unknown letter it is worded as any option, as
    // typed; an empty name is a name when the table has no word against it.
    logfile::Program plain = kTry;
    plain.unknown_letter = {};
    plain.empty_name = {};
    EXPECT_EQ(read(plain, {"-x", "LOG"}).line.message, "no option -x.");
    EXPECT_EQ(read(plain, {""}).name, "");
}

TEST(ReadOptions, HelpAndVersionAreAnsweredOnce) {
    logfile::Program letters = kTry;
    letters.help_letters = true;
    struct Case {
        const logfile::Program* program;
        std::vector<std::string> args;
        Request request;
    };
    const Case cases[] = {
        {&kTry, {"--help"}, Request::kHelp},
        {&kTry, {"LOG", "--version", "--frob"}, Request::kVersion},
        {&kTry, {"-h", "LOG"}, Request::kUsageError},
        {&letters, {"-h"}, Request::kHelp},
        {&letters, {"A", "B", "-V"}, Request::kVersion},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(*c.program, c.args).line.request, c.request) << c.args[0];

    // What answer() prints, on which stream, and the status.
    struct Answer {
        std::vector<std::string> args;
        std::optional<int> status;
        std::string out, err;
    };
    const Answer answers[] = {
        {{"--help"}, 0, std::string(kTry.help), ""},
        {{"--version"}, 0, "try (contestlog) " CONTESTLOG_VERSION "\n", ""},
        {{"--frob"},
         2,
         "",
         "try: no option --frob.\nusage: try [-q] [-n N] [--level L] NAME\nTry 'try --help'.\n"},
        {{"LOG"}, std::nullopt, "", ""},
    };
    for (const Answer& a : answers) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(logfile::answer(kTry, read(kTry, a.args).line, {out, err}), a.status);
        for (auto [stream, expected] : {std::pair{out, a.out}, std::pair{err, a.err}}) {
            std::string got(256, '\0');
            std::rewind(stream);
            got.resize(std::fread(got.data(), 1, got.size(), stream));
            EXPECT_EQ(got, expected) << a.args[0];
            std::fclose(stream);
        }
    }
}

class OutputOverInput : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::write_file(dir_ / "in", "input");
        test_support::write_file(dir_ / "other", "other");
    }
    std::string at(const char* name) const { return (dir_ / name).string(); }

    // The clash of one output with the input "in", as "OUTPUT over OTHER",
    // or "none".
    std::string clash(std::vector<std::string> outputs, bool apart = false,
                      std::optional<logfile::FileId> in_id = std::nullopt) const {
        std::vector<std::string_view> names(outputs.begin(), outputs.end());
        const std::string in = at("in");
        const logfile::RunFile inputs[] = {{in, in_id}};
        const auto found = logfile::output_over_input(names, inputs, apart);
        if (!found) return "none";
        return fs::path(names[found->output]).filename().string() + " over " +
               fs::path(found->other).filename().string();
    }

    ScratchDir dir_;
};

TEST_F(OutputOverInput, LinksToTheInputAreTheInput) {
    fs::create_symlink("in", dir_ / "symbolic");
    fs::create_hard_link(dir_ / "in", dir_ / "hard");
    fs::create_symlink("nowhere", dir_ / "dangling");
    EXPECT_EQ(clash({at("other"), at("absent")}), "none");
    EXPECT_EQ(clash({at("other"), at("symbolic")}), "symbolic over in");
    EXPECT_EQ(clash({at("hard")}), "hard over in");
    EXPECT_EQ(clash({at("in")}), "in over in");
    EXPECT_EQ(clash({at("dangling")}), "none");

    // The id of the open input counts, whatever its name says (standard
    // input, a pipe).
    logfile::FileId other_id;
    ASSERT_TRUE(logfile::file_id(at("other"), other_id));
    EXPECT_EQ(clash({at("other")}, false, other_id), "other over in");
    EXPECT_EQ(clash({at("hard")}, false, other_id), "none");

    // An input that is not there is no input.
    fs::remove(dir_ / "in");
    fs::remove(dir_ / "symbolic");
    fs::create_symlink("in", dir_ / "symbolic");
    EXPECT_EQ(clash({at("symbolic")}), "none");
}

TEST_F(OutputOverInput, OutputsApart) {
    fs::create_symlink("later", dir_ / "dangling");
    fs::create_hard_link(dir_ / "other", dir_ / "hard");
    // Two outputs that would land in one place, there or not yet there.
    EXPECT_EQ(clash({at("later"), at("dangling")}, true), "dangling over later");
    EXPECT_EQ(clash({at("other"), at("hard")}, true), "hard over other");
    EXPECT_EQ(clash({at("a"), at("b")}, true), "none");
    // Only when asked; an input still comes first.
    EXPECT_EQ(clash({at("later"), at("dangling")}), "none");
    fs::create_symlink("in", dir_ / "to_in");
    EXPECT_EQ(clash({at("to_in"), at("in")}, true), "to_in over in");
}

TEST(SourceDate, NumbersUpToTheBoundAndNothingElse) {
    std::int64_t date = 0;
    EXPECT_TRUE(logfile::source_date(nullptr, 42, 100, date));
    EXPECT_EQ(date, 42);
    for (const auto& [text, value] :
         {std::pair{"0", 0}, std::pair{"100", 100}, std::pair{"0099", 99}}) {
        EXPECT_TRUE(logfile::source_date(text, 42, 100, date)) << text;
        EXPECT_EQ(date, value);
    }
    for (const char* bad :
         {"", "101", "-1", "-0", "+1", " 1", "1 ", "1x", "0x10", "1e2", "99999999999999999999"})
        EXPECT_FALSE(logfile::source_date(bad, 42, 100, date)) << bad;
    EXPECT_TRUE(logfile::source_date("253402300799", 0, logfile::kLastFourDigitYear, date));
    EXPECT_FALSE(logfile::source_date("253402300800", 0, logfile::kLastFourDigitYear, date));
}

}  // namespace
