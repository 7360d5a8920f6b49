// qsl's record of one call sign: the call, its six band flags and the
// contacts of this log still to confirm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/coding.h"

namespace qsl {

struct QsoNote;

inline constexpr std::size_t kCallMax = 12;   // characters kept of a call
inline constexpr std::size_t kBandFlags = 6;  // 160, 80, 40, 20, 15 and 10 m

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
void set_call(CallEntry& entry, std::string_view text);

// The same from kCallMax bytes that can all be read: the call ends at the
// first zero byte, or with stop_at_blank also at the first blank, and holds
// at most kCallMax characters.
inline void load_call(char (&call)[kCallMax + 1], const char* text, bool stop_at_blank) {
    using namespace logfile::bytes;
    std::uint64_t head = load64(text);
    std::uint64_t tail = load32(text + 8);
    std::uint64_t stops = zero_bytes(head);
    if (stop_at_blank) stops |= bytes_equal(head, ' ');
    if (stops) {
        head &= low_bytes(first_marked(stops));
        tail = 0;
    } else {
        // The four bytes above the tail's read as zero and stop it there.
        stops = zero_bytes(tail);
        if (stop_at_blank) stops |= bytes_equal(tail, ' ');
        tail &= low_bytes(first_marked(stops));
    }
    store64(call, head);
    store32(call + 8, static_cast<std::uint32_t>(tail));
    call[kCallMax] = '\0';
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

// Fetches both cache lines an entry may lie across.
inline void prefetch_entry(const CallEntry* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + sizeof(CallEntry) - 1);
}

}  // namespace qsl
