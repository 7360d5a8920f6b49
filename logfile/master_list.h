// The master list's line: the call in columns 1 to 14 and the six band
// flags in columns 15 to 20, "%-14.14s%6.6s\n", each line of master.qsl
// and master.new.
//
// A call is kept as a zero-filled array of kMasterCallMax + 1 bytes, so that
// two calls are the same exactly when their arrays are equal; the flags as
// kMasterFlags bytes and a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/coding.h"

namespace logfile {

inline constexpr std::size_t kMasterCallMax = 12;  // characters kept of a call
inline constexpr std::size_t kMasterFlags = 6;     // 160, 80, 40, 20, 15 and 10 m
inline constexpr std::size_t kMasterCallColumns = 14;
inline constexpr std::size_t kMasterLineSize = kMasterCallColumns + kMasterFlags + 1;
// The DOS program read master lines into a buffer of 80 bytes with fgets,
// so 79 characters at a time: the rest of a longer line reads as the next
// line.
inline constexpr std::size_t kMasterReadMax = 79;

// Stores the first kMasterCallMax characters of text (up to a zero byte in
// it) as a call, zero-filling the rest of the array.
void set_master_call(char (&call)[kMasterCallMax + 1], std::string_view text);

// The same from kMasterCallMax bytes that can all be read (a master line's
// or a log record's call field): the call ends at the first zero byte, or
// with stop_at_blank also at the first blank.
inline void load_master_call(char (&call)[kMasterCallMax + 1], const char* text,
                             bool stop_at_blank) {
    using namespace bytes;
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
    call[kMasterCallMax] = '\0';
}

// Fills a zeroed call and the flags from one master line (its line feed, if
// any, included). The call ends at the first blank, at a zero byte or at the
// end of the line, and keeps at most kMasterCallMax characters. The flags
// are the characters of columns 15 to 20; where the line holds none (a
// short line, a zero byte) the flag is '0'. The flags are stored four bytes
// and two, the widths that qsl's buckets read them back in.
void parse_master_line(std::string_view line, char (&call)[kMasterCallMax + 1],
                       char (&flags)[kMasterFlags + 1]);

// Writes the master line of a call and its flags, line feed included, to out
// (room for kMasterLineSize bytes) and returns its length.
std::size_t format_master_line(const char (&call)[kMasterCallMax + 1],
                               const char (&flags)[kMasterFlags + 1], char* out);
// The same from a call's text (cut as set_master_call cuts it) and its
// kMasterFlags flags, for the programs that make master lists.
std::size_t format_master_line(std::string_view call, std::string_view flags, char* out);

}  // namespace logfile
