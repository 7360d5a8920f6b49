// qsl's record of one call sign: the call, its six band flags and the
// contacts of this log still to confirm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/coding.h"
#include "logfile/master_list.h"

namespace qsl {

struct QsoNote;

inline constexpr std::size_t kCallMax = logfile::kMasterCallMax;  // characters kept of a call
inline constexpr std::size_t kBandFlags = logfile::kMasterFlags;  // 160, 80, 40, 20, 15 and 10 m

// One call sign. Created zeroed; the call is zero-filled after its text, so
// two entries hold the same call exactly when their call arrays are equal.
struct CallEntry {
    QsoNote* notes;              // contacts of this log to confirm, by band
    char bands[kBandFlags + 1];  // '1' confirmed, '0' open (or any other
                                 // character read from the master list)
    char call[kCallMax + 1];
};

// The length of a call held as entries hold it, and the call text.
inline std::size_t call_length(const char (&call)[kCallMax + 1]) {
    std::size_t n = 0;
    while (n < kCallMax && call[n] != '\0')
        ++n;
    return n;
}
inline std::string_view call_text(const CallEntry& entry) {
    return {entry.call, call_length(entry.call)};
}

// Stores the first kCallMax characters of text (up to a zero byte in it) as
// the entry's call, zero-filling the rest of the array.
inline void set_call(CallEntry& entry, std::string_view text) {
    logfile::set_master_call(entry.call, text);
}

// Copies a call in the widths that load_master_call stores it in, so that
// the loads are served straight from those stores.
inline void copy_call(char (&to)[kCallMax + 1], const char (&from)[kCallMax + 1]) {
    using namespace logfile::bytes;
    store64(to, load64(from));
    store32(to + 8, load32(from + 8));
    to[kCallMax] = '\0';
}

// The order of the master list: the calls compared as unsigned bytes, the
// first difference deciding, a text before every longer text it begins.
int compare_calls(const CallEntry* a, const CallEntry* b);
inline bool calls_less(const CallEntry* a, const CallEntry* b) {
    return compare_calls(a, b) < 0;
}

// Whether the entry's call or its flags hold a line feed, which its lines
// then hold too (a call from a log's bytes may): the writers look for line
// feeds in those lines alone.
inline bool holds_line_feed(const CallEntry& e) {
    using namespace logfile::bytes;
    return (bytes_equal(load64(e.call), '\n') |
            bytes_equal(load64(e.call + sizeof e.call - 8), '\n') |
            bytes_equal(load_bytes(e.bands, kBandFlags), '\n')) != 0;
}

// A hash of the whole call array of an entry.
inline std::uint64_t full_call_hash(const char (&call)[kCallMax + 1]) {
    // The thirteenth byte is always zero.
    const std::uint64_t a = logfile::bytes::load64(call);
    const std::uint64_t b = logfile::bytes::load32(call + 8);
    std::uint64_t h = a * 0x9E3779B97F4A7C15u ^ (b + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return h;
}

// Fetches both cache lines an entry may lie across.
inline void prefetch_entry(const CallEntry* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + sizeof(CallEntry) - 1);
}

}  // namespace qsl
