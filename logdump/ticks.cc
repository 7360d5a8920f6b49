#include "logdump/ticks.h"

#include <cmath>
#include <thread>

namespace logdump {

namespace {

// Tick number k begins k * kTimerDivisor / kTimerHz seconds after the start
// (rounded up to the next nanosecond).
std::chrono::nanoseconds tick_start(std::int64_t k) {
    const double ns = std::ceil(static_cast<double>(k) * TimerTickSource::kTimerDivisor * 1e9 /
                                TimerTickSource::kTimerHz);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

}  // namespace

std::uint32_t TimerTickSource::read_ticks() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start_)
                             .count();
    return static_cast<std::uint32_t>(elapsed * kTimerHz / (kTimerDivisor * 1000000));
}

void TimerTickSource::idle() {
    // Sleep until the next tick is due rather than spin.
    const std::int64_t next = static_cast<std::int64_t>(read_ticks()) + 1;
    std::this_thread::sleep_until(start_ + tick_start(next));
}

void wait_ticks(TickSource& ticks, int n) {
    std::uint16_t last = static_cast<std::uint16_t>(ticks.read_ticks());
    while (n > 0) {
        const auto now = static_cast<std::uint16_t>(ticks.read_ticks());
        if (now != last) {
            last = now;
            --n;
        } else {
            ticks.idle();
        }
    }
}

}  // namespace logdump
