// The counts a run shows while it reads or writes: "<before><count><after>"
// and a carriage return after every 100th line, record or call, so that each
// count overwrites the one before, and the closing count with a line feed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace logfile {

// A run shows tens of thousands of counts a second. To a pipe or a file
// every count is written, byte for byte as the DOS programs wrote them, but
// the stream is flushed at most every kPeriod instead of once a count. A
// terminal could never show them all, and drawing them costs more than the
// run: there only the latest count is drawn, at most every kPeriod, and
// always the last one, so the screen ends as it always did.
class ProgressLine {
  public:
    // The count takes at least width characters, blanks before it ("%4d").
    ProgressLine(std::FILE* console, std::string_view before, std::string_view after,
                 int width = 0);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { settle(); }

    // The count n with a carriage return.
    void show(std::uint64_t n);
    // The closing count n with a line feed, the stream flushed.
    void finish(std::uint64_t n);
    // The latest count held back on a terminal, drawn now; the stream
    // flushed. For a run that ends with a message of its own instead.
    void settle();

    static constexpr std::chrono::milliseconds kPeriod{40};

  private:
    void write(std::uint64_t n, char end);

    std::FILE* console_;
    std::string before_;
    std::string after_;
    std::size_t width_;
    std::string line_;  // the line being written
    bool terminal_;
    bool pending_ = false;  // a count held back on a terminal
    std::uint64_t latest_ = 0;
    std::chrono::steady_clock::time_point last_;  // the last write to a terminal, or flush
};

}  // namespace logfile
