// Bytes: the little-endian integers of the binary log, and the loads,
// stores and byte tests that handle eight bytes of text at a time.
//
// Every multi-byte number in a log file is stored least significant byte
// first, two's complement, with no alignment. These helpers read and write
// one number at a time through a byte pointer, so the layout never depends
// on the host's byte order or on how the compiler packs a struct.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace logfile {

inline void encode_u16(char* dst, std::uint16_t v) {
    dst[0] = static_cast<char>(v & 0xFFu);
    dst[1] = static_cast<char>((v >> 8) & 0xFFu);
}

inline void encode_u32(char* dst, std::uint32_t v) {
    dst[0] = static_cast<char>(v & 0xFFu);
    dst[1] = static_cast<char>((v >> 8) & 0xFFu);
    dst[2] = static_cast<char>((v >> 16) & 0xFFu);
    dst[3] = static_cast<char>((v >> 24) & 0xFFu);
}

inline void encode_i16(char* dst, std::int16_t v) {
    encode_u16(dst, static_cast<std::uint16_t>(v));
}
inline void encode_i32(char* dst, std::int32_t v) {
    encode_u32(dst, static_cast<std::uint32_t>(v));
}

inline std::uint16_t decode_u16(const char* src) {
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t decode_u32(const char* src) {
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int16_t decode_i16(const char* src) {
    return static_cast<std::int16_t>(decode_u16(src));
}
inline std::int32_t decode_i32(const char* src) {
    return static_cast<std::int32_t>(decode_u32(src));
}

// Eight bytes at a time, in little-endian order whatever the host's, and
// the byte tests that the call and flag fields of qsl are handled with.
namespace bytes {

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
// The first n (at most 8) bytes at p, the rest of the value zero. Two
// loads that overlap, each straight to a register: a copy of n bytes into
// a word on the stack would be read back before the copy has landed, a
// stall of its own.
inline std::uint64_t load_bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    if (n >= 8) return load64(b);
    if (n >= 4) return load32(b) | std::uint64_t{load32(b + n - 4)} << (8 * (n - 4));
    if (n >= 2) {
        const auto pair = [](const unsigned char* q) {
            return std::uint64_t{q[0]} | std::uint64_t{q[1]} << 8;
        };
        return pair(b) | pair(b + n - 2) << (8 * (n - 2));
    }
    return n == 1 ? b[0] : 0;
}
inline void store64(void* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}
inline void store32(void* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}
inline std::uint16_t load16(const void* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    return v;
}
inline void store16(void* p, std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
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

// The index of the first zero byte of v, 8 when it has none. Only the
// lowest mark needs to be right here (a borrow can mark a byte above a zero
// one, never below it), which takes fewer steps than zero_bytes.
inline unsigned first_zero(std::uint64_t v) {
    return first_marked((v - kOnes) & ~v & kHigh);
}

// The number of bytes marked 0x80 in such a mask.
inline constexpr std::size_t count_marked(std::uint64_t marks) {
    return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
}

}  // namespace bytes

}  // namespace logfile
