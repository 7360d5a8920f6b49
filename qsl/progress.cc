/*
 * Puts a count between two fixed texts, in a single stdio write when they fit a stack buffer, and
 * flushes by a clock that starts at construction.
 */
#include "qsl/progress.h"

#include <charconv>
#include <cinttypes>
#include <cstring>

namespace qsl {

ProgressLine::ProgressLine(std::FILE* console, std::string_view before, std::string_view after)
    : console_(console),
      before_(before),
      after_(after),
      flushed_(std::chrono::steady_clock::now()) {
    after_ += '\r';
}

void ProgressLine::show(std::uint64_t count) {
    char line[kRoom];
    // after_ already includes its '\r', so the two texts may take up to 236 of the 256 bytes.
    const std::size_t n = before_.size() + after_.size() + 20;
    if (n > sizeof line) {
        std::fputs(before_.c_str(), console_);
        std::fprintf(console_, "%" PRIu64 "%s", count, after_.c_str());
    } else {
        std::memcpy(line, before_.data(), before_.size());
        char* p = line + before_.size();
        p = std::to_chars(p, p + 20, count).ptr;  // room for any 64-bit count
        std::memcpy(p, after_.data(), after_.size());
        std::fwrite(line, 1, static_cast<std::size_t>(p - line) + after_.size(), console_);
    }
    const auto now = std::chrono::steady_clock::now();
    // No timer runs between calls, so a count shown sooner may stay in the stdio buffer until a
    // later flush.
    if (now - flushed_ >= kFlushPeriod) {
        std::fflush(console_);
        flushed_ = now;
    }
}

}  // namespace qsl
