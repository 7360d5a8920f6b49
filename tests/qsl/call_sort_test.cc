// The order of the calls: compare_calls, and the sort of a bucket's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qsl/call_entry.h"
#include "qsl/call_sort.h"

namespace {

using qsl::CallEntry;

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

// Sorts the entries as the merge sorts a bucket's.
void sort_bucket(std::vector<CallEntry*>& items) {
    std::vector<qsl::CallSortKey> keys(items.size()), scratch(items.size());
    qsl::sort_bucket(items.data(), items.size(), keys.data(), scratch.data());
}

// Calls of one bucket (the same first two bytes) that share long
// beginnings, of every length, with bytes above 127 and repeats, sorted by
// the byte sort and its short paths (few calls, calls alike in their first
// eight bytes, a list in order already) as a stable sort by compare_calls
// sorts them: equal calls keep their order.
TEST(SortBucket, AsAStableSortByCompareCalls) {
    const struct {
        const char* what;
        int calls;
        const char* beginning;
        bool in_order;
    } cases[] = {
        {"many calls", 20000, "VP", false}, {"calls alike in eight bytes", 5000, "VP2E/K1A", false},
        {"few calls", 20, "VP", false},     {"in order already", 5000, "VP", true},
        {"one call", 1, "VP", false},
    };
    const std::string alphabet = "AB1/\xE9";
    for (const auto& c : cases) {
        Entries entries;
        std::mt19937 rnd(11);
        std::map<std::string, int> seen;
        std::vector<CallEntry*> items;
        for (int i = 0; i < c.calls; ++i) {
            std::string call = c.beginning;
            const std::size_t length = call.size() + rnd() % (13 - call.size());
            while (call.size() < length)
                call += alphabet[rnd() % alphabet.size()];
            char bands[8];
            std::snprintf(bands, sizeof bands, "%06d", seen[call]++);
            items.push_back(entries.make(call, bands));
        }
        std::vector<CallEntry*> expected = items;
        std::stable_sort(expected.begin(), expected.end(), qsl::calls_less);
        if (c.in_order) items = expected;
        sort_bucket(items);
        EXPECT_EQ(items, expected) << c.what;
    }
}

}  // namespace
