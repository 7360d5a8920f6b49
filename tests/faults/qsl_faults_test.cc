// qsl on damaged logs, hostile master lists, full disks and too little
// memory: it never crashes, reports what happened with its own messages,
// and never changes master.qsl or the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/record.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using test_support::kQslBanner;

ProgramResult qsl(const ScratchDir& dir, const std::vector<std::string>& wrapper = {}) {
    return run_program(QSL_PATH, {"LOG"}, dir.path(), {}, wrapper);
}

// The progress messages up to a count, and with the closing one.
std::string counts_up_to(const std::string& what, std::size_t last, const char* verb) {
    std::string text;
    for (std::size_t k = 100; k <= last; k += 100)
        text += what + ": " + std::to_string(k) + " calls " + verb + "\r";
    return text;
}
std::string progress(const std::string& what, std::size_t last, const char* verb) {
    return counts_up_to(what, last, verb) + what + ": " + std::to_string(last) + " calls " + verb +
           "\n";
}

// What a run does with a master list and a log, worked out the plain way:
// master lines and merge rules on a map, the lines of master.new in call
// order.
struct Expected {
    std::string out;
    std::vector<std::string> master_new;  // lines without their CR LF
    std::size_t labels = 0;
};

struct Entry {
    std::string call;
    std::string flags;
};

std::vector<Entry> master_entries(const std::string& master) {
    std::string text;
    for (char c : master) {
        if (c == 26) break;
        if (c != '\r') text.push_back(c);
    }
    std::vector<Entry> entries;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = text.find('\n', at);
        n = std::min<std::size_t>(n == std::string::npos ? text.size() - at : n + 1 - at, 79);
        std::string line = text.substr(at, n);
        at += n;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        Entry e;
        e.call = line.substr(0, line.find(' '));
        e.call = e.call.substr(0, e.call.find('\0')).substr(0, 12);
        for (std::size_t i = 14; i < 20; ++i)
            e.flags += i < line.size() && line[i] != '\0' ? line[i] : '0';
        entries.push_back(e);
    }
    return entries;
}

Expected expected_run(const std::string& master, const std::string& log) {
    std::vector<Entry> entries = master_entries(master);
    const std::size_t master_lines = entries.size();
    std::map<std::string, std::size_t> known;
    for (std::size_t i = 0; i < entries.size(); ++i)
        known.emplace(entries[i].call, i);

    std::size_t records = 0, new_calls = 0, new_bands = 0;
    for (std::size_t at = 398; log.size() >= 398 && at + 37 <= log.size(); at += 37, ++records) {
        const logfile::QsoRecord r = logfile::decode_record(log.data() + at);
        if (r.band_code < 1 || r.band_code > 6) continue;
        const std::size_t band = static_cast<std::size_t>(r.band_code - 1);
        const std::string call(r.call_text().substr(0, 12));
        const auto found = known.find(call);
        if (found == known.end()) {
            known.emplace(call, entries.size());
            entries.push_back({call, "000000"});
            entries.back().flags[band] = '1';
            ++new_calls;
        } else if (entries[found->second].flags[band] == '0') {
            entries[found->second].flags[band] = '1';
            ++new_bands;
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.call < b.call; });

    Expected e;
    std::size_t histogram[7] = {};
    for (const Entry& entry : entries) {
        e.master_new.push_back((entry.call + std::string(14, ' ')).substr(0, 14) + entry.flags);
        ++histogram[std::count(entry.flags.begin(), entry.flags.end(), '1')];
    }
    e.labels = new_calls + new_bands;
    e.out = kQslBanner + progress("READING master.qsl", master_lines, "read") +
            progress("READING LOG.bin", records, "read") + "QSL: " + std::to_string(e.labels) +
            " updates for master.qsl\nQSL: " + std::to_string(new_calls) +
            " new calls for master.qsl\nQSL: " + std::to_string(new_bands) +
            " new band only for master.qsl\nSorting " + std::to_string(entries.size()) +
            " calls\n" + progress("WRITING master.qsl", entries.size(), "written");
    for (int k = 1; k <= 6; ++k)
        e.out += "Calls worked on " + std::to_string(k) +
                 " bands: " + std::to_string(histogram[k]) + "\n";
    e.out += "label count: " + std::to_string(e.labels) + "\n";
    return e;
}

// The lines of master.new: 20 characters each, every line feed (a call's
// own ones too) written as CR LF.
std::vector<std::string> master_new_lines(const std::string& file) {
    std::string raw;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        raw.push_back(file[i]);
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at + 21 <= raw.size(); at += 21) {
        EXPECT_EQ(raw[at + 20], '\n');
        lines.push_back(raw.substr(at, 20));
    }
    EXPECT_EQ(raw.size() % 21, 0u);
    return lines;
}

// The contact lines of a label file, one per label counted.
std::size_t contact_lines(const std::string& labels, const std::string& mode_and_report) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < labels.size();) {
        std::size_t end = labels.find("\r\n", at);
        if (end == std::string::npos) end = labels.size();
        const std::string line = labels.substr(at, end - at);
        if (line.size() >= 26 && line[2] == '-' && line[6] == '-' &&
            line.ends_with(mode_and_report))
            ++n;
        at = end + 2;
    }
    return n;
}

// A run that ended normally did what the plain reckoning says: its console
// output, master.new (in call order; lines of the same call in any order),
// and a contact line for every label.
void expect_run(const ScratchDir& dir, const ProgramResult& r, const std::string& master,
                const std::string& log, const std::string& what) {
    const Expected e = expected_run(master, log);
    ASSERT_EQ(r.signal, 0) << what;
    ASSERT_EQ(r.exit_status, 0) << what;
    ASSERT_EQ(r.out, e.out) << what;
    ASSERT_EQ(r.err, "") << what;
    std::vector<std::string> lines = master_new_lines(read_file(dir / "master.new"));
    ASSERT_EQ(lines.size(), e.master_new.size()) << what;
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].substr(0, 14), e.master_new[i].substr(0, 14)) << what << " line " << i;
    std::vector<std::string> expected = e.master_new;
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(lines, expected) << what;
    const bool cw = log.size() >= 398 && log[167] == 'C';
    ASSERT_EQ(contact_lines(read_file(dir / "LOG.qsl"), cw ? " CW  599" : " SSB 59 "), e.labels)
        << what;
    ASSERT_TRUE(read_file(dir / "master.qsl") == master) << what;
    ASSERT_TRUE(read_file(dir / "LOG.bin") == log) << what;
}

// A log cut at every byte of its header and of its first records: the
// whole records there are are merged, the rest is passed over.
TEST(QslFaults, LogTruncatedAtEveryOffset) {
    const std::string master = dos("K1ABC         000100\nW1AW          111111\n");
    const std::string full =
        log_bytes({make_record("N0CALL", 4, 690854447, 5, "MA"), make_record("K1ABC", 2, 0),
                   make_record("N0CALL", 3, 690855047), make_record("W1AW", 6, 690855647),
                   make_record("K1ABC", 7, 690856247)},
                  'C', "LOG");
    ScratchDir dir;
    write_file(dir / "master.qsl", master);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        const std::string log = full.substr(0, size);
        write_file(dir / "LOG.bin", log);
        expect_run(dir, qsl(dir), master, log, std::to_string(size));
    }
}

// Random master lists and logs: bytes of every value, and text and records
// made of likely pieces (calls from a small set, band codes around 1 to 6).
TEST(QslFaults, RandomBytes) {
    std::mt19937 rng(20261220);
    auto byte = [&rng] { return static_cast<char>(rng()); };
    const std::string text = "K1ABCW0123456789/ \n\n\r\0\t"s;
    const char* const calls[] = {"K1ABC", "W1AW", "N0CALL", "", "K1ABC/P", "VERYLONGCALL123"};
    ScratchDir dir;
    for (int round = 0; round < 30; ++round) {
        const bool uniform = round % 3 == 0;
        std::string master(rng() % 3000, '\0');
        for (char& c : master)
            c = uniform ? byte() : text[rng() % text.size()];
        std::string log(rng() % 4000, '\0');
        for (char& c : log)
            c = byte();
        if (!uniform) {
            for (std::size_t at = 398; at + 37 <= log.size(); at += 37) {
                log[at + 15] = static_cast<char>(rng() % 9);
                if (rng() % 2) {
                    const std::string call = calls[rng() % 6];
                    std::fill(log.begin() + static_cast<long>(at) + 16,
                              log.begin() + static_cast<long>(at) + 30, '\0');
                    log.replace(at + 16, std::min<std::size_t>(call.size(), 14), call, 0, 14);
                }
            }
        }
        write_file(dir / "master.qsl", master);
        write_file(dir / "LOG.bin", log);
        expect_run(dir, qsl(dir), master, log, std::to_string(round));
    }
}

// Master lists with lines of a megabyte, NUL bytes, lone CRs and a Ctrl-Z
// in the middle of a line, merged with a small log.
TEST(QslFaults, MasterListLinesOfAnyContent) {
    const std::string log =
        log_bytes({make_record("K1ABC", 2, 690854447), make_record("W1AW", 4, 690855047),
                   make_record("G4ABC", 1, 690855647)});
    const std::string megabyte(1 << 20, 'x');
    const struct {
        const char* what;
        std::string master;
    } cases[] = {
        {"a megabyte line, read 79 characters at a time",
         "K1ABC         100000" + megabyte + "\r\nW1AW          010000\r\n"},
        {"a megabyte of blanks", std::string(1 << 20, ' ') + "\r\nK1ABC         100000\r\n"},
        {"NULs in the call, the flags and at the start",
         "K1\0ABC        100000\r\nW1AW          01\0000\r\n\0G4ABC        000001\r\n"s},
        {"lone CRs inside a line and at its end",
         "K1AB\rC         100000\rW1AW          010000\r\nG4ABC  \r       000001\r\n"},
        {"a Ctrl-Z in the middle of a line",
         "K1ABC         100000\r\nW1AW          0\x1a"
         "10000\r\nG4ABC         000001\r\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "master.qsl", c.master);
        write_file(dir / "LOG.bin", log);
        expect_run(dir, qsl(dir), c.master, log, c.what);
    }
}

// A master list that is there but cannot be read is not a missing one:
// going on with an empty list would drop every call in it from master.new.
TEST(QslFaults, MasterListIsADirectory) {
    ScratchDir dir;
    fs::create_directory(dir / "master.qsl");
    const std::string log = log_bytes({make_record("K1ABC", 4, 690854447)});
    write_file(dir / "LOG.bin", log);
    write_file(dir / "master.new", "old");
    const auto r = qsl(dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "QSL: unable to read master.qsl: Is a directory\n");
    EXPECT_EQ(r.out, kQslBanner);
    EXPECT_EQ(read_file(dir / "master.new"), "old");
    EXPECT_FALSE(fs::exists(dir / "LOG.qsl"));
    EXPECT_TRUE(fs::is_directory(dir / "master.qsl"));
    EXPECT_EQ(read_file(dir / "LOG.bin"), log);
}

// Each output too large to be written, and both at once (a label is about
// 65 bytes here, a master line 22): every failure is reported, the label
// file's first, and neither output replaces its old file.
TEST(QslFaults, OutputsThatDoNotFit) {
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back(make_record("L" + std::to_string(100000 + i), 4, 690854447));
    const std::string log = log_bytes(records, 'C');
    const std::string too_large = ": File too large\n";
    const struct {
        int master_lines;
        std::size_t limit;
        std::string err;
    } cases[] = {
        {100, 100000, "QSL: unable to write LOG.qsl" + too_large},
        {10000, 250000, "QSL: unable to write master.new" + too_large},
        {10000, 100000,
         "QSL: unable to write LOG.qsl" + too_large + "QSL: unable to write master.new" +
             too_large},
    };
    for (const auto& c : cases) {
        std::string master;
        for (int i = 0; i < c.master_lines; ++i)
            master += "M" + std::to_string(100000 + i) + "       010000\r\n";
        ScratchDir dir;
        write_file(dir / "master.qsl", master);
        write_file(dir / "LOG.bin", log);
        write_file(dir / "master.new", "old master.new");
        write_file(dir / "LOG.qsl", "old labels");
        const auto r = qsl(dir, test_support::file_size_limit(c.limit));
        EXPECT_EQ(r.signal, 0) << c.err;
        EXPECT_EQ(r.exit_status, 255) << c.err;
        EXPECT_EQ(r.out, expected_run(master, log).out) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(read_file(dir / "master.qsl") == master) << c.err;
        EXPECT_TRUE(read_file(dir / "LOG.bin") == log) << c.err;
        EXPECT_EQ(read_file(dir / "master.new"), "old master.new") << c.err;
        EXPECT_EQ(read_file(dir / "LOG.qsl"), "old labels") << c.err;
    }
}

// A master list and a log large enough that memory runs out under an
// address-space limit, and the outcomes a run may have.
class LowMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test_support::sanitized_build())
            GTEST_SKIP() << "no address-space limit with sanitizers";
        for (int i = 0; i < 120000; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "C%07d      000100\r\n", i);
            master_ += line;
        }
        std::vector<logfile::QsoRecord> records;
        for (int i = 0; i < 120000; ++i) {
            char call[16];
            std::snprintf(call, sizeof call, i % 2 ? "Q%07d" : "C%07d", i);
            records.push_back(make_record(call, 2, 474647010));
        }
        log_ = log_bytes(records, 'C');
        write_file(dir_ / "master.qsl", master_);
        write_file(dir_ / "LOG.bin", log_);
    }

    enum Outcome { kNotStarted, kCrashed, kMasterList, kLog, kWhole };

    // Whether a run with the given address space gets as far as master.qsl.
    bool reaches_the_master_list(long bytes) {
        const auto r = qsl(dir_, {"prlimit", "--as=" + std::to_string(bytes), "--"});
        return r.out.find("Calloc failure") != std::string::npos ||
               r.out.find("READING master.qsl") != std::string::npos;
    }

    // Runs qsl with the given address space and checks that it ended in one
    // of the ways it may end: it could not be started at all; memory ran out
    // while reading master.qsl ("Calloc failure", status 1, nothing
    // written); it ran out while reading the log ("Out of memory on call",
    // then the summary and the files of what was merged); or the run
    // completed. No signal, and the inputs stay as they were.
    Outcome run_with(long bytes) {
        fs::remove(dir_ / "master.new");
        fs::remove(dir_ / "LOG.qsl");
        const auto r = qsl(dir_, {"prlimit", "--as=" + std::to_string(bytes), "--"});
        const std::string what = "address space " + std::to_string(bytes);
        EXPECT_EQ(r.signal, 0) << what << "\n" << r.err;
        EXPECT_TRUE(read_file(dir_ / "master.qsl") == master_) << what;
        EXPECT_TRUE(read_file(dir_ / "LOG.bin") == log_) << what;
        if (r.signal != 0) return kCrashed;
        if (r.out.empty() && r.exit_status == 127) return kNotStarted;  // by the loader
        EXPECT_EQ(r.err, "") << what;
        EXPECT_TRUE(r.out.starts_with(kQslBanner)) << what;
        const std::size_t calloc = r.out.find("Calloc failure: line count = ");
        if (calloc != std::string::npos) {
            EXPECT_EQ(r.exit_status, 1) << what;
            const long line = std::stol(r.out.substr(calloc + 29));
            EXPECT_EQ(r.out, kQslBanner +
                                 counts_up_to("READING master.qsl", static_cast<std::size_t>(line),
                                              "read") +
                                 "Calloc failure: line count = " + std::to_string(line) + "\n")
                << what;
            EXPECT_FALSE(fs::exists(dir_ / "master.new")) << what;
            EXPECT_FALSE(fs::exists(dir_ / "LOG.qsl")) << what;
            return kMasterList;
        }
        EXPECT_EQ(r.exit_status, 0) << what << "\n" << r.out.substr(0, 300);
        const std::size_t oom = r.out.find("Out of memory on call ");
        const std::string label_count = "label count: ";
        EXPECT_NE(r.out.find(label_count), std::string::npos) << what;
        // Every call merged has its line in master.new and its label.
        const std::size_t calls = master_new_lines(read_file(dir_ / "master.new")).size();
        const std::size_t labels = contact_lines(read_file(dir_ / "LOG.qsl"), " CW  599");
        EXPECT_EQ(r.out.substr(r.out.rfind(label_count)),
                  label_count + std::to_string(labels) + "\n")
            << what;
        if (oom == std::string::npos) {
            EXPECT_EQ(calls, 180000u) << what;
            EXPECT_EQ(labels, 120000u) << what;
            return kWhole;
        }
        EXPECT_GE(calls, 120000u) << what;
        return kLog;
    }

    ScratchDir dir_;
    std::string master_;
    std::string log_;
};

// Memory may run out anywhere from the first line of master.qsl on: at an
// entry, at the buffers of the files, at a note, at the list, at the sort.
TEST_F(LowMemory, RunsOutAnywhereAfterTheStart) {
    // The smallest address space, in steps of 256 KB, in which the run gets
    // as far as master.qsl.
    long start = 4 << 20;
    while (start < (64 << 20) && !reaches_the_master_list(start))
        start += 256 << 10;
    ASSERT_LT(start, 64 << 20);
    std::map<Outcome, int> seen;
    long bytes = start;
    for (; bytes < (128 << 20); bytes += 128 << 10) {
        const Outcome outcome = run_with(bytes);
        ++seen[outcome];
        if (outcome == kWhole) break;
        ASSERT_GE(outcome, kMasterList) << bytes;
        if (HasFailure()) break;
    }
    EXPECT_GT(seen[kMasterList], 0);
    EXPECT_GT(seen[kLog], 0);
    EXPECT_EQ(seen[kWhole], 1);
}

// Memory that runs out before master.qsl is read: at the table of calls,
// the list or the program's own start. A run that gets started at all
// reports it as a lack of memory for the master list.
TEST_F(LowMemory, RunsOutAtTheStart) {
    long bytes = 2 << 20;
    while (bytes < (64 << 20) && run_with(bytes) == kNotStarted)
        bytes += 16 << 10;
    // Up to the first run that reports the lack of memory itself.
    for (; bytes < (64 << 20) && !HasFailure(); bytes += 16 << 10) {
        if (run_with(bytes) != kNotStarted) break;
    }
}

}  // namespace
