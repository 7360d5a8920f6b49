// A monotonic source that moves only when a test moves it.
#pragma once

#include <cstdint>

#include "logpack/clock.h"

namespace logpack_test {

class FakeSource : public logpack::MonotonicSource {
  public:
    std::int64_t now_ns() override { return now; }
    void advance_ms(std::int64_t ms) { now += ms * 1'000'000; }

    std::int64_t now = 1'000'000'000;
};

}  // namespace logpack_test
