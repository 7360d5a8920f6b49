#include "logfile/progress.h"

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace logfile {

ProgressLine::ProgressLine(std::FILE* console, std::string_view before, std::string_view after,
                           int width)
    : console_(console),
      before_(before),
      after_(after),
      width_(width),
      terminal_(::isatty(::fileno(console)) == 1),
      last_(std::chrono::steady_clock::now()) {}

void ProgressLine::write(std::uint64_t n, char end) {
    char digits[24];
    const char* stop = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const auto size = static_cast<int>(stop - digits);
    std::fwrite(before_.data(), 1, before_.size(), console_);
    for (int i = size; i < width_; ++i)
        std::fputc(' ', console_);
    std::fwrite(digits, 1, static_cast<std::size_t>(size), console_);
    std::fwrite(after_.data(), 1, after_.size(), console_);
    std::fputc(end, console_);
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
