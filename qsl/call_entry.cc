#include "qsl/call_entry.h"

#include <cstring>

namespace qsl {

int compare_calls(const CallEntry* a, const CallEntry* b) {
    // Calls are zero-filled after their text and hold no zero byte, so the
    // arrays compare as the texts do.
    return std::memcmp(a->call, b->call, sizeof a->call);
}

}  // namespace qsl
