// The processors a run may use.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>

namespace logfile {

// The processors this process may run on (its affinity, as `taskset`
// sets it), at least 1 and at most most.
inline std::size_t usable_processors(std::size_t most) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const auto count = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::clamp<std::size_t>(count, 1, most);
}

}  // namespace logfile
