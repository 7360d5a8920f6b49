#include "qslsort/bureau_order.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qslsort {

std::vector<std::uint32_t> bureau_order(std::span<const OrderKey> keys, std::uint32_t ranks) {
    // Equal calls go in the order of their places, so no two places are
    // equal: any sort gives the one order.
    const auto before = [keys](std::uint32_t a, std::uint32_t b) {
        const int c = keys[a].to.compare(keys[b].to);
        return c != 0 ? c < 0 : a < b;
    };

    std::vector<std::size_t> starts(static_cast<std::size_t>(ranks) + 1, 0);
    for (const OrderKey& key : keys)
        ++starts[key.rank + 1];
    for (std::size_t r = 1; r <= ranks; ++r)
        starts[r] += starts[r - 1];

    // Per rank: the keys as filed from the front, the others from the
    // back (so these come reversed).
    std::vector<std::uint32_t> dealt(keys.size());
    std::vector<std::size_t> front(starts.begin(), starts.end() - 1);
    std::vector<std::size_t> back(starts.begin() + 1, starts.end());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const std::uint32_t r = keys[i].rank;
        if (keys[i].as_filed) {
            dealt[front[r]++] = i;
        } else {
            dealt[--back[r]] = i;
        }
    }

    std::vector<std::uint32_t> order(keys.size());
    for (std::uint32_t r = 0; r < ranks; ++r) {
        const auto begin = dealt.begin() + static_cast<std::ptrdiff_t>(starts[r]);
        const auto middle = dealt.begin() + static_cast<std::ptrdiff_t>(front[r]);
        const auto end = dealt.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]);
        if (!std::is_sorted(begin, middle, before)) std::sort(begin, middle, before);
        std::sort(middle, end, before);
        std::merge(begin, middle, middle, end,
                   order.begin() + static_cast<std::ptrdiff_t>(starts[r]), before);
    }
    return order;
}

}  // namespace qslsort
