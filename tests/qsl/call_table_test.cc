// The call table, the call order and the master line format, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qsl/call_list.h"
#include "qsl/call_table.h"
#include "qsl/master_line.h"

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

// Random bytes, most of them the ones that end or shape a call or a line:
// blanks, zero bytes, line feeds, and letters, digits, '/' and bytes above
// 127 in between.
std::string random_bytes(std::mt19937& rnd, std::size_t length) {
    static const std::string common = std::string("  \0\n/") + "AKW019az\xC4\xFF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += rnd() % 4 ? common[rnd() % common.size()] : static_cast<char>(rnd() % 256);
    return text;
}

TEST(CallTable, NewCallIsLinkedKnownCallIsFound) {
    Entries entries;
    CallTable table;
    CallEntry* abcd = entries.make("ABCD");
    EXPECT_EQ(table.find_or_add(abcd), abcd);

    // abcd is another call.
    CallEntry* lower = entries.make("abcd");
    EXPECT_EQ(table.find_or_add(lower), lower);

    // The same call again: the linked entry comes back, nothing changes.
    CallEntry* again = entries.make("ABCD", "111111");
    EXPECT_EQ(table.find_or_add(again), abcd);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_STREQ(abcd->bands, "000000");
}

// As the table grows it rehashes; every call is still found as the entry
// first linked, and repeats stay unlinked.
TEST(CallTable, GrowsWithoutChangingWhatIsFound) {
    Entries entries;
    CallTable table;
    std::vector<CallEntry*> linked;
    std::mt19937 rnd(7);
    for (int i = 0; i < 200000; ++i) {
        std::string call = "K" + std::to_string(i) + static_cast<char>('A' + rnd() % 26);
        linked.push_back(entries.make(call));
        ASSERT_EQ(table.find_or_add(linked.back()), linked.back());
    }
    EXPECT_GE(table.slot_count() / 4 * 3, table.size());
    EXPECT_EQ(table.size(), linked.size());
    for (CallEntry* e : linked) {
        CallEntry* repeat = entries.make(qsl::call_text(*e));
        ASSERT_EQ(table.find_or_add(repeat), e) << call_of(e);
    }
    EXPECT_EQ(table.size(), linked.size());
}

// Tables that grow on the way or are sized ahead all find what a plain map
// of the first entry linked for each call finds.
TEST(CallTable, EveryLayoutFindsTheFirstEntryOfEachCall) {
    for (std::size_t reserved : {std::size_t{0}, std::size_t{100}, std::size_t{50000}}) {
        Entries entries;
        CallTable table;
        table.reserve(reserved);
        std::map<std::string, CallEntry*> first;
        std::mt19937 rnd(static_cast<unsigned>(reserved) + 3);
        // Calls that differ in case, in their last bytes or only past their
        // twelfth character, many of them repeated.
        for (int i = 0; i < 60000; ++i) {
            std::string call = "W" + std::to_string(rnd() % 30000);
            if (rnd() % 4 == 0) call[0] = 'w';
            if (rnd() % 8 == 0) call = "ABCDEFGHIJKL" + std::to_string(rnd() % 10);
            if (rnd() % 16 == 0) call = random_bytes(rnd, rnd() % 14);
            CallEntry* e = entries.make(call);
            ASSERT_TRUE(table.make_room());
            auto [known, added] = first.emplace(call_of(e), e);
            ASSERT_EQ(table.find_or_add(e), known->second) << call_of(e);
        }
        EXPECT_EQ(table.size(), first.size());
        EXPECT_GE(table.slot_count() / 4 * 3, table.size());
    }
}

TEST(LoadCall, AgreesWithSetCall) {
    std::mt19937 rnd(5);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_bytes(rnd, qsl::kCallMax + rnd() % 4);
        for (bool blank : {false, true}) {
            CallEntry expected{};
            qsl::set_call(expected, blank ? text.substr(0, text.find(' ')) : text);
            char call[qsl::kCallMax + 1];
            std::memset(call, 'x', sizeof call);
            qsl::load_call(call, text.data(), blank);
            ASSERT_EQ(std::string(call, sizeof call), std::string(expected.call, sizeof call))
                << testing::PrintToString(text) << " " << blank;
        }
    }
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

// Repeated calls (repeated master lines) come out in the order they had in
// the list; the flags tell the entries of one call apart.
TEST(SortCalls, EqualCallsKeepTheirOrder) {
    Entries entries;
    qsl::CallList list;
    std::mt19937 rnd(13);
    std::map<std::string, int> seen;
    for (int i = 0; i < 20000; ++i) {
        std::string call = "K" + std::to_string(rnd() % 700);
        if (rnd() % 3 == 0) call = "VP2E/K1ABC" + std::string(rnd() % 3, 'Z');
        char bands[8];
        std::snprintf(bands, sizeof bands, "%06d", seen[call]++);
        ASSERT_TRUE(list.append(entries.make(call, bands)));
    }
    qsl::sort_calls(list);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const int order = qsl::compare_calls(list[i - 1], list[i]);
        ASSERT_LE(order, 0) << i;
        if (order == 0) {
            ASSERT_LT(std::string(list[i - 1]->bands), std::string(list[i]->bands));
        }
    }
}

// A list whose first entries are in order already (a master list this
// program wrote, repeated calls included) comes out exactly as a stable sort
// of the whole list gives it, whatever follows: calls new to the list, calls
// equal to listed ones (they go after them), a tail longer than the ordered
// part, or nothing.
TEST(SortCalls, OrderedBeginningAndNewCalls) {
    struct Case {
        const char* what;
        int ordered;   // entries at the start, made in order
        int added;     // entries after them, in random order
        bool repeats;  // the added calls are calls of the ordered part
    };
    const Case cases[] = {
        {"a few new calls", 20000, 3000, false},
        {"new calls equal to listed ones", 20000, 3000, true},
        {"more new calls than listed ones", 2000, 9000, false},
        {"nothing new", 20000, 0, false},
        {"one listed call", 1, 500, true},
    };
    for (const Case& c : cases) {
        Entries entries;
        qsl::CallList list;
        std::mt19937 rnd(17);
        std::vector<std::string> calls;
        for (int i = 0; i < c.ordered; ++i)
            calls.push_back("K" + std::to_string(rnd() % 5000));
        std::sort(calls.begin(), calls.end());
        for (const std::string& call : calls)
            ASSERT_TRUE(list.append(entries.make(call)));
        for (int i = 0; i < c.added; ++i) {
            const std::string call =
                c.repeats ? calls[rnd() % calls.size()] : "W" + std::to_string(rnd() % 100000);
            ASSERT_TRUE(list.append(entries.make(call)));
        }
        std::vector<CallEntry*> expected(list.begin(), list.end());
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const CallEntry* a, const CallEntry* b) { return qsl::compare_calls(a, b) < 0; });
        qsl::sort_calls(list);
        EXPECT_EQ(std::vector<CallEntry*>(list.begin(), list.end()), expected) << c.what;
    }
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

// The master line of entries of every kind, against printf's.
TEST(MasterLine, FormatAgreesWithPrintf) {
    std::mt19937 rnd(17);
    for (int i = 0; i < 50000; ++i) {
        CallEntry e{};
        qsl::set_call(e, random_bytes(rnd, rnd() % 15));
        // Now and then bytes after a zero byte too, which "%s" never reaches.
        if (rnd() % 8 == 0)
            std::memcpy(e.call, random_bytes(rnd, qsl::kCallMax).data(), qsl::kCallMax);
        // Six flags of any kind; now and then a zero byte among them, which
        // ends them for "%6.6s".
        const std::string flags = random_bytes(rnd, qsl::kBandFlags);
        std::memcpy(e.bands, flags.data(), qsl::kBandFlags);
        if (rnd() % 2) std::replace(e.bands, e.bands + qsl::kBandFlags, '\0', '0');
        char expected[64];
        const int n = std::snprintf(expected, sizeof expected, "%-14.14s%6.6s\n", e.call, e.bands);
        char line[qsl::kMasterLineSize];
        const std::size_t size = qsl::format_master_line(e, line);
        ASSERT_EQ(std::string(line, size), std::string(expected, static_cast<std::size_t>(n)))
            << testing::PrintToString(call_of(&e));
    }
}

// Lines of every length and content read as the plain rule says: the call
// up to the first blank, zero byte or end of the line, at most twelve
// characters; the flags from columns 15 to 20, '0' where there is none.
TEST(MasterLine, ReadingAgreesWithThePlainRule) {
    std::mt19937 rnd(19);
    for (int i = 0; i < 50000; ++i) {
        std::string line = random_bytes(rnd, rnd() % 30);
        if (rnd() % 2) line += '\n';
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        std::string call(body.substr(0, body.find(' ')));
        call = call.substr(0, call.find('\0')).substr(0, qsl::kCallMax);
        std::string flags;
        for (std::size_t c = qsl::kMasterCallColumns; c < qsl::kMasterCallColumns + 6; ++c)
            flags += c < body.size() && body[c] != '\0' ? body[c] : '0';

        CallEntry e{};
        qsl::parse_master_line(line, e);
        ASSERT_EQ(call_of(&e), call) << testing::PrintToString(line);
        ASSERT_EQ(std::string(e.bands, sizeof e.bands), flags + '\0')
            << testing::PrintToString(line);
        for (std::size_t k = call.size(); k <= qsl::kCallMax; ++k)
            ASSERT_EQ(e.call[k], '\0') << testing::PrintToString(line);
    }
}

}  // namespace
