// Little-endian encoding of the fixed-width integers of the binary log.
//
// Every multi-byte number in a log file is stored least significant byte
// first, two's complement, with no alignment. These helpers read and write
// one number at a time through a byte pointer, so the layout never depends
// on the host's byte order or on how the compiler packs a struct.
#pragma once

#include <cstdint>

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

}  // namespace logfile
