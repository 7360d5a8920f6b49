// The order of the bureau, sorted fast for a label file that comes in the
// order of its calls, as qsl writes it. The rule is a stable sort by
// bundle rank and then by the call the cards go to; this is its shortcut,
// tested against std::stable_sort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qslsort/parallel.h"

namespace qslsort {

struct OrderKey {
    std::string_view to;     // the call the cards go to
    std::uint32_t rank = 0;  // of its bundle: 0 to ranks - 1
    // The call the cards go to is the call of the label as it stands: in a
    // file sorted by call, these keys come in order within their rank.
    bool as_filed = false;
};

struct Order {
    // The places 0 to size - 1 in the order of their keys (rank, then to),
    // keys that are equal in their places' order.
    std::vector<std::uint32_t> places;
    // For each of them, whether its key is that of the place before it (a
    // byte each, so that threads may set them side by side).
    std::vector<std::uint8_t> same_key;
};

namespace order_detail {

// A place and the first eight bytes of its call in the order of the bytes,
// zeros after a shorter call: the numbers are in the order of the calls,
// and equal numbers leave the calls to decide.
// (No defaults: a table of them is made without a pass to clear it.)
struct Entry {
    std::uint64_t head;
    std::uint32_t place;
};

inline std::uint64_t head_of(std::string_view call) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < call.size() ? static_cast<unsigned char>(call[i]) : 0u);
    return head;
}

}  // namespace order_detail

// The order of the places 0 to size - 1, whose keys key_of(place) gives
// (an OrderKey, or anything with its members). A counting sort deals the
// places into their ranks, in their order. In each rank the keys as filed
// are checked to be in order (and sorted when they are not), the others
// sorted, and the two merged: for a file sorted by call, the few portable,
// managed and lower-case calls are all that is sorted. The first eight
// bytes of each call, as a number, decide most comparisons.
template <class KeyOf>
class BureauOrder {
  public:
    // Deals the places into their ranks, the places cut into parts of
    // the same size for the threads of the crew: each part's keys are
    // counted, and then dealt to the places that the counts of the parts
    // before it leave.
    BureauOrder(std::uint32_t size, std::uint32_t ranks, Crew& crew, KeyOf key_of)
        : key_of_(std::move(key_of)),
          starts_(static_cast<std::size_t>(ranks) + 1, 0),
          front_(ranks, 0),
          dealt_(new Entry[size]),
          size_(size),
          places_(new std::uint32_t[size]),
          same_key_(new std::uint8_t[size]) {
        const std::size_t parts = std::clamp<std::size_t>(size / kPartKeys, 1, crew.threads());
        const auto part_begin = [&](std::size_t p) {
            return static_cast<std::uint32_t>(std::size_t(size) * p / parts);
        };
        // Per part and rank: the count of keys as filed, and of the others.
        std::vector<std::size_t> filed(parts * ranks, 0), others(parts * ranks, 0);
        crew.for_each(parts, [&](std::size_t p) {
            std::size_t* const f = filed.data() + p * ranks;
            std::size_t* const o = others.data() + p * ranks;
            for (std::uint32_t i = part_begin(p); i < part_begin(p + 1); ++i) {
                const auto key = key_of_(i);
                ++(key.as_filed ? f : o)[key.rank];
            }
        });
        // Per rank: the keys as filed from the front, the others from the
        // back (so these come reversed); each part's after those of the
        // parts before it.
        for (std::size_t r = 0; r < ranks; ++r) {
            std::size_t front = starts_[r];
            std::size_t rank_size = 0;
            for (std::size_t p = 0; p < parts; ++p) {
                std::swap(filed[p * ranks + r], front);
                front += filed[p * ranks + r];
                rank_size += others[p * ranks + r];
            }
            front_[r] = front;
            starts_[r + 1] = front + rank_size;
            std::size_t back = starts_[r + 1];
            for (std::size_t p = 0; p < parts; ++p) {
                const std::size_t n = others[p * ranks + r];
                others[p * ranks + r] = back;
                back -= n;
            }
        }
        crew.for_each(parts, [&](std::size_t p) {
            std::size_t* const f = filed.data() + p * ranks;
            std::size_t* const o = others.data() + p * ranks;
            for (std::uint32_t i = part_begin(p); i < part_begin(p + 1); ++i) {
                const auto key = key_of_(i);
                const Entry entry{order_detail::head_of(key.to), i};
                if (key.as_filed) {
                    dealt_[f[key.rank]++] = entry;
                } else {
                    dealt_[--o[key.rank]] = entry;
                }
            }
        });
    }

    // The places of rank r, from begin(r) to end(r) in places(), with
    // their same_key. Ranks may be sorted side by side, on threads of
    // their own.
    void sort_rank(std::uint32_t r) {
        Entry* const begin = dealt_.get() + starts_[r];
        Entry* const middle = dealt_.get() + front_[r];
        Entry* const end = dealt_.get() + starts_[r + 1];
        const auto before = [this](const Entry& a, const Entry& b) { return goes_before(a, b); };
        if (!std::is_sorted(begin, middle, before)) std::sort(begin, middle, before);
        std::sort(middle, end, before);
        // The two merged, each key told whether it is the one before it.
        auto a = begin, b = middle;
        const Entry* previous = nullptr;
        for (std::size_t out = starts_[r]; out < starts_[r + 1]; ++out) {
            const Entry& e = b == end || (a != middle && !goes_before(*b, *a)) ? *a++ : *b++;
            places_[out] = e.place;
            same_key_[out] = previous && previous->head == e.head &&
                             key_of_(previous->place).to == key_of_(e.place).to;
            previous = &e;
        }
    }

    std::size_t begin(std::uint32_t r) const { return starts_[r]; }
    std::size_t end(std::uint32_t r) const { return starts_[r + 1]; }
    // The order, as Order's places and same_key; each rank's part once
    // it is sorted.
    std::span<std::uint32_t> places() { return {places_.get(), size_}; }
    std::span<const std::uint8_t> same_key() const { return {same_key_.get(), size_}; }

    // Lets go of the memory of the order.
    void clear() {
        dealt_.reset();
        places_.reset();
        same_key_.reset();
        size_ = 0;
    }

  private:
    using Entry = order_detail::Entry;

    // The fewest keys worth a thread of their own.
    static constexpr std::size_t kPartKeys = 1 << 15;

    // Equal calls go in the order of their places, so no two entries are
    // equal: any sort gives the one order.
    bool goes_before(const Entry& a, const Entry& b) const {
        if (a.head != b.head) return a.head < b.head;
        const int c = key_of_(a.place).to.compare(key_of_(b.place).to);
        return c != 0 ? c < 0 : a.place < b.place;
    }

    KeyOf key_of_;
    std::vector<std::size_t> starts_;  // of each rank, and the end of the last
    std::vector<std::size_t> front_;   // the end of each rank's keys as filed
    std::unique_ptr<Entry[]> dealt_;
    // (Not cleared first: each rank's sort fills its part, its fresh
    // pages taken by the thread that sorts it.)
    std::size_t size_;
    std::unique_ptr<std::uint32_t[]> places_;
    std::unique_ptr<std::uint8_t[]> same_key_;
};

// The whole order at once, the ranks shared out over up to threads
// threads, the largest first; the order is the same for any number of
// them.
template <class KeyOf>
Order bureau_order(std::uint32_t size, std::uint32_t ranks, unsigned threads, KeyOf key_of) {
    Crew crew(threads);
    BureauOrder<KeyOf> order(size, ranks, crew, std::move(key_of));
    std::vector<std::uint32_t> by_size(ranks);
    std::iota(by_size.begin(), by_size.end(), 0u);
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::uint32_t a, std::uint32_t b) {
        return order.end(a) - order.begin(a) > order.end(b) - order.begin(b);
    });
    crew.for_each(ranks, [&](std::size_t task) { order.sort_rank(by_size[task]); });
    const std::span<const std::uint32_t> places = order.places();
    const std::span<const std::uint8_t> same_key = order.same_key();
    return Order{{places.begin(), places.end()}, {same_key.begin(), same_key.end()}};
}

// The same for keys held in a table, on one thread.
inline Order bureau_order(std::span<const OrderKey> keys, std::uint32_t ranks) {
    return bureau_order(static_cast<std::uint32_t>(keys.size()), ranks, 1,
                        [keys](std::uint32_t i) -> const OrderKey& { return keys[i]; });
}

}  // namespace qslsort
