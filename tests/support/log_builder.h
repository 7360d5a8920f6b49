// Building binary logs for tests with the library's own encoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/record.h"

namespace test_support {

// A record with the given call, band code and time; the other fields as
// given or zero, trailer -1 as a packed log holds it.
logfile::QsoRecord make_record(std::string_view call, std::int8_t band_code, std::int32_t qso_time,
                               std::int16_t number = 0, std::string_view short_text = "",
                               std::int32_t first_long = 0, std::int32_t second_long = 0,
                               std::uint8_t flags = 0);

// The bytes of a whole log file: header (name and mode letter) and records.
std::string log_bytes(const std::vector<logfile::QsoRecord>& records, char mode_letter = 0,
                      std::string_view name = "");

}  // namespace test_support
