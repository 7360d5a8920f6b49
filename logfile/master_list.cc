/*
 * Turns a master list line into its two fixed arrays and back. Each direction has a quick way that
 * handles eight, four or two bytes at a time, taken when every flag column is filled, and a slower
 * way by character for the rest. The zero bytes that fill up a call carry its length:
 * set_master_call writes them, and formatting finds the end of the call by the first of them.
 */
#include "logfile/master_list.h"

#include <algorithm>
#include <cstring>

#include "logfile/text_format.h"

namespace logfile {

namespace {

// The bound comes first, so a call that fills all twelve places is never searched past them.
std::size_t call_length(const char (&call)[kMasterCallMax + 1]) {
    std::size_t n = 0;
    while (n < kMasterCallMax && call[n] != '\0')
        ++n;
    return n;
}

}  // namespace

// A zero byte in the text ends the call: "AB", a zero byte and "CD" give n = 2, so only "AB" is
// kept.
void set_master_call(char (&call)[kMasterCallMax + 1], std::string_view text) {
    std::size_t n = std::min(text.size(), kMasterCallMax);
    if (const void* zero = std::memchr(text.data(), 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
    std::memcpy(call, text.data(), n);
    // Clears at least one byte, since n is at most 12 of the 13. Stale bytes left here would make
    // equal calls compare as different.
    std::memset(call + n, 0, sizeof call - n);
}

void parse_master_line(std::string_view line, char (&call)[kMasterCallMax + 1],
                       char (&flags)[kMasterFlags + 1]) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() >= kMasterCallColumns + kMasterFlags) {
        // A whole line: the call lies in its first kMasterCallMax bytes, the
        // flags in the six bytes from column 15.
        load_master_call(call, line.data(), true);
        // Loads bytes 12 to 19 and shifts the first two out, which leaves the six flags lowest. A
        // load that began at byte 14 would run past a line of just 20 bytes.
        std::uint64_t found = bytes::load64(line.data() + kMasterCallColumns - 2) >> 16;
        // Each zero flag is marked in its top bit; shifted down to 1 and multiplied, the mark
        // becomes the character '0' in that same byte.
        found |= ((bytes::zero_bytes(found) & bytes::low_bytes(kMasterFlags)) >> 7) * '0';
        bytes::store32(flags, static_cast<std::uint32_t>(found));
        bytes::store16(flags + 4, static_cast<std::uint16_t>(found >> 32));
        flags[kMasterFlags] = '\0';
        return;
    }
    // With no blank, substr takes the whole line, and set_master_call cuts it.
    const std::size_t blank = line.find(' ');
    set_master_call(call, line.substr(0, blank));
    for (std::size_t i = 0; i < kMasterFlags; ++i) {
        const std::size_t column = kMasterCallColumns + i;
        // A line of 16 characters gives its last two as the first two flags, and '0' for the other
        // four.
        const char c = column < line.size() ? line[column] : '\0';
        flags[i] = c != '\0' ? c : '0';
    }
    flags[kMasterFlags] = '\0';
}

std::size_t format_master_line(const char (&call)[kMasterCallMax + 1],
                               const char (&flags)[kMasterFlags + 1], char* out) {
    using namespace bytes;
    const std::uint64_t six = load_bytes(flags, kMasterFlags);
    if (!(zero_bytes(six) & low_bytes(kMasterFlags))) {
        // Six flags: the call with its zero bytes turned blank, two blanks,
        // the flags.
        std::uint64_t head = load64(call);
        std::uint64_t tail = load32(call + 8);
        const unsigned length = first_marked(zero_bytes(head));
        // For K1ABC the length is 5: head keeps five bytes and tail is cleared, so that the steps
        // below turn the other seven places blank.
        if (length < 8) {
            head &= low_bytes(length);
            tail = 0;
        } else {
            tail &= low_bytes(first_marked(zero_bytes(tail)));
        }
        head |= (zero_bytes(head) >> 7) * ' ';
        tail |= (zero_bytes(tail) >> 7) * ' ';
        store64(out, head);
        store32(out + 8, static_cast<std::uint32_t>(tail));
        // The value 0x2020 is the two blanks of columns 13 and 14; the flags above it fill columns
        // 15 to 20, and the line feed follows.
        store64(out + kMasterCallMax, six << 16 | 0x2020);
        out[kMasterLineSize - 1] = '\n';
        return kMasterLineSize;
    }
    TextCursor line(out);
    line.left_exact({call, call_length(call)}, kMasterCallColumns);
    // Flags read from a master line are always six characters; "%6.6s"
    // would right-align fewer.
    std::size_t flags_length = 0;
    while (flags_length < kMasterFlags && flags[flags_length] != '\0')
        ++flags_length;
    line.right({flags, flags_length}, kMasterFlags);
    line.put('\n');
    return static_cast<std::size_t>(line.pos() - out);
}

std::size_t format_master_line(std::string_view call, std::string_view flags, char* out) {
    char call_field[kMasterCallMax + 1];
    // Zeroed first, so fewer than six flags leave a zero byte that sends the line down the slower
    // way; call_field needs no such start, as set_master_call fills it whole.
    char flag_field[kMasterFlags + 1] = {};
    set_master_call(call_field, call);
    std::memcpy(flag_field, flags.data(), std::min(flags.size(), kMasterFlags));
    return format_master_line(call_field, flag_field, out);
}

}  // namespace logfile
