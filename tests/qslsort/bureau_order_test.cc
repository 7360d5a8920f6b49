// The fast bureau order against the rule it shortens: a stable sort of the
// places by rank and then by the call the cards go to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "qslsort/bureau_order.h"

namespace {

using qslsort::OrderKey;

std::vector<std::uint32_t> plain_order(const std::vector<OrderKey>& keys) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (keys[a].rank != keys[b].rank) return keys[a].rank < keys[b].rank;
        return keys[a].to < keys[b].to;
    });
    return order;
}

// Calls from a few letters, so that many are equal, some a start of
// another ("DL1" and "DL1A"), some empty and some alike in their first
// eight letters.
std::string random_call(std::mt19937& random) {
    static constexpr char kLetters[] = "DL1A/";
    std::string call(random() % 5, ' ');
    if (random() % 4 == 0) call.insert(0, "DL1ABCDE");
    for (char& c : call)
        c = kLetters[random() % 5];
    return call;
}

TEST(BureauOrder, IsTheStableSortByRankAndCall) {
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        const auto ranks = static_cast<std::uint32_t>(1 + random() % 6);
        const std::size_t size = random() % 200;
        std::vector<std::string> calls(size);
        for (std::string& call : calls)
            call = random_call(random);
        // As qsl writes them (sorted by call, so the keys as filed come in
        // order), or in any order; and keys as filed that are not in order.
        const int shape = round % 3;
        if (shape == 0) std::sort(calls.begin(), calls.end());
        std::vector<OrderKey> keys(size);
        for (std::size_t i = 0; i < size; ++i) {
            keys[i].to = calls[i];
            keys[i].rank = static_cast<std::uint32_t>(random() % ranks);
            keys[i].as_filed = shape == 2 || random() % 4 != 0;
        }
        const qslsort::Order order = qslsort::bureau_order(keys, ranks);
        const std::vector<std::uint32_t> plain = plain_order(keys);
        ASSERT_EQ(order.places, plain) << "round " << round << ", shape " << shape;
        ASSERT_EQ(order.same_key.size(), size);
        for (std::size_t i = 0; i < size; ++i) {
            const bool same = i > 0 && keys[plain[i]].rank == keys[plain[i - 1]].rank &&
                              keys[plain[i]].to == keys[plain[i - 1]].to;
            ASSERT_EQ(order.same_key[i], same) << "round " << round << ", place " << i;
        }
    }
}

// Enough keys for the deal to be cut into parts, sorted on several
// threads: the same order as the plain sort, for any number of them.
TEST(BureauOrder, SameOrderOnAnyNumberOfThreads) {
    std::mt19937 random(20261221);
    for (const bool sorted : {true, false}) {
        const std::size_t size = 150000 + random() % 1000;
        std::vector<std::string> calls(size);
        for (std::string& call : calls)
            call = random_call(random);
        if (sorted) std::sort(calls.begin(), calls.end());
        const std::uint32_t ranks = 40;
        std::vector<OrderKey> keys(size);
        for (std::size_t i = 0; i < size; ++i) {
            keys[i].to = calls[i];
            // Ranks of every size, some empty.
            keys[i].rank = static_cast<std::uint32_t>(random() % (1 + random() % ranks));
            keys[i].as_filed = random() % 8 != 0;
        }
        const std::vector<std::uint32_t> plain = plain_order(keys);
        for (const unsigned threads : {1u, 2u, 8u}) {
            const qslsort::Order order =
                qslsort::bureau_order(static_cast<std::uint32_t>(size), ranks, threads,
                                      [&](std::uint32_t i) -> const OrderKey& { return keys[i]; });
            ASSERT_EQ(order.places, plain) << threads << " threads, sorted " << sorted;
            for (std::size_t i = 0; i < size; ++i) {
                const bool same = i > 0 && keys[plain[i]].rank == keys[plain[i - 1]].rank &&
                                  keys[plain[i]].to == keys[plain[i - 1]].to;
                ASSERT_EQ(order.same_key[i] != 0, same) << threads << " threads, place " << i;
            }
        }
    }
}

TEST(BureauOrder, EmptyAndEmptyRanks) {
    EXPECT_TRUE(qslsort::bureau_order({}, 3).places.empty());
    const std::vector<OrderKey> keys = {{"K1A", 2, true}, {"DL1A", 0, false}, {"W1AW", 2, true}};
    EXPECT_EQ(qslsort::bureau_order(keys, 4).places, (std::vector<std::uint32_t>{1, 0, 2}));
}

}  // namespace
