// The binary log: a 398-byte header followed by 37-byte contact records.
//
// Both structures are packed little-endian layouts on disk. In memory they
// are plain structs; encode_* and decode_* convert between the two one field
// at a time (see coding.h), so nothing here depends on struct layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/bands.h"
#include "logfile/coding.h"

namespace logfile {

inline constexpr std::size_t kHeaderSize = 398;
inline constexpr std::size_t kRecordSize = 37;

// Byte offsets inside the header.
inline constexpr std::size_t kHeaderNameOffset = 0;
inline constexpr std::size_t kHeaderNameMax = 35;  // characters; a zero byte follows them
inline constexpr std::size_t kHeaderModeOffset = 167;

// Byte offsets inside a record.
inline constexpr std::size_t kNumberOffset = 0;
inline constexpr std::size_t kFirstLongOffset = 2;
inline constexpr std::size_t kSecondLongOffset = 6;
inline constexpr std::size_t kQsoTimeOffset = 10;
inline constexpr std::size_t kFlagsOffset = 14;
inline constexpr std::size_t kBandCodeOffset = 15;
inline constexpr std::size_t kCallOffset = 16;
inline constexpr std::size_t kCallSize = 14;  // 13 characters and a zero byte
inline constexpr std::size_t kShortTextOffset = 30;
inline constexpr std::size_t kShortTextSize = 5;  // 4 characters and a zero byte
inline constexpr std::size_t kTrailerOffset = 35;

inline constexpr std::uint8_t kFirstFlagBit = 0x01;
inline constexpr std::uint8_t kSecondFlagBit = 0x02;

struct LogHeader {
    // Text stored from offset 0; at most kHeaderNameMax characters are kept.
    std::string_view log_name;
    // 'C' marks a CW log; every other value means SSB.
    char mode_letter = 0;
};

// Writes the 398 header bytes: the name and its zero byte from offset 0, the
// mode letter at offset 167 and zero in every other byte.
void encode_header(const LogHeader& header, char* dst);
// Reads the mode letter and the name (up to its zero byte, at most
// kHeaderNameMax + 1 bytes). The view points into src.
LogHeader decode_header(const char* src);

struct QsoRecord {
    std::int16_t number = 0;
    std::int32_t first_long = 0;
    std::int32_t second_long = 0;
    std::int32_t qso_time = 0;  // seconds since 1970-01-01 00:00:00 UTC
    std::uint8_t flags = 0;
    std::int8_t band_code = 0;  // see bands.h
    std::array<char, kCallSize> call{};
    std::array<char, kShortTextSize> short_text{};
    std::int16_t trailer = 0;

    bool first_flag() const { return (flags & kFirstFlagBit) != 0; }
    bool second_flag() const { return (flags & kSecondFlagBit) != 0; }
    // The texts up to their zero byte, or the whole field when it has none.
    std::string_view call_text() const { return field_text(call.data(), call.size()); }
    std::string_view short_text_text() const {
        return field_text(short_text.data(), short_text.size());
    }

    static std::string_view field_text(const char* field, std::size_t size);
};

void encode_record(const QsoRecord& record, char* dst);
QsoRecord decode_record(const char* src);
// The same into a record of the caller's, field by field: a loop over a log
// then never copies a whole record that was just written.
void decode_record(const char* src, QsoRecord& record);

// Single fields of a record's bytes, for a reader that needs only a few of
// them: its band code, its time, and where its call's kCallSize bytes lie.
inline std::int8_t record_band_code(const char* src) {
    return static_cast<std::int8_t>(src[kBandCodeOffset]);
}
inline std::int32_t record_qso_time(const char* src) {
    return decode_i32(src + kQsoTimeOffset);
}
inline const char* record_call(const char* src) {
    return src + kCallOffset;
}

}  // namespace logfile
