// The merge that qsl runs, bucket by bucket, against the reference merge of
// tests/reference, and the rule of the known band on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/master_list.h"
#include "qsl/merge.h"
#include "qsl/merge_rules.h"
#include "reference.h"

namespace {

using test_support::make_record;

// The calls of a merge as master lines, in the order they are written,
// each with its notes (band, date and time), and the counts.
struct Result {
    std::vector<std::string> lines;
    std::uint64_t records = 0, new_calls = 0, new_bands = 0, labels = 0;
    bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
    *os << r.lines.size() << " lines, " << r.records << " records, " << r.new_calls
        << " new calls, " << r.new_bands << " new bands, " << r.labels << " labels";
}

Result reference_merge(const std::vector<std::string>& master,
                       const std::vector<logfile::QsoRecord>& records) {
    const reference::Result r = reference::merge(master, records);
    Result result{{}, r.records, r.new_calls, r.new_bands, r.labels};
    for (const reference::Entry& e : r.entries) {
        std::string text = e.call;
        text.resize(14, ' ');
        text += e.flags + "\n";
        for (const reference::Note& n : e.notes)
            text += std::to_string(n.band) + " " + reference::date_and_time(n.qso_time) + ";";
        result.lines.push_back(text);
    }
    return result;
}

struct Lines final : qsl::CallSink {
    void put(const qsl::CallEntry& e) override {
        char line[logfile::kMasterLineSize];
        std::string text(line, logfile::format_master_line(e.call, e.bands, line));
        for (const qsl::QsoNote* n = e.notes; n; n = n->next)
            text += std::to_string(n->band) + " " + n->date + " " + n->time + ";";
        lines.push_back(text);
    }
    std::vector<std::string> lines;
};

// The running merge, with the calls dealt by their first two bytes alone (a
// small run) or also by a sixteenth of their third byte's values (the run of
// many millions of calls that expected_calls says).
Result running_merge(const std::vector<std::string>& master,
                     const std::vector<logfile::QsoRecord>& records,
                     std::uint64_t expected_calls = 0) {
    qsl::RunContext context;
    qsl::Arena arena;
    qsl::Merge merge(context, arena, expected_calls);
    EXPECT_TRUE(merge.ready());
    for (const std::string& line : master)
        EXPECT_TRUE(merge.add_master_line(line));
    for (const logfile::QsoRecord& r : records) {
        char bytes[logfile::kRecordSize];
        logfile::encode_record(r, bytes);
        EXPECT_TRUE(merge.add(bytes));
    }
    Lines sink;
    merge.finish(&sink);
    EXPECT_EQ(merge.calls(), sink.lines.size());
    return {sink.lines, merge.records(), merge.new_calls(), merge.new_bands(), context.label_count};
}

// A run big enough for the most buckets.
constexpr std::uint64_t kManyCalls = 1'000'000'000;

// The running merge, in few buckets and in the most, gives what the
// reference gives.
void expect_as_reference(const std::vector<std::string>& master,
                         const std::vector<logfile::QsoRecord>& records,
                         const std::string& what = "") {
    const Result expected = reference_merge(master, records);
    EXPECT_EQ(running_merge(master, records), expected) << what;
    EXPECT_EQ(running_merge(master, records, 100), expected) << what;
    EXPECT_EQ(running_merge(master, records, kManyCalls), expected) << what;
}

// A master line for a call and flags.
std::string master_line(const std::string& call, const std::string& flags) {
    std::string line = call;
    line.resize(std::max<std::size_t>(14, call.size()), ' ');
    return line + flags + "\n";
}

// Random bytes, most of them the ones that end or shape a call or a line:
// blanks, zero bytes, line feeds, and letters, digits, '/' and bytes above
// 127 in between.
std::string random_bytes(std::mt19937& rnd, std::size_t length) {
    static const std::string common = std::string("  \0\n/", 5) + "AKW019az\xC4\xFF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += rnd() % 4 ? common[rnd() % common.size()] : static_cast<char>(rnd() % 256);
    return text;
}

// Six flags of every kind a master line may hold: mostly '0' and '1', and
// 'X', blanks, zero bytes (read as '0'), line feeds and any other byte.
std::string random_flags(std::mt19937& rnd) {
    static const std::string kinds = std::string("0000111X \0\n", 11);
    std::string flags;
    for (int i = 0; i < 6; ++i)
        flags += rnd() % 8 ? kinds[rnd() % kinds.size()] : static_cast<char>(rnd() % 256);
    return flags;
}

// Every byte but '0' in a flag is a known band: a contact there changes
// nothing; on a '0' (or a zero byte, read as '0') it is a new band with a
// note. Written out here, not taken from the reference, so that a change of
// the rule shows even where both merges changed it.
TEST(KnownBand, EveryFlagButZeroIsKnown) {
    for (int byte = 0; byte < 256; ++byte) {
        const char flag = static_cast<char>(byte);
        const bool open = flag == '0' || flag == '\0';
        EXPECT_EQ(qsl::band_known(flag), flag != '0') << byte;
        for (std::int8_t band_code = 1; band_code <= 6; ++band_code) {
            std::string flags(6, flag);
            const Result r = running_merge({master_line("K1ABC", flags)},
                                           {make_record("K1ABC", band_code, 1000)});
            std::string expected_flags(6, open ? '0' : flag);
            std::string notes;
            if (open) {
                expected_flags[static_cast<std::size_t>(band_code - 1)] = '1';
                notes = std::to_string(band_code - 1) + " 01-Jan-70 0016Z;";
            }
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_EQ(r.lines[0], master_line("K1ABC", expected_flags) + notes) << byte;
            EXPECT_EQ(r.new_bands, open ? 1u : 0u) << byte;
            EXPECT_EQ(r.labels, open ? 1u : 0u) << byte;
            EXPECT_EQ(r.new_calls, 0u) << byte;
        }
    }
}

TEST(Merge, NewCallNewBandKnownBandAndOutsideTheBands) {
    const std::vector<logfile::QsoRecord> records = {
        make_record("K1ABC", 2, 1000),  // known call, new band
        make_record("K1ABC", 1, 1000),  // known on that band
        make_record("W1AW", 3, 1000),   // new call
        make_record("W1AW", 3, 1000),   // now known on its band
        make_record("N0ONE", 0, 1000),  // "ALL": only counted
        make_record("N0ONE", 7, 1000),  // outside: only counted
        make_record("abcd", 1, 1000),   // another call than ABCD
        make_record("ABCD", 1, 1000),   // the first ABCD takes it
    };
    const std::vector<std::string> master = {"K1ABC         100000\n", "ABCD          000000\n",
                                             "ABCD          111111\n"};
    const Result r = running_merge(master, records);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"ABCD          100000\n0 01-Jan-70 0016Z;",
                                                 "ABCD          111111\n",
                                                 "K1ABC         110000\n1 01-Jan-70 0016Z;",
                                                 "W1AW          001000\n2 01-Jan-70 0016Z;",
                                                 "abcd          100000\n0 01-Jan-70 0016Z;"}));
    EXPECT_EQ(r.records, 8u);
    EXPECT_EQ(r.new_calls, 2u);
    EXPECT_EQ(r.new_bands, 2u);
    EXPECT_EQ(r.labels, 4u);
    EXPECT_EQ(reference_merge(master, records), r);
}

// Calls and lines that the two could take differently: a call's first
// bytes choose its bucket, so calls of no, one or two characters, third
// bytes on both sides of where the buckets part, calls that differ only
// past their eighth or tenth byte, calls that blanks, zero bytes or high
// bytes cut short or order, repeated master lines, flags other than '0' and
// '1', lines shorter than a master line, and records outside the six bands.
TEST(Merge, OddCallsAndLinesMergeAsTheReference) {
    const std::vector<std::string> master = {
        master_line("K1ABC", "100000"),
        master_line("K1ABC", "000001"),  // repeated: the first line takes the contacts
        "\n",                            // the empty call
        master_line("A", "000000"),
        "B\n",                                  // short: no flags ('0' each)
        "C 1\n",                                // short: the flags from column 15 on only
        master_line("ABCDEFGHIJKL", "X00000"),  // twelve characters, a flag 'X'
        master_line("ABCDEFGHIJKM", "000000"),  // differs in the twelfth
        master_line("ABCDEFGHIJ", "000000"),    // a call that another one begins
        master_line("ABCDEFGH", "000000"),
        master_line("ABCDEFGHZ", "000000"),
        master_line("\xC4\xD6", "010101"),  // high bytes sort last
        master_line("Z", "111111"),
        master_line("K1ABC", "000000"),  // again, far from the first
        master_line("D", " X\xFF\n0-"),  // a blank, 'X', a high byte, a line feed, '-'
        // Third bytes on both sides of where the buckets of a big run part.
        master_line("AB", "000000"),
        master_line("AB/", "000000"),
        master_line("AB0", "000000"),
        master_line("AB1", "000000"),
        master_line("AB2", "000000"),
        master_line("AB9", "000000"),
        master_line("AB@", "000000"),
        master_line("ABA", "000000"),
        master_line("ABB", "000000"),
        master_line("ABC", "000000"),
        master_line("ABU", "000000"),
        master_line("ABV", "000000"),
        master_line("ABZ", "000000"),
        master_line("AB\xFF", "000000"),
    };
    std::vector<logfile::QsoRecord> records = {
        make_record("K1ABC", 6, 100),
        make_record("K1ABC", 1, 200),  // known on its band
        make_record("", 1, 300),       // the empty call
        make_record("A", 2, 400),
        make_record("B", 1, 500),
        make_record("C", 1, 600),
        make_record("ABCDEFGHIJKL", 1, 700),  // 'X': known
        make_record("ABCDEFGHIJKLMN", 2, 0),  // kept as its first twelve: known, new band
        make_record("ABCDEFGHIJ", 3, 800),
        make_record("ABCDEFGHIK", 3, 900),  // new, beside ABCDEFGHIJ
        make_record("AB CD", 4, 1000),      // a blank inside a log's call
        make_record("\xC4\xD6", 1, 1100),
        make_record("\xC4\xD6\xDC", 1, 1200),  // new, after the one it begins with
        make_record("Z", 3, 1300),
        make_record("ZZ", 0, 1400),  // outside the bands: nothing
        make_record("ZZ", 9, 1500),
        make_record("A", 2, 1600),  // known by now
        make_record("AB CD", 5, 1700),
        make_record("", 6, 1800),
        make_record("0", 6, 1900),  // digits before letters
        make_record("/", 6, 2000),
        make_record("AB1", 1, 2100),
        make_record("AB2", 1, 2200),
        make_record("AB8", 1, 2300),
        make_record("ABB", 2, 2400),
        make_record("ABD", 2, 2500),
        make_record("ABV", 2, 2600),
        make_record("ABU", 3, 2700),
        make_record("AB\x7F", 3, 2800),
        make_record("AB", 3, 2900),
    };
    for (std::int8_t band = 1; band <= 6; ++band)
        records.push_back(make_record("D", band, 3000 + band));
    std::string with_zero("Q\0R", 3);  // ends at the zero byte: "Q"
    records.push_back(make_record(with_zero, 4, 2100));
    records.push_back(make_record("Q", 5, 2200));
    expect_as_reference(master, records);
}

TEST(Merge, NoMasterLinesOrNoRecords) {
    const std::vector<std::string> master = {master_line("W1AW", "000000"),
                                             master_line("K1ABC", "001000")};
    const std::vector<logfile::QsoRecord> records = {make_record("N1XX", 1, 5),
                                                     make_record("K1ABC", 3, 6)};
    for (const auto& [m, r] :
         {std::pair{master, std::vector<logfile::QsoRecord>{}},
          std::pair{std::vector<std::string>{}, records},
          std::pair{std::vector<std::string>{}, std::vector<logfile::QsoRecord>{}}}) {
        expect_as_reference(m, r);
    }
}

// Many lines and records of random calls, half of the records to calls of
// the master list, with flags of every kind: in few buckets (every call
// beginning with one of a few prefixes, so that the buckets grow large and
// their chunks many), in many buckets (any two first bytes), with master
// lists in random order and in sorted order, as this program writes them.
TEST(Merge, ManyCallsWithFlagsOfEveryKindMergeAsTheReference) {
    std::mt19937 rnd(37);
    auto call_in = [&](bool few_buckets, unsigned range) {
        std::string call;
        if (few_buckets) {
            call = std::string(1, "KWN"[rnd() % 3]) + std::to_string(rnd() % range);
        } else {
            call = {static_cast<char>(1 + rnd() % 255), static_cast<char>(1 + rnd() % 255)};
            call += std::to_string(rnd() % (range / 100 + 1));
        }
        return call;
    };
    for (const bool few_buckets : {true, false}) {
        for (const bool sorted_master : {false, true}) {
            std::vector<std::string> master;
            std::vector<std::string> calls;
            for (int i = 0; i < 30000; ++i) {
                calls.push_back(call_in(few_buckets, 20000u));
                master.push_back(master_line(calls.back(), random_flags(rnd)));
            }
            if (sorted_master) {
                const Result ordered = reference_merge(master, {});
                master.clear();
                for (const std::string& line : ordered.lines)
                    master.push_back(line);
            }
            std::vector<logfile::QsoRecord> records;
            for (int i = 0; i < 40000; ++i)
                records.push_back(make_record(
                    rnd() % 2 ? calls[rnd() % calls.size()] : call_in(few_buckets, 30000u),
                    static_cast<std::int8_t>(rnd() % 8),
                    static_cast<std::int32_t>(86400 * 5000 + 37 * i)));
            const std::string what = std::string(few_buckets ? "few" : "many") + " buckets, " +
                                     (sorted_master ? "sorted" : "unsorted");
            const Result expected = reference_merge(master, records);
            EXPECT_EQ(running_merge(master, records), expected) << what;
            EXPECT_EQ(running_merge(master, records, kManyCalls), expected) << what;
            EXPECT_GT(expected.new_calls, 1000u) << what;
            EXPECT_GT(expected.new_bands, 1000u) << what;
        }
    }
}

// As a bucket's table fills, every call is still found as the entry of its
// first master line, and repeats stay as they were: many calls in few
// buckets, each repeated, each with a record.
TEST(Merge, LargeBucketsFindTheFirstEntryOfEachCall) {
    std::mt19937 rnd(7);
    std::vector<std::string> master;
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < 100000; ++i) {
        const std::string call = "K" + std::to_string(i) + static_cast<char>('A' + rnd() % 26);
        master.push_back(master_line(call, "000000"));
        if (i % 3 == 0) master.push_back(master_line(call, "100000"));
        records.push_back(make_record(call, static_cast<std::int8_t>(1 + rnd() % 6), i));
    }
    expect_as_reference(master, records);
}

// Calls that differ in case, in their last bytes, only past their twelfth
// character, or are random bytes (blanks, zero bytes and line feeds among
// them), many of them repeated, in master lines and in records.
TEST(Merge, CallsOfAnyBytesAreFoundByAllTheirBytes) {
    std::mt19937 rnd(3);
    std::vector<std::string> master;
    std::vector<logfile::QsoRecord> records;
    std::vector<std::string> calls;
    for (int i = 0; i < 60000; ++i) {
        std::string call = "W" + std::to_string(rnd() % 30000);
        if (rnd() % 4 == 0) call[0] = 'w';
        if (rnd() % 8 == 0) call = "ABCDEFGHIJKL" + std::to_string(rnd() % 10);
        if (rnd() % 16 == 0) call = random_bytes(rnd, rnd() % 14);
        calls.push_back(call);
        if (rnd() % 2) {
            master.push_back(master_line(call, random_flags(rnd)));
        } else {
            records.push_back(make_record(rnd() % 2 ? call : calls[rnd() % calls.size()],
                                          static_cast<std::int8_t>(rnd() % 8), i));
        }
    }
    expect_as_reference(master, records);
}

// The order of the list: calls that share long beginnings, repeats and
// bytes above 127 come out as unsigned bytes order them, repeated master
// lines in the order they had (the flags tell them apart).
TEST(Merge, OrdersCallsAsUnsignedBytesRepeatsInTheirOrder) {
    std::mt19937 rnd(11);
    const std::string alphabet = "AB1/\xE9";
    std::vector<std::string> master;
    std::map<std::string, int> seen;
    for (int i = 0; i < 20000; ++i) {
        std::string call = i % 3 ? "VP2E/K1" : "";
        const std::size_t length = rnd() % 13;
        while (call.size() < length)
            call += alphabet[rnd() % alphabet.size()];
        if (rnd() % 3 == 0) call = "K" + std::to_string(rnd() % 700);
        char flags[8];
        std::snprintf(flags, sizeof flags, "%06d", seen[call]++);
        master.push_back(master_line(call, flags));
    }
    const Result r = running_merge(master, {});
    std::vector<std::string> sorted = master;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        const std::string ca = a.substr(0, a.find(' ')), cb = b.substr(0, b.find(' '));
        return std::lexicographical_compare(
            ca.begin(), ca.end(), cb.begin(), cb.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
    EXPECT_EQ(r.lines, sorted);
    expect_as_reference(master, {});
}

// A master list in order (as this program writes it, repeated calls
// included) and the log's new calls come out exactly as the reference's
// stable sort gives them, whatever the log holds: a few new calls, known
// calls only, more new calls than listed ones, nothing, or one listed call.
TEST(Merge, OrderedMasterListAndNewCalls) {
    struct Case {
        const char* what;
        int ordered;   // master lines, in order
        int records;   // records after them
        bool repeats;  // the records' calls are listed calls
    };
    const Case cases[] = {
        {"a few new calls", 20000, 3000, false},
        {"records of listed calls", 20000, 3000, true},
        {"more new calls than listed ones", 2000, 9000, false},
        {"nothing new", 20000, 0, false},
        {"one listed call", 1, 500, true},
    };
    for (const Case& c : cases) {
        std::mt19937 rnd(17);
        std::vector<std::string> calls;
        for (int i = 0; i < c.ordered; ++i)
            calls.push_back("K" + std::to_string(rnd() % 5000));
        std::sort(calls.begin(), calls.end());
        std::vector<std::string> master;
        for (const std::string& call : calls)
            master.push_back(master_line(call, "000000"));
        std::vector<logfile::QsoRecord> records;
        for (int i = 0; i < c.records; ++i) {
            const std::string call =
                c.repeats ? calls[rnd() % calls.size()] : "W" + std::to_string(rnd() % 100000);
            records.push_back(make_record(call, static_cast<std::int8_t>(1 + rnd() % 6), i));
        }
        expect_as_reference(master, records, c.what);
    }
}

}  // namespace
