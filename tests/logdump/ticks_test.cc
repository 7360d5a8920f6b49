#include "logdump/ticks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// A tick count that moves on by one every `period` reads, starting at `start`.
class FakeTicks : public logdump::TickSource {
  public:
    FakeTicks(std::uint32_t start, int period) : value_(start), period_(period) {}
    std::uint32_t read_ticks() override {
        ++reads_;
        if (reads_ % period_ == 0) ++value_;
        if (reads_ == 1) first_ = value_;
        return value_;
    }
    void idle() override { ++idles_; }

    std::uint32_t value_;
    std::uint32_t first_ = 0;  // what the first read returned
    int period_;
    int reads_ = 0;
    int idles_ = 0;
};

TEST(WaitTicks, ReturnsAfterExactlyNChanges) {
    for (int period : {1, 2, 5}) {
        FakeTicks ticks(1000, period);
        logdump::wait_ticks(ticks, 50);
        EXPECT_EQ(ticks.value_ - ticks.first_, 50u) << period;
        // Every read that saw no change let time pass.
        EXPECT_EQ(ticks.idles_, ticks.reads_ - 51) << period;
    }
}

TEST(WaitTicks, CountsChangesOfTheLow16Bits) {
    // 0xFFFF to 0x10000 changes the low 16 bits (from FFFF to 0000).
    FakeTicks ticks(0xFFFD, 1);
    logdump::wait_ticks(ticks, 3);
    EXPECT_EQ(ticks.first_, 0xFFFEu);
    EXPECT_EQ(ticks.value_, 0x10001u);
}

TEST(TimerTickSource, TicksAtThePcTimerRate) {
    logdump::TimerTickSource ticks;
    const auto start = std::chrono::steady_clock::now();
    logdump::wait_ticks(ticks, 5);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Five ticks of 54.9 ms: at least four whole periods have passed.
    EXPECT_GE(elapsed, std::chrono::microseconds(4 * 54925));
}

}  // namespace
