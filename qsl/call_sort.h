// The order of the calls a merge hands on: the calls of a bucket sorted by
// their bytes, a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qsl/call_entry.h"

namespace qsl {

// An entry as the sort sees it: the first eight bytes of its call, most
// significant first, so that they order as the calls do, and the entry.
struct CallSortKey {
    std::uint64_t prefix;
    CallEntry* entry;
};

// Sorts the n entries of items, whose calls all begin with the same two
// bytes, in the order of compare_calls; entries with equal calls keep the
// order they had. keys and scratch have room for n keys each.
void sort_bucket(CallEntry** items, std::size_t n, CallSortKey* keys, CallSortKey* scratch);

}  // namespace qsl
