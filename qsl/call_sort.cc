#include "qsl/call_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "logfile/coding.h"

namespace qsl {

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

}  // namespace qsl
