/*
 * Converts the log's header and contact records between structs in memory and their packed bytes,
 * field by field at the offsets in record.h. No function checks a buffer's length: the caller must
 * provide kHeaderSize or kRecordSize bytes. The decode_record that returns a record fills it
 * through the in-place one, which shares the single-field readers for time, band code and call.
 */
#include "logfile/record.h"

#include <cstring>

#include "logfile/coding.h"

namespace logfile {

void encode_header(const LogHeader& header, char* dst) {
    std::memset(dst, 0, kHeaderSize);
    // A longer name is cut to 35 characters, so the byte after it keeps its zero from the memset.
    const std::size_t n =
        header.log_name.size() < kHeaderNameMax ? header.log_name.size() : kHeaderNameMax;
    std::memcpy(dst + kHeaderNameOffset, header.log_name.data(), n);
    dst[kHeaderModeOffset] = header.mode_letter;
}

LogHeader decode_header(const char* src) {
    LogHeader header;
    // The extra byte takes in the terminator; if none of the 36 bytes is zero, the name comes back
    // with 36 characters.
    header.log_name = QsoRecord::field_text(src + kHeaderNameOffset, kHeaderNameMax + 1);
    header.mode_letter = src[kHeaderModeOffset];
    return header;
}

std::string_view QsoRecord::field_text(const char* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    return {field, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size};
}

void encode_record(const QsoRecord& r, char* dst) {
    encode_i16(dst + kNumberOffset, r.number);
    encode_i32(dst + kFirstLongOffset, r.first_long);
    encode_i32(dst + kSecondLongOffset, r.second_long);
    encode_i32(dst + kQsoTimeOffset, r.qso_time);
    dst[kFlagsOffset] = static_cast<char>(r.flags);
    dst[kBandCodeOffset] = static_cast<char>(r.band_code);
    // The whole field is copied, with whatever bytes follow the text's zero.
    std::memcpy(dst + kCallOffset, r.call.data(), kCallSize);
    std::memcpy(dst + kShortTextOffset, r.short_text.data(), kShortTextSize);
    encode_i16(dst + kTrailerOffset, r.trailer);
}

QsoRecord decode_record(const char* src) {
    QsoRecord r;
    decode_record(src, r);
    return r;
}

void decode_record(const char* src, QsoRecord& r) {
    r.number = decode_i16(src + kNumberOffset);
    r.first_long = decode_i32(src + kFirstLongOffset);
    r.second_long = decode_i32(src + kSecondLongOffset);
    r.qso_time = record_qso_time(src);
    r.flags = static_cast<std::uint8_t>(src[kFlagsOffset]);
    r.band_code = record_band_code(src);
    std::memcpy(r.call.data(), record_call(src), kCallSize);
    std::memcpy(r.short_text.data(), src + kShortTextOffset, kShortTextSize);
    r.trailer = decode_i16(src + kTrailerOffset);
}

}  // namespace logfile
