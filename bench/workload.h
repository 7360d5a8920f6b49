// Big, realistic inputs for the benchmarks: binary logs of expedition size
// and master lists of a million calls, made from a fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logfile/record.h"

namespace bench {

// xorshift64*: small, fast, and the same sequence on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    // Uniform in 0 to n - 1 (n > 0).
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>((next() >> 32) * n >> 32);
    }
    bool percent(std::uint32_t p) { return below(100) < p; }

  private:
    std::uint64_t state_;
};

// A call sign of 3 to 13 characters in the shapes heard on the air: K1ABC,
// DL2XY, VE3ABC, JA1XYZ, 9A2AB, and portable forms such as VP2E/K1ABC,
// W1AW/P and DL1ABC/QRP.
std::string random_call(Random& rnd);

// n distinct calls.
std::vector<std::string> distinct_calls(Random& rnd, std::size_t n);

struct Workload {
    std::vector<logfile::QsoRecord> log;  // in time order
    // Master lines: call and six band flags, in no particular order.
    std::vector<std::pair<std::string, std::string>> master;
};

// A log of `records` contacts with about records / 3 stations (so that most
// stations are worked on several bands, some twice on one), spread over the
// contest weekends of 1985 to 1999; and a master list of `master_calls`
// distinct calls of which up to half are stations of the log (three
// quarters of them at most, some already confirmed on the bands they are
// worked on) and the rest other calls.
Workload make_workload(std::size_t records, std::size_t master_calls, std::uint64_t seed);

}  // namespace bench
