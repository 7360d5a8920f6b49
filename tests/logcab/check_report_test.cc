// The check of a log, in-process: dupes, uniques and their near calls, the
// best periods and the operating time, read from the report it writes.
#include "logcab/check_report.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "logfile/file_io.h"
#include "support.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;

// 1991-11-23 00:00:00 UTC.
constexpr std::int64_t kStart = 690854400;

struct Worked {
    const char* call;
    int band;  // 0 (160 m) to 5 (10 m)
    int mode = 0;
    std::int64_t minute = 0;  // after kStart
};

// The report of the contacts (places from 1), its lines without CR LF.
std::vector<std::string> report(const std::vector<Worked>& log, bool by_mode = false,
                                int break_minutes = 30, logcab::ContactCheck* keep = nullptr) {
    logcab::ContactCheck local(by_mode, break_minutes);
    logcab::ContactCheck& check = keep ? *keep : local;
    std::int64_t place = 0;
    for (const Worked& w : log)
        check.add(++place, w.call, w.band, w.mode, kStart + 60 * w.minute);
    check.finish();
    ScratchDir dir;
    logfile::OutputFile out;
    EXPECT_TRUE(out.open((dir / "LOG.chk").string()));
    check.write(out, "heading");
    EXPECT_TRUE(out.close());
    const std::string text = read_file(dir / "LOG.chk");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The lines of a section: those after the line that starts with head, up
// to the next empty line after its table.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind(head, 0) != 0)
        ++i;
    if (i == lines.size()) return out;
    out.push_back(lines[i]);
    i += 2;  // the blank line after the head
    for (; i < lines.size() && !lines[i].empty(); ++i)
        out.push_back(lines[i]);
    return out;
}

std::string line_of(const std::vector<std::string>& lines, const std::string& head) {
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) return l;
    return "";
}

TEST(ContactCheck, DupesByBandAndByBandAndMode) {
    const std::vector<Worked> log = {
        {"K1ABC", 3, 0, 0},   // 1 (20 m)
        {"K1ABC", 2, 0, 5},   // 2: another band
        {"K1ABC", 3, 1, 10},  // 3: the same band, another mode
        {"K1ABC", 3, 0, 15},  // 4: the same band and mode as 1
        {"W1AW", 3, 1, 20},   // 5
        {"W1AW", 3, 1, 25},   // 6: as 5
    };
    const struct {
        bool by_mode;
        std::vector<std::string> dupes;
    } cases[] = {
        {false,
         {"Dupes: 3", " record  call           band  time             repeats",
          "      3  K1ABC            20  1991-11-23 0010        1",
          "      4  K1ABC            20  1991-11-23 0015        1",
          "      6  W1AW             20  1991-11-23 0025        5"}},
        {true,
         {"Dupes: 2", " record  call           band  time             repeats",
          "      4  K1ABC            20  1991-11-23 0015        1",
          "      6  W1AW             20  1991-11-23 0025        5"}},
    };
    for (const auto& c : cases) {
        logcab::ContactCheck check(c.by_mode, 30);
        const std::vector<std::string> lines = report(log, c.by_mode, 30, &check);
        EXPECT_EQ(section(lines, "Dupes: "), c.dupes) << c.by_mode;
        EXPECT_EQ(check.dupes(), static_cast<std::int64_t>(c.dupes.size()) - 2);
        EXPECT_EQ(check.uniques(), 0);
        // The dupes stay in the counts of their band.
        EXPECT_EQ(line_of(lines, "   20"),
                  std::string("   20        5") + (c.by_mode ? "      2" : "      3") + "      2");
    }
}

TEST(ContactCheck, UniquesAndTheirNearCalls) {
    // Each unique with the first call of the log one change away, or none.
    const std::vector<Worked> log = {
        {"DL1ABC", 4}, {"DL1ABC", 3},  // worked twice: no unique
        {"K1AB", 4},   {"K1AB", 5},    //
        {"DL1ABD", 4},                 // one changed: DL1ABC (and DL1AB, which comes later)
        {"DL1AB", 4},                  // one added: DL1ABC, the first of DL1ABC and DL1ABD
        {"K1ABX", 2},                  // one dropped: K1AB
        {"XX9XX", 1},                  // none
        {"W1AW/P", 3},                 // one dropped: W1AWP, itself a unique
        {"W1AWP", 3},                  // one added: W1AW/P
    };
    const std::vector<std::string> expected = {
        "Uniques (calls worked once): 6",       " record  call           band  near call",
        "      5  DL1ABD           15  DL1ABC", "      6  DL1AB            15  DL1ABC",
        "      7  K1ABX            40  K1AB",   "      8  XX9XX            80",
        "      9  W1AW/P           20  W1AWP",  "     10  W1AWP            20  W1AW/P",
    };
    logcab::ContactCheck check(false, 30);
    EXPECT_EQ(section(report(log, false, 30, &check), "Uniques "), expected);
    EXPECT_EQ(check.uniques(), 6);
    EXPECT_EQ(check.near_call("DL1AB"), 0);  // the first call of the log
    EXPECT_EQ(check.near_call("XX9XX"), -1);
    EXPECT_EQ(check.near_call("DL1ABC"), -1);  // not a unique
}

// The near calls of many uniques against the plain rule, pair by pair:
// calls of a few characters from a small alphabet, so that many are one
// change apart.
bool one_change_apart(const std::string& a, const std::string& b) {
    if (a.size() == b.size()) {
        int differ = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            differ += a[i] != b[i] ? 1 : 0;
        return differ == 1;
    }
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    if (longer.size() != shorter.size() + 1) return false;
    for (std::size_t skip = 0; skip < longer.size(); ++skip)
        if (longer.substr(0, skip) + longer.substr(skip + 1) == shorter) return true;
    return false;
}

TEST(ContactCheck, NearCallsAgreeWithThePlainRule) {
    std::mt19937 random(1985);
    std::vector<std::string> log;
    for (int i = 0; i < 3000; ++i) {
        std::string call;
        const int size = 1 + static_cast<int>(random() % 5);
        for (int k = 0; k < size; ++k)
            call += "AB1/Z9"[random() % 6];
        log.push_back(call);
    }
    logcab::ContactCheck check(false, 30);
    std::vector<std::string> calls;  // by id: in the order first worked
    std::map<std::string, int> counts;
    std::int64_t place = 0;
    for (const std::string& call : log) {
        ++place;
        check.add(place, call, 3, 0, kStart + place);
        if (counts[call]++ == 0) calls.push_back(call);
    }
    check.finish();
    int uniques = 0, near = 0;
    for (const std::string& call : calls) {
        std::int64_t expected = -1;
        if (counts[call] == 1) {
            ++uniques;
            for (std::size_t id = 0; id < calls.size() && expected < 0; ++id)
                if (one_change_apart(call, calls[id])) expected = static_cast<std::int64_t>(id);
            near += expected >= 0 ? 1 : 0;
        }
        EXPECT_EQ(check.near_call(call), expected) << call;
    }
    EXPECT_EQ(check.uniques(), uniques);
    // Both kinds are there.
    EXPECT_GT(near, 10);
    EXPECT_GT(uniques - near, 0);
}

TEST(ContactCheck, BestPeriods) {
    const struct {
        const char* what;
        std::vector<std::int64_t> minutes;
        const char* best60;
        const char* best10;
    } cases[] = {
        {"across an hour boundary",
         {0, 50, 55, 59, 60, 61, 62, 109, 115},
         "Best 60 minutes: 7 contacts from 1991-11-23 0050",
         "Best 10 minutes: 5 contacts from 1991-11-23 0055"},
        {"at the end of the log",
         {0, 100, 200, 300, 301, 302, 303},
         "Best 60 minutes: 4 contacts from 1991-11-23 0500",
         "Best 10 minutes: 4 contacts from 1991-11-23 0500"},
        {"a window is 60 minutes, its end left out",
         {0, 60, 61},
         "Best 60 minutes: 2 contacts from 1991-11-23 0100",
         "Best 10 minutes: 2 contacts from 1991-11-23 0100"},
        {"equals: the earliest",
         {0, 5, 100, 105},
         "Best 60 minutes: 2 contacts from 1991-11-23 0000",
         "Best 10 minutes: 2 contacts from 1991-11-23 0000"},
        {"one contact",
         {7},
         "Best 60 minutes: 1 contact from 1991-11-23 0007",
         "Best 10 minutes: 1 contact from 1991-11-23 0007"},
        {"none", {}, "Best 60 minutes: none", "Best 10 minutes: none"},
    };
    for (const auto& c : cases) {
        std::vector<Worked> log;
        static const char* const kCalls[] = {"K1A", "K1B", "K1C", "K1D", "K1E",
                                             "K1F", "K1G", "K1H", "K1I"};
        for (std::size_t i = 0; i < c.minutes.size(); ++i)
            log.push_back({kCalls[i], 3, 0, c.minutes[i]});
        const std::vector<std::string> lines = report(log);
        EXPECT_EQ(line_of(lines, "Best 60 "), c.best60) << c.what;
        EXPECT_EQ(line_of(lines, "Best 10 "), c.best10) << c.what;
    }
}

TEST(ContactCheck, OperatingTime) {
    // Gaps in seconds; a gap shorter than the break counts.
    const struct {
        int break_minutes;
        std::vector<std::int64_t> seconds;
        const char* line;
    } cases[] = {
        {30, {0, 1799}, "Operating time: 0 h 29 min (breaks of 30 minutes or more left out)"},
        {30, {0, 1800}, "Operating time: 0 h 00 min (breaks of 30 minutes or more left out)"},
        {30,
         {0, 1799, 3600, 3660},
         "Operating time: 0 h 30 min (breaks of 30 minutes or more left out)"},
        {60,
         {0, 1800, 5399, 9000},
         "Operating time: 1 h 29 min (breaks of 60 minutes or more left out)"},
        {30, {0}, "Operating time: 0 h 00 min (breaks of 30 minutes or more left out)"},
    };
    for (const auto& c : cases) {
        logcab::ContactCheck check(false, c.break_minutes);
        std::int64_t place = 0;
        for (std::int64_t s : c.seconds)
            check.add(++place, "K1ABC", 3, 0, kStart + s);
        check.finish();
        ScratchDir dir;
        logfile::OutputFile out;
        ASSERT_TRUE(out.open((dir / "LOG.chk").string()));
        check.write(out, "heading");
        ASSERT_TRUE(out.close());
        const std::string text = read_file(dir / "LOG.chk");
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos)
            << c.line << "\n"
            << text;
    }
}

// The rate sheet: one row an hour with contacts, and the totals.
TEST(ContactCheck, RateSheet) {
    const std::vector<Worked> log = {
        {"K1A", 0, 0, 0}, {"K1B", 3, 0, 30}, {"K1C", 3, 0, 59}, {"K1D", 5, 0, 185}};
    const std::vector<std::string> expected = {
        "Contacts per UTC hour",
        "date       hour   160    80    40    20    15    10  total",
        "1991-11-23 0000     1     .     .     2     .     .      3",
        "1991-11-23 0300     .     .     .     .     .     1      1",
        "total               1     .     .     2     .     1      4",
    };
    EXPECT_EQ(section(report(log), "Contacts per UTC hour"), expected);
}

}  // namespace
