// The speed layer of the writing of calls: the lines of a bucket's calls
// made into memory on the thread that merged the bucket, master lines and
// label blocks, byte for byte as CallWriter writes them, and then written
// out whole by CallWriter on its own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "logfile/file_io.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"
#include "qsl/fast_labels.h"

namespace qsl {

// Bytes made in memory, with the reserve(n) and commit(k) of
// logfile::OutputFile. When memory runs out it is failed() and the bytes
// made are lost.
class TextBuffer {
  public:
    char* reserve(std::size_t n) {
        if (size_ + n > room_.size() && !grow(size_ + n)) return spare_;
        return room_.data() + size_;
    }
    void commit(std::size_t n) {
        if (!failed_) size_ += n;
    }

    void clear() {
        size_ = 0;
        failed_ = false;
    }
    bool failed() const { return failed_; }
    const char* data() const { return room_.data(); }
    std::size_t size() const { return size_; }

  private:
    bool grow(std::size_t n);

    MappedArray<char> room_;
    std::size_t size_ = 0;
    bool failed_ = false;
    char spare_[logfile::OutputFile::kSmallBufferSize];  // the room given once failed
};

// The master lines and the labels of a bucket's calls, and the number of
// their bands confirmed.
struct CallText {
    TextBuffer master_lines;
    TextBuffer labels;
    std::array<std::uint64_t, kBandFlags + 1> histogram{};

    void clear() {
        master_lines.clear();
        labels.clear();
        histogram.fill(0);
    }
};

// Makes the text of the n entries as CallWriter::write writes them, with
// blocks for the labels; false when it cannot: an entry whose lines hold a
// line feed of their own, an entry whose labels blocks does not take, or no
// memory left.
bool make_call_text(const LabelBlocks& blocks, CallEntry* const* entries, std::size_t n,
                    CallText& text);

}  // namespace qsl
