#include "logfile/dos_text.h"

#include <cstdint>
#include <cstring>

#include "logfile/coding.h"

namespace logfile {

void DosTextWriter::write(std::string_view text) {
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        if (!lf) {
            out_.write(text.data(), text.size());
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
        out_.write(text.data(), n);
        out_.write("\r\n", 2);
        text.remove_prefix(n + 1);
    }
}

void DosTextWriter::end_line_slow(const char* line, std::size_t n) {
    // The line holds line feeds of its own: copy it out of the buffer before
    // writing it the long way, since the writes go to the same place. A line
    // is shorter than the small buffer (see begin_line), so the copy needs no
    // memory from the heap.
    char copy[OutputFile::kSmallBufferSize];
    std::memcpy(copy, line, n);
    write({copy, n});
}

namespace {

// The first line feed of the n bytes at text, or null. A word at a time: a
// line is some tens of bytes, too short for memchr to make up for its call.
const char* find_line_feed(const char* text, std::size_t n) {
    using namespace bytes;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (const std::uint64_t marks = bytes_equal(load64(text + i), '\n'))
            return text + i + first_marked(marks);
    }
    for (; i < n; ++i) {
        if (text[i] == '\n') return text + i;
    }
    return nullptr;
}

}  // namespace

std::size_t drop_carriage_returns(char* text, std::size_t n) {
    using namespace bytes;
    char* const cr = static_cast<char*>(std::memchr(text, '\r', n));
    if (!cr) return n;
    // out stays behind in from the first CR on: a word stored at out only
    // overwrites bytes that were read already.
    char* out = cr;
    const char* in = cr + 1;
    const char* const stop = text + n;
    while (stop - in >= 8) {
        const std::uint64_t word = load64(in);
        if (!bytes_equal(word, '\r')) {
            store64(out, word);
            out += 8;
        } else {
            for (int k = 0; k < 8; ++k) {
                if (in[k] != '\r') *out++ = in[k];
            }
        }
        in += 8;
    }
    for (; in < stop; ++in) {
        if (*in != '\r') *out++ = *in;
    }
    return static_cast<std::size_t>(out - text);
}

DosTextReader::DosTextReader(InputFile& in)
    : in_(in),
      large_(try_allocate(kBufferSize)),
      buffer_(large_ ? large_.get() : small_),
      capacity_(large_ ? kBufferSize : kSmallBufferSize) {}

void DosTextReader::refill() {
    char* buf = buffer_;
    if (begin_ > 0) {
        std::memmove(buf, buf + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t want = capacity_ - end_;
    std::size_t got = in_.read(buf + end_, want);
    if (got < want) ended_ = true;

    char* fresh = buf + end_;
    if (void* eot = std::memchr(fresh, kDosEndOfText, got)) {
        got = static_cast<std::size_t>(static_cast<char*>(eot) - fresh);
        ended_ = true;
    }
    end_ += drop_carriage_returns(fresh, got);
}

bool DosTextReader::read_line(std::string_view& line, std::size_t max_chars) {
    if (max_chars >= capacity_) max_chars = capacity_ - 1;
    for (;;) {
        const char* start = buffer_ + begin_;
        const std::size_t avail = end_ - begin_;
        const std::size_t look = avail < max_chars ? avail : max_chars;
        if (const char* lf = find_line_feed(start, look)) {
            const auto n = static_cast<std::size_t>(lf - start) + 1;
            line = {start, n};
            begin_ += n;
            return true;
        }
        if (avail >= max_chars || (ended_ && avail > 0)) {
            line = {start, look};
            begin_ += look;
            return true;
        }
        if (ended_) return false;
        refill();
    }
}

}  // namespace logfile
