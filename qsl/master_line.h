// The master list's line: the call in columns 1 to 14 and the six band
// flags in columns 15 to 20, "%-14.14s%6.6s\n", each line of master.qsl
// and master.new.
#pragma once

#include <cstddef>
#include <string_view>

#include "qsl/call_entry.h"

namespace qsl {

inline constexpr std::size_t kMasterCallColumns = 14;
inline constexpr std::size_t kMasterLineSize = kMasterCallColumns + kBandFlags + 1;
// The DOS program read master lines into a buffer of 80 bytes with fgets,
// so 79 characters at a time: the rest of a longer line reads as the next
// line.
inline constexpr std::size_t kMasterReadMax = 79;

// Fills the call and the bands of a zeroed entry from one master line (its
// line feed, if any, included). The call ends at the first blank, at a zero
// byte or at the end of the line, and keeps at most kCallMax characters.
// The flags are the characters of columns 15 to 20; where the line holds
// none (a short line, a zero byte) the flag is '0'.
void parse_master_line(std::string_view line, CallEntry& entry);

// Writes the entry's master line, line feed included, to out (room for
// kMasterLineSize bytes) and returns its length.
std::size_t format_master_line(const CallEntry& entry, char* out);

}  // namespace qsl
