#include "qsl/call_text.h"

#include <cstring>
#include <utility>

#include "logfile/coding.h"
#include "logfile/master_list.h"
#include "qsl/bucket_store.h"

namespace qsl {

bool TextBuffer::grow(std::size_t n) {
    // Into new memory, the bytes copied (a buffer grows seldom: its room is
    // taken up front). Memory that the system moves instead would be memory
    // handed from one thread's buffer to another's, which ThreadSanitizer
    // cannot tell from a race.
    if (failed_) return false;
    MappedArray<char> larger(grown_size(n));
    if (!larger) {
        failed_ = true;
        size_ = 0;
        return false;
    }
    if (size_ > 0) std::memcpy(larger.data(), room_.data(), size_);
    room_ = std::move(larger);
    return true;
}

bool make_call_text(const LabelBlocks& blocks, CallEntry* const* entries, std::size_t n,
                    CallText& text) {
    using namespace logfile::bytes;
    text.clear();
    // Room for every master line at once, and for the labels of as many
    // notes as a bucket has on average: a buffer that grows moves, and on a
    // worker thread that costs the others a flush of their page tables.
    constexpr std::size_t kLabelBytesPerEntry = 64;
    text.master_lines.reserve(n * (logfile::kMasterLineSize + 1));
    text.labels.reserve(n * kLabelBytesPerEntry);
    for (std::size_t i = 0; i < n; ++i) {
        const CallEntry& entry = *entries[i];
        if (holds_line_feed(entry)) return false;
        ++text.histogram[count_marked(bytes_equal(load_bytes(entry.bands, kBandFlags), '1'))];
        if (entry.notes) {
            if (!blocks.takes(entry)) return false;
            blocks.write(entry, text.labels);
        }
        // A line without a line feed of its own: CR LF in place of its end.
        char* line = text.master_lines.reserve(logfile::kMasterLineSize + 1);
        const std::size_t size = logfile::format_master_line(entry.call, entry.bands, line);
        line[size - 1] = '\r';
        line[size] = '\n';
        text.master_lines.commit(size + 1);
    }
    return !text.master_lines.failed() && !text.labels.failed();
}

}  // namespace qsl
