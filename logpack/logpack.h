// logpack: packs a text listing <name>.res back into a binary log <name>.bin.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "logfile/console.h"
#include "logpack/clock.h"

namespace logpack {

// The whole run for the base name from the command line (none when the
// command line has no argument), converting dates on clock, which is set back
// to the date and time it showed at the start before the run ends.
//
// Returns the exit status: 0 when the listing is converted and at the stop
// on an over-long line, 1 when there is no name, a file cannot be opened or
// the log cannot be written.
int run(std::optional<std::string_view> base_name, const logfile::Console& console, Clock& clock);

// A line may hold at most this many characters, its line feed included:
// the DOS program's test of what its line buffer may hold.
inline constexpr std::size_t kMaxLine = 80;
// Lines are read in pieces of at most this many characters: the DOS
// program read them with fgets into a buffer of 100 bytes.
inline constexpr std::size_t kLinePiece = 99;

}  // namespace logpack
