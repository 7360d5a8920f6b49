// The PC's timer tick, about 18.2 times a second, for the pause after a
// failed open.
#pragma once

#include <chrono>
#include <cstdint>

namespace logdump {

// A counter that moves on by one at every tick.
class TickSource {
  public:
    virtual ~TickSource() = default;
    virtual std::uint32_t read_ticks() = 0;
    // Called between two reads that saw no change, to let time pass.
    virtual void idle() = 0;
};

// Ticks at 1193180 / 65536 Hz (the PC timer's rate, one tick in about
// 54.9 ms), counted on the monotonic clock from construction. The host's
// clock is only read, never set.
class TimerTickSource : public TickSource {
  public:
    static constexpr std::int64_t kTimerHz = 1193180;
    static constexpr std::int64_t kTimerDivisor = 65536;

    TimerTickSource() : start_(std::chrono::steady_clock::now()) {}

    std::uint32_t read_ticks() override;
    void idle() override;

  private:
    std::chrono::steady_clock::time_point start_;
};

// Returns after n changes of the tick count's low 16 bits (n at least 1).
// The first change can come at any moment of a tick, so the pause lasts
// between n - 1 and n tick periods.
void wait_ticks(TickSource& ticks, int n);

}  // namespace logdump
