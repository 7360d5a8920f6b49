#include "logpack/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "logfile/dos_text.h"

namespace logpack {

namespace {

// The place of the first CR or LF of the n characters at p, or n when
// they hold none. Reads up to 15 characters past them.
inline std::size_t line_end(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto marks = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (marks != 0) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(marks));
            return at < n ? at : n;
        }
    }
    return n;
#else
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n') return i;
    return n;
#endif
}

}  // namespace

ListingReader::ListingReader(logfile::InputFile& in) : in_(in) {
    buffer_.acquire();
    size_ = buffer_.size() - kSlack;
    // What a search reads past the characters read is never used, but it
    // is set all the same.
    std::memset(buffer_.data(), 0, buffer_.size());
}

void ListingReader::drop_carriage_returns() {
    const std::size_t from = clean_end_ > begin_ ? clean_end_ : begin_;
    end_ = from + logfile::drop_carriage_returns(buffer_.data() + from, end_ - from);
    clean_end_ = end_;
}

void ListingReader::refill() {
    char* const buf = buffer_.data();
    if (begin_ > 0) {
        std::memmove(buf, buf + begin_, end_ - begin_);
        end_ -= begin_;
        clean_end_ = clean_end_ > begin_ ? clean_end_ - begin_ : 0;
        begin_ = 0;
    }
    const std::size_t want = size_ - end_;
    std::size_t got = in_.read(buf + end_, want);
    if (got < want) ended_ = true;
    char* const fresh = buf + end_;
    if (void* eot = std::memchr(fresh, logfile::kDosEndOfText, got)) {
        got = static_cast<std::size_t>(static_cast<char*>(eot) - fresh);
        ended_ = true;
    }
    end_ += got;
}

bool ListingReader::read_line(std::string_view& line, std::size_t max_chars) {
    if (max_chars >= size_) max_chars = size_ - 1;
    char* const buf = buffer_.data();
    for (;;) {
        char* const start = buf + begin_;
        const std::size_t avail = end_ - begin_;
        const std::size_t look = avail < max_chars ? avail : max_chars;
        // A line of at most max_chars characters that ends in LF or in CR
        // LF, with no CR before.
        const std::size_t at = line_end(start, look);
        if (at < look) {
            if (start[at] == '\n') {
                line = {start, at + 1};
                begin_ += at + 1;
                return true;
            }
            if (at + 1 < avail && start[at + 1] == '\n') {
                start[at] = '\n';
                line = {start, at + 1};
                begin_ += at + 2;
                return true;
            }
        }
        // Anything else as DosTextReader reads it: with no CR left.
        if (clean_end_ < end_) {
            drop_carriage_returns();
            continue;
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

}  // namespace logpack
