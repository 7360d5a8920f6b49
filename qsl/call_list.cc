#include "qsl/call_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logfile/coding.h"
#include "qsl/arena.h"

namespace qsl {

CallList::~CallList() {
    std::free(items_);
}

bool CallList::make_room() {
    if (size_ < capacity_) return true;
    const std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    void* items = std::realloc(items_, capacity * sizeof(CallEntry*));
    if (!items) return false;
    items_ = static_cast<CallEntry**>(items);
    capacity_ = capacity;
    return true;
}

namespace {

CallSortKey key_of(CallEntry* e) {
    return {__builtin_bswap64(logfile::bytes::load64(e->call)), e};
}

// The order of the calls; their last bytes are looked at only where the
// first eight agree.
bool key_less(const CallSortKey& a, const CallSortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::memcmp(a.entry->call + 8, b.entry->call + 8, sizeof a.entry->call - 8) < 0;
}

// Call byte k (0 to 7) of a key.
unsigned digit(const CallSortKey& key, unsigned k) {
    return static_cast<unsigned>(key.prefix >> (56 - 8 * k)) & 0xFF;
}

void insertion_sort(CallSortKey* keys, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const CallSortKey k = keys[i];
        std::size_t j = i;
        while (j > 0 && key_less(k, keys[j - 1])) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = k;
    }
}

constexpr std::size_t kSmallSort = 32;
constexpr unsigned kPrefixBytes = 8;

// Sorts n keys that agree in their call bytes before byte k, one byte at a
// time from byte k on, then by the rest of the calls; scratch has room for n
// keys. Every step keeps the order of keys it finds equal.
void radix_sort(CallSortKey* keys, CallSortKey* scratch, std::size_t n, unsigned k) {
    while (n > kSmallSort && k < kPrefixBytes) {
        std::size_t counts[256] = {};
        unsigned low = 255, high = 0;  // the bytes found lie from low to high
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned d = digit(keys[i], k);
            ++counts[d];
            low = d < low ? d : low;
            high = d > high ? d : high;
        }
        if (low == high) {
            // One byte for all of them: on to the next.
            ++k;
            continue;
        }
        std::size_t starts[256];
        std::size_t sum = 0;
        for (unsigned d = low; d <= high; ++d) {
            starts[d] = sum;
            sum += counts[d];
        }
        for (std::size_t i = 0; i < n; ++i)
            scratch[starts[digit(keys[i], k)]++] = keys[i];
        std::memcpy(keys, scratch, n * sizeof(CallSortKey));
        std::size_t begin = 0;
        for (unsigned d = low; d <= high; ++d) {
            if (counts[d] > 1) radix_sort(keys + begin, scratch, counts[d], k + 1);
            begin += counts[d];
        }
        return;
    }
    // Few keys, or keys whose calls begin with the same eight bytes.
    if (n > kSmallSort) {
        std::stable_sort(keys, keys + n, key_less);
    } else {
        insertion_sort(keys, n);
    }
}

}  // namespace

void sort_bucket(CallEntry** items, std::size_t n, CallSortKey* keys, CallSortKey* scratch) {
    bool in_order = true;
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = key_of(items[i]);
        if (i > 0 && key_less(keys[i], keys[i - 1])) in_order = false;
    }
    if (in_order) return;
    radix_sort(keys, scratch, n, 2);
    for (std::size_t i = 0; i < n; ++i)
        items[i] = keys[i].entry;
}

namespace {

// Sorts the n entries of items as sort_calls does.
void sort_entries(CallEntry** items, std::size_t n) {
    if (n < 2) return;

    // The entries are counted by the first two bytes of their calls, then
    // their keys dealt straight into a bucket for each, and each bucket is
    // sorted on its own in a scratch array of the largest bucket's size.
    constexpr std::size_t kBuckets = 1 << 16;
    auto bucket = [](const CallEntry* e) {
        return static_cast<std::size_t>(static_cast<unsigned char>(e->call[0])) << 8 |
               static_cast<unsigned char>(e->call[1]);
    };
    MappedArray<CallSortKey> keys(n);
    MappedArray<std::size_t> starts(kBuckets + 1);
    MappedArray<CallSortKey> scratch;
    if (keys && starts) {
        for (std::size_t i = 0; i < n; ++i)
            ++starts[bucket(items[i]) + 1];
        std::size_t largest = 0;
        for (std::size_t b = 1; b <= kBuckets; ++b) {
            largest = std::max(largest, starts[b]);
            starts[b] += starts[b - 1];
        }
        scratch = MappedArray<CallSortKey>(largest);
    }
    if (!scratch) {
        // Short of memory (the run goes on after running out): sort the
        // pointers in place, looking at the calls at every comparison.
        std::sort(items, items + n, calls_less);
        return;
    }
    {
        // starts[b] moves on to the end of bucket b while it is filled.
        std::size_t* next = starts.data();
        for (std::size_t i = 0; i < n; ++i)
            keys[next[bucket(items[i])]++] = key_of(items[i]);
    }
    std::size_t begin = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const std::size_t end = starts[b];
        if (end - begin > 1) radix_sort(keys.data() + begin, scratch.data(), end - begin, 2);
        begin = end;
    }
    for (std::size_t i = 0; i < n; ++i)
        items[i] = keys[i].entry;
}

}  // namespace

void sort_calls(CallList& list) {
    CallEntry** items = list.begin();
    const std::size_t n = list.size();
    // A master list that this program wrote is in order, and the calls new
    // in the run come after it: then only the new ones are sorted, and
    // merged in from the back, each placed after the listed entries of its
    // call so that equal calls keep their order.
    const auto m =
        static_cast<std::size_t>(std::is_sorted_until(items, items + n, calls_less) - items);
    if (m == n) return;
    const std::size_t tail = n - m;
    CallEntry** sorted_tail =
        tail <= m ? static_cast<CallEntry**>(std::malloc(tail * sizeof(CallEntry*))) : nullptr;
    if (!sorted_tail) {
        sort_entries(items, n);
        return;
    }
    std::memcpy(sorted_tail, items + m, tail * sizeof(CallEntry*));
    sort_entries(sorted_tail, tail);
    std::size_t i = m, j = tail, k = n;
    while (j > 0) {
        if (i > 0 && compare_calls(items[i - 1], sorted_tail[j - 1]) > 0) {
            items[--k] = items[--i];
        } else {
            items[--k] = sorted_tail[--j];
        }
    }
    std::free(sorted_tail);
}

}  // namespace qsl
