// The call table, the call order and the master line format, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "qsl/call_table.h"

namespace {

using qsl::CallEntry;
using qsl::CallTable;

// Entries with stable addresses, made as the run makes them: zeroed, then
// the call set.
class Entries {
  public:
    CallEntry* make(std::string_view call, std::string_view bands = "000000") {
        CallEntry& e = store_.emplace_back();
        qsl::set_call(e, call);
        std::copy(bands.begin(), bands.end(), e.bands);
        return &e;
    }

  private:
    std::deque<CallEntry> store_;
};

std::string call_of(const CallEntry* e) {
    return std::string(qsl::call_text(*e));
}

TEST(CallHash, OnlyTheLowBitsOfTheLastEightCharactersCount) {
    const struct {
        const char* call;
        unsigned chain;
    } cases[] = {
        {"", 0},           {"ABCD", 108},
        {"abcd", 108},                             // a, b, c, d have the low bits of A, B, C, D
        {"EFGHIJKL", 313}, {"ABCDEFGHIJKL", 313},  // 27756 % 2111
        {"W1AW", 215},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qsl::call_hash(c.call), c.chain) << c.call;
}

TEST(CallTable, NewCallBecomesTheHeadOfItsChainKnownCallIsFound) {
    Entries entries;
    CallTable table;
    CallEntry* abcd = entries.make("ABCD");
    EXPECT_EQ(table.find_or_add(abcd), abcd);
    EXPECT_EQ(table.chain_head(108), abcd);

    // abcd shares the chain but is another call: it goes in front.
    CallEntry* lower = entries.make("abcd");
    EXPECT_EQ(table.find_or_add(lower), lower);
    EXPECT_EQ(table.chain_head(108), lower);
    EXPECT_EQ(lower->next, abcd);

    // The same call again: the linked entry comes back, nothing changes.
    CallEntry* again = entries.make("ABCD", "111111");
    EXPECT_EQ(table.find_or_add(again), abcd);
    EXPECT_EQ(table.chain_head(108), lower);
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_STREQ(abcd->bands, "000000");
}

// Past the 2111 chains' share the table rehashes; every call is still found
// as the entry first linked, and repeats stay unlinked.
TEST(CallTable, GrowsWithoutChangingWhatIsFound) {
    Entries entries;
    CallTable table;
    std::vector<CallEntry*> linked;
    std::mt19937 rnd(7);
    for (int i = 0; i < 200000; ++i) {
        std::string call = "K" + std::to_string(i) + static_cast<char>('A' + rnd() % 26);
        linked.push_back(entries.make(call));
        ASSERT_EQ(table.find_or_add(linked.back()), linked.back());
        if (table.size() == CallTable::kGrowAt) {
            // Up to here every entry lies in the chain call_hash gives it.
            ASSERT_TRUE(table.chained());
            for (CallEntry* e : linked) {
                const unsigned chain = qsl::call_hash(qsl::call_text(*e));
                bool found = false;
                for (const CallEntry* c = table.chain_head(chain); c && !found; c = c->next)
                    found = c == e;
                ASSERT_TRUE(found) << call_of(e);
            }
        }
    }
    EXPECT_FALSE(table.chained());
    EXPECT_GE(table.slot_count() / 4 * 3, table.size());
    EXPECT_EQ(table.size(), linked.size());
    for (CallEntry* e : linked) {
        CallEntry* repeat = entries.make(qsl::call_text(*e));
        ASSERT_EQ(table.find_or_add(repeat), e) << call_of(e);
        ASSERT_EQ(repeat->next, nullptr);
    }
    EXPECT_EQ(table.size(), linked.size());
}

TEST(CompareCalls, UnsignedBytesPrefixFirstCaseCounts) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"ABC", "ABCD", -1},
        {"ABCD", "ABD", -1},
        {"ABD", "ABCD", 1},
        {"K1ABC", "K1ABC", 0},
        {"", "A", -1},
        {"W1AW", "w1aw", -1},
        {"\xC4K1", "ZZZ", 1},
        {"K1/P", "K10", -1},
        {"ABCDEFGHIJKL", "ABCDEFGHIJK", 1},
        {"ABCDEFGHIJKA", "ABCDEFGHIJKB", -1},
    };
    Entries entries;
    for (const auto& c : cases) {
        const int r = qsl::compare_calls(entries.make(c.a), entries.make(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(SortCalls, OrdersLikeCompareCalls) {
    // Calls that share long beginnings, repeats, and bytes above 127.
    Entries entries;
    qsl::CallList list;
    std::mt19937 rnd(11);
    const std::string alphabet = "AB1/\xE9";
    for (int i = 0; i < 5000; ++i) {
        std::string call = i % 3 ? "VP2E/K1" : "";
        const std::size_t length = rnd() % 13;
        while (call.size() < length)
            call += alphabet[rnd() % alphabet.size()];
        ASSERT_TRUE(list.append(entries.make(call)));
    }
    std::vector<std::string> expected;
    for (const CallEntry* e : list)
        expected.push_back(call_of(e));
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });

    qsl::sort_calls(list);
    std::vector<std::string> sorted;
    for (const CallEntry* e : list)
        sorted.push_back(call_of(e));
    EXPECT_EQ(sorted, expected);
}

TEST(MasterLine, FormatAndReadBack) {
    Entries entries;
    char line[qsl::kMasterLineSize];
    const std::size_t n = qsl::format_master_line(*entries.make("ABCD", "100100"), line);
    EXPECT_EQ(std::string(line, n), "ABCD          100100\n");

    for (std::string call : {"", "K", "VP2E/K1ABC", "ABCDEFGHIJKL", "\xC4\xD6"}) {
        CallEntry* e = entries.make(call, "1x0-01");
        const std::size_t size = qsl::format_master_line(*e, line);
        ASSERT_EQ(size, qsl::kMasterLineSize);
        CallEntry back{};
        qsl::parse_master_line({line, size}, back);
        EXPECT_EQ(call_of(&back), call);
        EXPECT_STREQ(back.bands, "1x0-01");
    }
}

TEST(MasterLine, LinesOfEveryShape) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        const char* call;
        const char* bands;
    } cases[] = {
        {"ABCD          100100\n", "ABCD", "100100"},
        {"ABCD          100100", "ABCD", "100100"},            // the last line, without a line end
        {"ABCDEFGHIJKLM 100100\n", "ABCDEFGHIJKL", "100100"},  // 13 and 14 characters: cut to 12,
        {"ABCDEFGHIJKLMN100100\n", "ABCDEFGHIJKL", "100100"},  // flags still from column 15
        {"              000001\n", "", "000001"},              // a leading blank: empty call
        {"W1AW          1x2Y-0\n", "W1AW", "1x2Y-0"},          // flags as they stand
        {"K1ABC\n", "K1ABC", "000000"},  // short: the line end is not the call
        {"K1ABC", "K1ABC", "000000"},
        {"W1AW          11\n", "W1AW", "110000"},  // missing flags read as '0'
        {"\n", "", "000000"},
        {"", "", "000000"},
        {"K1\tABC        010000\n", "K1\tABC", "010000"},  // only the blank ends a call
        {"K1\0ABC        100000\n"s, "K1", "100000"},      // nor can a zero byte be in one
        {"W1AW          10\0"
         "001\n"s,
         "W1AW", "100001"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "ABCDEFGHIJKL", "OPQRST"},
    };
    for (const auto& c : cases) {
        CallEntry e{};
        qsl::parse_master_line(c.line, e);
        EXPECT_EQ(call_of(&e), c.call) << c.line;
        EXPECT_STREQ(e.bands, c.bands) << c.line;
    }
}

}  // namespace
