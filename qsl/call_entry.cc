#include "qsl/call_entry.h"

#include <algorithm>
#include <cstring>

#include "logfile/coding.h"

namespace qsl {

void set_call(CallEntry& entry, std::string_view text) {
    std::size_t n = std::min(text.size(), kCallMax);
    if (const void* zero = std::memchr(text.data(), 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
    std::memcpy(entry.call, text.data(), n);
    std::memset(entry.call + n, 0, sizeof entry.call - n);
}

void load_call(char (&call)[kCallMax + 1], const char* text, bool stop_at_blank) {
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

int compare_calls(const CallEntry* a, const CallEntry* b) {
    // Calls are zero-filled after their text and hold no zero byte, so the
    // arrays compare as the texts do.
    return std::memcmp(a->call, b->call, sizeof a->call);
}

}  // namespace qsl
