#include "qslsort/bureau_order.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qslsort {

namespace {

// A place and the first eight bytes of its call in the order of the bytes,
// zeros after a shorter call: the numbers are in the order of the calls,
// and equal numbers leave the calls to decide.
struct Entry {
    std::uint64_t head = 0;
    std::uint32_t place = 0;
};

std::uint64_t head_of(std::string_view call) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < call.size() ? static_cast<unsigned char>(call[i]) : 0u);
    return head;
}

}  // namespace

Order bureau_order(std::span<const OrderKey> keys, std::uint32_t ranks) {
    // Equal calls go in the order of their places, so no two entries are
    // equal: any sort gives the one order.
    const auto before = [keys](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        const int c = keys[a.place].to.compare(keys[b.place].to);
        return c != 0 ? c < 0 : a.place < b.place;
    };

    std::vector<std::size_t> starts(static_cast<std::size_t>(ranks) + 1, 0);
    for (const OrderKey& key : keys)
        ++starts[key.rank + 1];
    for (std::size_t r = 1; r <= ranks; ++r)
        starts[r] += starts[r - 1];

    // Per rank: the keys as filed from the front, the others from the
    // back (so these come reversed).
    std::vector<Entry> dealt(keys.size());
    std::vector<std::size_t> front(starts.begin(), starts.end() - 1);
    std::vector<std::size_t> back(starts.begin() + 1, starts.end());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const std::uint32_t r = keys[i].rank;
        const Entry entry{head_of(keys[i].to), i};
        if (keys[i].as_filed) {
            dealt[front[r]++] = entry;
        } else {
            dealt[--back[r]] = entry;
        }
    }

    std::vector<Entry> sorted(keys.size());
    for (std::uint32_t r = 0; r < ranks; ++r) {
        const auto begin = dealt.begin() + static_cast<std::ptrdiff_t>(starts[r]);
        const auto middle = dealt.begin() + static_cast<std::ptrdiff_t>(front[r]);
        const auto end = dealt.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]);
        if (!std::is_sorted(begin, middle, before)) std::sort(begin, middle, before);
        std::sort(middle, end, before);
        std::merge(begin, middle, middle, end,
                   sorted.begin() + static_cast<std::ptrdiff_t>(starts[r]), before);
    }

    Order order;
    order.places.resize(keys.size());
    order.same_key.resize(keys.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        order.places[i] = sorted[i].place;
        if (i == 0 || sorted[i].head != sorted[i - 1].head) continue;
        const OrderKey& key = keys[sorted[i].place];
        const OrderKey& previous = keys[sorted[i - 1].place];
        order.same_key[i] = key.rank == previous.rank && key.to == previous.to;
    }
    return order;
}

}  // namespace qslsort
