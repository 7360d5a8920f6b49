#include "qsl/master_line.h"

#include <cstdint>

#include "logfile/coding.h"
#include "logfile/text_format.h"

namespace qsl {

void parse_master_line(std::string_view line, CallEntry& entry) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() >= kMasterCallColumns + kBandFlags) {
        // A whole line: the call lies in its first kCallMax bytes, the flags
        // in the six bytes from column 15.
        load_call(entry.call, line.data(), true);
        std::uint64_t flags = logfile::bytes::load64(line.data() + kMasterCallColumns - 2) >> 16;
        flags |=
            ((logfile::bytes::zero_bytes(flags) & logfile::bytes::low_bytes(kBandFlags)) >> 7) *
            '0';
        // In two stores, as qsl's buckets read the flags back at once.
        logfile::bytes::store32(entry.bands, static_cast<std::uint32_t>(flags));
        logfile::bytes::store16(entry.bands + 4, static_cast<std::uint16_t>(flags >> 32));
        entry.bands[kBandFlags] = '\0';
        return;
    }
    const std::size_t blank = line.find(' ');
    set_call(entry, line.substr(0, blank));
    for (std::size_t i = 0; i < kBandFlags; ++i) {
        const std::size_t column = kMasterCallColumns + i;
        const char c = column < line.size() ? line[column] : '\0';
        entry.bands[i] = c != '\0' ? c : '0';
    }
    entry.bands[kBandFlags] = '\0';
}

std::size_t format_master_line(const CallEntry& entry, char* out) {
    using namespace logfile::bytes;
    const std::uint64_t flags = load_bytes(entry.bands, kBandFlags);
    if (!(zero_bytes(flags) & low_bytes(kBandFlags))) {
        // Six flags: the call with its zero bytes turned blank, two blanks,
        // the flags.
        std::uint64_t head = load64(entry.call);
        std::uint64_t tail = load32(entry.call + 8);
        const unsigned length = first_marked(zero_bytes(head));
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
        store64(out + kCallMax, flags << 16 | 0x2020);
        out[kMasterLineSize - 1] = '\n';
        return kMasterLineSize;
    }
    logfile::TextCursor line(out);
    line.left_exact(call_text(entry), kMasterCallColumns);
    // Flags read from a master line are always six characters; "%6.6s"
    // would right-align fewer.
    std::size_t flags_length = 0;
    while (flags_length < kBandFlags && entry.bands[flags_length] != '\0')
        ++flags_length;
    line.right({entry.bands, flags_length}, kBandFlags);
    line.put('\n');
    return static_cast<std::size_t>(line.pos() - out);
}

}  // namespace qsl
