// The counts a run shows while it reads and writes: one line, rewritten in
// place after every 100th line, record or call.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qsl {

// "<before><count><after>\r" on the console, so that the next count
// overwrites it. A run shows tens of thousands of counts a second; they go
// out to the console at most every kFlushPeriod, which is as often as anyone
// can read them, instead of one write each.
class ProgressLine {
  public:
    ProgressLine(std::FILE* console, std::string_view before, std::string_view after);

    void show(std::uint64_t count);

    static constexpr std::chrono::milliseconds kFlushPeriod{40};

  private:
    static constexpr std::size_t kRoom = 256;  // for the lines of most file names

    std::FILE* console_;
    std::string before_;
    std::string after_;
    std::chrono::steady_clock::time_point flushed_;
};

}  // namespace qsl
