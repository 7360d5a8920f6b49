#include "logfile/progress.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace logfile {

ProgressLine::ProgressLine(std::FILE* console, std::string_view before, std::string_view after,
                           int width)
    : console_(console),
      before_(before),
      after_(after),
      width_(width > 0 ? static_cast<std::size_t>(width) : 0),
      terminal_(::isatty(::fileno(console)) == 1),
      last_(std::chrono::steady_clock::now()) {
    // Room for the longest line, so that a count never needs memory.
    line_.reserve(before_.size() + std::max<std::size_t>(width_, 20) + after_.size() + 1);
}

void ProgressLine::write(std::uint64_t n, char end) {
    char digits[24];
    const char* stop = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const auto size = static_cast<std::size_t>(stop - digits);
    // One write of the whole line: the console's stream takes one call
    // instead of four for each of the many counts of a big file.
    line_.assign(before_);
    if (size < width_) line_.append(width_ - size, ' ');
    line_.append(digits, size);
    line_.append(after_);
    line_.push_back(end);
    std::fwrite(line_.data(), 1, line_.size(), console_);
}

void ProgressLine::show(std::uint64_t n) {
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - last_ >= kPeriod;
    if (terminal_) {
        latest_ = n;
        pending_ = true;
        if (!due) return;
        write(n, '\r');
        pending_ = false;
    } else {
        write(n, '\r');
        if (!due) return;
    }
    std::fflush(console_);
    last_ = now;
}

void ProgressLine::settle() {
    if (pending_) write(latest_, '\r');
    pending_ = false;
    std::fflush(console_);
}

void ProgressLine::finish(std::uint64_t n) {
    settle();
    write(n, '\n');
    std::fflush(console_);
}

}  // namespace logfile
