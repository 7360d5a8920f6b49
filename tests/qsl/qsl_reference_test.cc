// The real qsl on random master lists and logs, with flags of every byte a
// master line may hold, against the reference merge: master.new, the label
// file and the whole console, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "reference.h"
#include "support.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

std::string progress(const std::string& what, std::uint64_t last, const char* verb) {
    std::string text;
    for (std::uint64_t k = 100; k <= last; k += 100)
        text += what + ": " + std::to_string(k) + " calls " + verb + "\r";
    return text;
}

// The console of a run that read master_lines lines and merged as the
// reference did.
std::string console_of(const reference::Result& r, std::uint64_t master_lines) {
    const std::uint64_t calls = r.entries.size();
    std::string text = test_support::kQslBanner +
                       progress("READING master.qsl", master_lines, "read") +
                       "READING master.qsl: " + std::to_string(master_lines) + " calls read\n" +
                       progress("READING LOG.bin", r.records, "read");
    text += "READING LOG.bin: " + std::to_string(r.records) + " calls read\n";
    text += "QSL: " + std::to_string(r.new_calls + r.new_bands) + " updates for master.qsl\n";
    text += "QSL: " + std::to_string(r.new_calls) + " new calls for master.qsl\n";
    text += "QSL: " + std::to_string(r.new_bands) + " new band only for master.qsl\n";
    text += "Sorting " + std::to_string(calls) + " calls\n";
    text += progress("WRITING master.qsl", calls, "written");
    text += "WRITING master.qsl: " + std::to_string(calls) + " calls written\n";
    const std::vector<std::uint64_t> histogram = reference::band_histogram(r);
    for (std::size_t k = 1; k <= 6; ++k)
        text += "Calls worked on " + std::to_string(k) + " bands: " + std::to_string(histogram[k]) +
                "\n";
    text += "label count: " + std::to_string(r.labels) + "\n";
    return text;
}

// A byte that a line of a DOS text may hold anywhere: no line end and no
// Ctrl-Z.
char text_byte(std::mt19937& rnd) {
    for (;;) {
        const auto c = static_cast<char>(rnd() % 256);
        if (c != '\n' && c != '\r' && c != '\x1A') return c;
    }
}

TEST(QslAgainstReference, RandomMasterListsAndLogsWithFlagsOfEveryByte) {
    std::mt19937 rnd(41);
    for (int round = 0; round < 8; ++round) {
        // Few calls in few buckets, so that the log meets the master list
        // often; now and then a long one or one of odd bytes.
        std::vector<std::string> calls;
        auto random_call = [&] {
            std::string call = std::string(1, "KWN"[rnd() % 3]) + std::to_string(rnd() % 400);
            if (rnd() % 10 == 0) call += "ABCDEFGHIJKLMN";
            if (rnd() % 10 == 0) {
                call.clear();
                for (std::size_t n = rnd() % 13; call.size() < n;) {
                    const char c = text_byte(rnd);
                    if (c != ' ' && c != '\0') call += c;
                }
            }
            return call;
        };
        std::vector<std::string> lines;
        std::string master;
        const int master_size = static_cast<int>(rnd() % 600);
        for (int i = 0; i < master_size; ++i) {
            calls.push_back(random_call());
            std::string line = calls.back().substr(0, 12);
            line.resize(14, ' ');
            static const std::string kinds = std::string("0000111X \0", 10);
            for (int f = 0; f < 6; ++f)
                line += rnd() % 6 ? kinds[rnd() % kinds.size()] : text_byte(rnd);
            lines.push_back(line + "\n");
            master += line + "\r\n";
        }
        std::vector<logfile::QsoRecord> records;
        const int log_size = static_cast<int>(rnd() % 800);
        for (int i = 0; i < log_size; ++i) {
            const std::string call =
                !calls.empty() && rnd() % 2 ? calls[rnd() % calls.size()] : random_call();
            records.push_back(test_support::make_record(call, static_cast<std::int8_t>(rnd() % 9),
                                                        rnd() % 8 ? 690854447 + 61 * i : 0));
        }
        const char mode = rnd() % 2 ? 'C' : 'S';

        ScratchDir dir;
        write_file(dir / "master.qsl", master);
        write_file(dir / "LOG.bin", test_support::log_bytes(records, mode));
        const auto run = test_support::run_program(QSL_PATH, {"LOG"}, dir.path());
        const reference::Result r = reference::merge(lines, records);
        const std::string what = "round " + std::to_string(round);
        EXPECT_EQ(run.exit_status, 0) << what;
        EXPECT_EQ(run.err, "") << what;
        EXPECT_EQ(run.out, console_of(r, lines.size())) << what;
        EXPECT_EQ(read_file(dir / "master.new"), reference::master_file(r)) << what;
        EXPECT_EQ(read_file(dir / "LOG.qsl"), reference::label_file(r, mode)) << what;
    }
}

}  // namespace
