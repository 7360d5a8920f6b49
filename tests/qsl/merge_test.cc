// The merge's rules, and the merge of the speed layer, bucket by bucket,
// against the plain rules and the plain sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "qsl/bucket_merge.h"
#include "qsl/master_line.h"
#include "qsl/merge.h"

namespace {

using test_support::make_record;

// The calls of a merge as master lines, in the order they are written,
// each with its notes (band, date and time), and the counts.
struct Result {
    std::vector<std::string> lines;
    std::uint64_t records = 0, new_calls = 0, new_bands = 0, labels = 0;
    bool operator==(const Result&) const = default;
};

std::string line_of(const qsl::CallEntry& e) {
    char line[qsl::kMasterLineSize];
    std::string text(line, qsl::format_master_line(e, line));
    for (const qsl::QsoNote* n = e.notes; n; n = n->next)
        text += std::to_string(n->band) + " " + n->date + " " + n->time + ";";
    return text;
}

// The plain rules, one line and one record after another, then the sort.
// With sorted false the list stays in the order the merge made it.
Result plain_merge(const std::vector<std::string>& master,
                   const std::vector<logfile::QsoRecord>& records, bool sorted = true) {
    qsl::RunContext context;
    qsl::Arena arena;
    qsl::CallTable table;
    qsl::CallList list;
    qsl::Merge merge(context, arena, table, list);
    for (const std::string& line : master)
        EXPECT_TRUE(merge.add_master_line(line));
    for (const logfile::QsoRecord& r : records)
        EXPECT_NE(merge.add(r), qsl::Merge::Outcome::kOutOfMemory);
    if (sorted) qsl::sort_calls(list);
    Result result{{}, merge.records(), merge.new_calls(), merge.new_bands(), context.label_count};
    for (const qsl::CallEntry* e : list)
        result.lines.push_back(line_of(*e));
    return result;
}

struct Lines final : qsl::CallSink {
    void put(const qsl::CallEntry& entry) override { lines.push_back(line_of(entry)); }
    std::vector<std::string> lines;
};

// The merge bucket by bucket, with the calls dealt by their first two
// bytes alone (a small run) or also by a sixteenth of their third byte's
// values (the run of many millions of calls that expected_calls says).
Result bucket_merge(const std::vector<std::string>& master,
                    const std::vector<logfile::QsoRecord>& records,
                    std::uint64_t expected_calls = 0) {
    qsl::RunContext context;
    qsl::Arena arena;
    qsl::BucketMerge merge(context, arena, expected_calls);
    EXPECT_TRUE(merge.ready());
    EXPECT_EQ(merge.third_byte_parts(), expected_calls == 0 ? 1u : 16u);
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

TEST(Merge, NewCallNewBandKnownBandAndOutsideTheBands) {
    const std::vector<logfile::QsoRecord> records = {
        make_record("K1ABC", 2, 1000),  // known call, new band
        make_record("K1ABC", 1, 1000),  // known on that band
        make_record("W1AW", 3, 1000),   // new call
        make_record("W1AW", 3, 1000),   // now known on its band
        make_record("N0ONE", 0, 1000),  // "ALL": only counted
        make_record("N0ONE", 7, 1000),  // outside: only counted
    };
    const Result r = plain_merge({"K1ABC         100000\n"}, records, false);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"K1ABC         110000\n1 01-Jan-70 0016Z;",
                                                 "W1AW          001000\n2 01-Jan-70 0016Z;"}));
    EXPECT_EQ(r.records, 6u);
    EXPECT_EQ(r.new_calls, 1u);
    EXPECT_EQ(r.new_bands, 1u);
    EXPECT_EQ(r.labels, 2u);
}

// A master line for a call and flags.
std::string master_line(const std::string& call, const std::string& flags) {
    char line[64];
    std::snprintf(line, sizeof line, "%-14s%s\n", call.c_str(), flags.c_str());
    return line;
}

// Calls and lines that the two ways could take differently: a call's first
// bytes choose its bucket, so calls of no, one or two characters, third
// bytes on both sides of where the buckets part, calls that
// differ only past their eighth or tenth byte, calls that blanks, zero
// bytes or high bytes cut short or order, repeated master lines, flags
// other than '0' and '1', lines shorter than a master line, and records
// outside the six bands.
TEST(BucketMerge, OddCallsAndLinesMergeAsThePlainRulesDo) {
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
    std::string with_zero("Q\0R", 3);  // ends at the zero byte: "Q"
    records.push_back(make_record(with_zero, 4, 2100));
    records.push_back(make_record("Q", 5, 2200));
    const Result plain = plain_merge(master, records);
    EXPECT_TRUE(bucket_merge(master, records) == plain);
    EXPECT_TRUE(bucket_merge(master, records, kManyCalls) == plain);
}

TEST(BucketMerge, NoMasterLinesOrNoRecords) {
    const std::vector<std::string> master = {master_line("W1AW", "000000"),
                                             master_line("K1ABC", "001000")};
    const std::vector<logfile::QsoRecord> records = {make_record("N1XX", 1, 5),
                                                     make_record("K1ABC", 3, 6)};
    for (const auto& [m, r] :
         {std::pair{master, std::vector<logfile::QsoRecord>{}},
          std::pair{std::vector<std::string>{}, records},
          std::pair{std::vector<std::string>{}, std::vector<logfile::QsoRecord>{}}}) {
        EXPECT_TRUE(bucket_merge(m, r) == plain_merge(m, r));
        EXPECT_TRUE(bucket_merge(m, r, kManyCalls) == plain_merge(m, r));
    }
}

// Many lines and records of random calls, half of the records to calls of
// the master list: in few buckets (every call
// beginning with one of a few prefixes, so that the buckets grow large and
// their chunks many), in many buckets (any two first bytes), with master
// lists in random order and in sorted order, as this program writes them.
TEST(BucketMerge, ManyCallsMergeAsThePlainRulesDo) {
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
                std::string flags = "000000";
                for (char& f : flags)
                    f = rnd() % 3 == 0 ? '1' : '0';
                calls.push_back(call_in(few_buckets, 20000u));
                master.push_back(master_line(calls.back(), flags));
            }
            if (sorted_master) {
                const Result ordered = plain_merge(master, {});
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
            const Result plain = plain_merge(master, records);
            EXPECT_TRUE(bucket_merge(master, records) == plain) << what;
            EXPECT_TRUE(bucket_merge(master, records, kManyCalls) == plain) << what;
            EXPECT_GT(plain.new_calls, 1000u) << what;
            EXPECT_GT(plain.new_bands, 1000u) << what;
        }
    }
}

}  // namespace
