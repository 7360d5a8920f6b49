// What the programs do at a terminal that they do not do to a pipe: qsl asks
// for the name it waits for, and the progress counts are drawn only as often
// as a screen can show them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log_builder.h"
#include "support.h"
#include "terminal.h"

namespace {

using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::ProgramResult;
using test_support::run_on_terminal;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::TerminalResult;
using test_support::write_file;

// The text as a terminal in its usual modes shows it: every LF as CR LF.
std::string as_shown(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

// The text cut after every CR and LF.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> cut;
    std::string piece;
    for (char c : text) {
        piece += c;
        if (c == '\r' || c == '\n') {
            cut.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) cut.push_back(piece);
    return cut;
}

// The lines a screen ends up showing: a CR goes back to the start of the
// line, what follows writes over it.
std::vector<std::string> screen_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (column < lines.back().size()) {
            lines.back()[column++] = c;
        } else {
            lines.back() += c;
            ++column;
        }
    }
    return lines;
}

TEST(Terminal, QslAsksForTheNameAtATerminalOnly) {
    ScratchDir dir;
    write_file(dir / "master.qsl", dos("W1AW          010000\n"));
    write_file(dir / "LOG.bin", log_bytes({make_record("K1ABC", 4, 474647010)}));
    const std::string& banner = test_support::kQslBanner;

    // From a pipe, nothing changes.
    const ProgramResult piped = run_program(QSL_PATH, {}, dir.path(), "LOG\n");
    ASSERT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.err, "");
    ASSERT_EQ(piped.out.substr(0, banner.size()), banner);

    // At the terminal the prompt comes after the banner, on standard error,
    // and the name is typed after it.
    const TerminalResult typed = run_on_terminal(QSL_PATH, {}, dir.path(), "LOG\n", "Log name: ");
    EXPECT_EQ(typed.exit_status, 0);
    EXPECT_EQ(typed.err, "Log name: ");
    EXPECT_EQ(typed.screen, as_shown(banner + "LOG\n" + piped.out.substr(banner.size())));

    // A name on the command line needs no prompt.
    const TerminalResult given = run_on_terminal(QSL_PATH, {"LOG"}, dir.path());
    EXPECT_EQ(given.exit_status, 0);
    EXPECT_EQ(given.err, "");
    EXPECT_EQ(given.screen, as_shown(piped.out));
}

// A long run at a terminal draws fewer counts than it writes to a pipe, each
// of them one the pipe gets too, and the screen ends as it does with every
// count drawn.
TEST(Terminal, ProgressDrawnAtMostAsOftenAsAScreenShowsIt) {
    constexpr int kRecords = 200000;
    ScratchDir dir;
    std::vector<logfile::QsoRecord> log;
    for (int i = 0; i < kRecords; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "K%dXYZ", i % 5000);
        log.push_back(
            make_record(call, static_cast<std::int8_t>(1 + i % 6), 474647010 + 60 * (i % 50000)));
    }
    write_file(dir / "LOG.bin", log_bytes(log));
    std::string master;
    for (int i = 0; i < 20000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "M%05d        000000\n", i);
        master += line;
    }
    write_file(dir / "master.qsl", dos(master));

    // In this order each run finds the same inputs: logdump's listing is the
    // one logpack reads, and qsl writes only master.new and LOG.qsl.
    const struct {
        const char* program;
        const char* path;
        std::string last_line;  // the screen's last line before the run ended
    } cases[] = {
        {"logdump", LOGDUMP_PATH, "LOGDUMP: 200000 calls read"},
        {"qsl", QSL_PATH, "label count: 15000"},
        {"logpack", LOGPACK_PATH, "LOGPACK: 200000 calls read"},
    };
    for (const auto& c : cases) {
        const ProgramResult piped = run_program(c.path, {"LOG"}, dir.path());
        const TerminalResult shown = run_on_terminal(c.path, {"LOG"}, dir.path());
        ASSERT_EQ(piped.exit_status, 0) << c.program;
        EXPECT_EQ(shown.exit_status, 0) << c.program;
        EXPECT_EQ(shown.err, piped.err) << c.program;

        // What the program wrote, without the terminal's CR before each LF.
        std::string written;
        for (std::size_t i = 0; i < shown.screen.size(); ++i) {
            if (shown.screen.compare(i, 2, "\r\n") == 0) continue;
            written += shown.screen[i];
        }
        const std::vector<std::string> all = pieces(piped.out);
        const std::vector<std::string> drawn = pieces(written);
        std::size_t at = 0;
        for (const std::string& piece : drawn) {
            while (at < all.size() && all[at] != piece)
                ++at;
            ASSERT_LT(at, all.size()) << c.program << ": drawn, never written to a pipe: " << piece;
            ++at;
        }
        std::size_t all_counts = 0, drawn_counts = 0;
        for (const std::string& piece : all)
            if (piece.back() == '\r') ++all_counts;
        for (const std::string& piece : drawn)
            if (piece.back() == '\r') ++drawn_counts;
        EXPECT_LT(drawn_counts, all_counts) << c.program;

        EXPECT_EQ(screen_lines(shown.screen), screen_lines(piped.out)) << c.program;
        const std::vector<std::string> lines = screen_lines(shown.screen);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.last_line) << c.program;
        EXPECT_EQ(lines.back(), "") << c.program;
    }
}

}  // namespace
