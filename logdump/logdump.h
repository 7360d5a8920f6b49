// logdump: lists a binary log <name>.bin as the text listing <name>.res.
#pragma once

#include <optional>
#include <string_view>

#include "logdump/ticks.h"
#include "logfile/console.h"

namespace logdump {

// The whole run for the base name from the command line (none when the
// command line has no argument). Returns the exit status: 0 when the listing
// is written, 1 when there is no name, a file cannot be opened or the listing
// cannot be written.
int run(std::optional<std::string_view> base_name, const logfile::Console& console,
        TickSource& ticks);

// The pause after a failed open, in ticks.
inline constexpr int kOpenFailurePause = 50;

}  // namespace logdump
