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

int compare_calls(const CallEntry* a, const CallEntry* b) {
    // Calls are zero-filled after their text and hold no zero byte, so the
    // arrays compare as the texts do.
    return std::memcmp(a->call, b->call, sizeof a->call);
}

}  // namespace qsl
