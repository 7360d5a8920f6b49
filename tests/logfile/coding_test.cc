#include "logfile/coding.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace logfile::bytes;

// The first n bytes of a buffer, at every n and every alignment, with the
// bytes around them all set so that a load that strays shows.
TEST(LoadBytes, TheFirstNBytesAndZerosAbove) {
    unsigned char buffer[32];
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<unsigned char>(0x81 + i * 13);
    for (std::size_t at = 0; at + 8 <= sizeof buffer; ++at) {
        for (std::size_t n = 0; n <= 8; ++n) {
            std::uint64_t expected = 0;
            for (std::size_t k = 0; k < n; ++k)
                expected |= std::uint64_t{buffer[at + k]} << (8 * k);
            ASSERT_EQ(load_bytes(buffer + at, n), expected) << at << " " << n;
        }
    }
}

}  // namespace
