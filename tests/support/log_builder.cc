/*
 * Builds binary logs in memory for tests, first single records from loose values, then a header
 * and any number of records in one string. The byte layout comes from the library's encoder.
 */
#include "log_builder.h"

#include <algorithm>
#include <cstring>

namespace test_support {

logfile::QsoRecord make_record(std::string_view call, std::int8_t band_code, std::int32_t qso_time,
                               std::int16_t number, std::string_view short_text,
                               std::int32_t first_long, std::int32_t second_long,
                               std::uint8_t flags) {
    logfile::QsoRecord r;
    r.number = number;
    r.first_long = first_long;
    r.second_long = second_long;
    r.qso_time = qso_time;
    r.flags = flags;
    r.band_code = band_code;
    // Text longer than its field is cut to the field's size; shorter text overwrites only its own
    // length.
    std::memcpy(r.call.data(), call.data(), std::min(call.size(), r.call.size()));
    std::memcpy(r.short_text.data(), short_text.data(),
                std::min(short_text.size(), r.short_text.size()));
    r.trailer = -1;
    return r;
}

std::string log_bytes(const std::vector<logfile::QsoRecord>& records, char mode_letter,
                      std::string_view name) {
    // Sized in full before encoding, because the encoders write through raw pointers into it.
    std::string bytes(logfile::kHeaderSize + records.size() * logfile::kRecordSize, '\0');
    logfile::encode_header({name, mode_letter}, bytes.data());
    char* p = bytes.data() + logfile::kHeaderSize;
    for (const auto& r : records) {
        logfile::encode_record(r, p);
        p += logfile::kRecordSize;
    }
    return bytes;
}

}  // namespace test_support
