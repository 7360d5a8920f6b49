// Eight bytes at a time: loads and stores in little-endian order and the
// byte tests that the call and flag fields are handled with.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qsl::bytes {

inline std::uint64_t load64(const void* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
inline std::uint32_t load32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
// The first n (at most 8) bytes at p, the rest of the value zero.
inline std::uint64_t load_bytes(const void* p, std::size_t n) {
    unsigned char b[8] = {};
    std::memcpy(b, p, n);
    return load64(b);
}
inline void store64(void* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}
inline void store32(void* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;

// 0x80 in every byte of v that is zero, 0 in every other byte.
inline constexpr std::uint64_t zero_bytes(std::uint64_t v) {
    return ~(((v & kLow7) + kLow7) | v) & kHigh;
}
// 0x80 in every byte of v that equals c.
inline constexpr std::uint64_t bytes_equal(std::uint64_t v, unsigned char c) {
    return zero_bytes(v ^ (kOnes * c));
}
// The bytes below byte n (0 to 8) of a value.
inline constexpr std::uint64_t low_bytes(unsigned n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}
// The index of the first byte marked 0x80 in a mask from the tests above,
// 8 when none is.
inline unsigned first_marked(std::uint64_t marks) {
    return marks ? static_cast<unsigned>(std::countr_zero(marks)) / 8 : 8;
}

// The number of bytes marked 0x80 in such a mask.
inline constexpr std::size_t count_marked(std::uint64_t marks) {
    return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
}

}  // namespace qsl::bytes
