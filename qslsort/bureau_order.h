// The order of the bureau, sorted fast for a label file that comes in the
// order of its calls, as qsl writes it. The rule is a stable sort by
// bundle rank and then by the call the cards go to; this is its shortcut,
// tested against std::stable_sort.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qslsort {

struct OrderKey {
    std::string_view to;     // the call the cards go to
    std::uint32_t rank = 0;  // of its bundle: 0 to ranks - 1
    // The call the cards go to is the call of the label as it stands: in a
    // file sorted by call, these keys come in order within their rank.
    bool as_filed = false;
};

struct Order {
    // The places 0 to keys.size() - 1 in the order of their keys (rank,
    // then to), keys that are equal in their places' order.
    std::vector<std::uint32_t> places;
    // For each of them, whether its key is that of the place before it.
    std::vector<bool> same_key;
};

// A counting sort deals the places into their ranks, in their order. In
// each rank the keys as filed are checked to be in order (and sorted when
// they are not), the others sorted, and the two merged: for a file sorted
// by call, the few portable, managed and lower-case calls are all that is
// sorted. The first eight bytes of each call, as a number, decide most
// comparisons.
Order bureau_order(std::span<const OrderKey> keys, std::uint32_t ranks);

}  // namespace qslsort
