// One data line of a listing to one record.
#pragma once

#include <cstdint>
#include <string_view>

#include "logfile/calendar.h"
#include "logfile/record.h"
#include "logpack/clock.h"

namespace logpack {

// The band code of a band text, chosen by its first two characters: "160",
// "80", "40", "20", "15" and "10" give 1 to 6; other texts fall to the code
// their first characters select, and anything unknown ("ALL") gives 2.
std::int8_t band_code_from_text(std::string_view text);

// Fills record from a data line (one that begins with a digit) of at most
// kMaxTokenLine characters, its line feed included when it has one. The columns are, in order: the
// date and the time (or a time value alone), the running number, band, call, number, short text and
// the placeholder, all required, then the two longs and the two flags, each 0 when missing.
//
// A dated line (a first column with '/' as its third character) sets the
// clock's date and then its time, second 30, and takes the time value of
// what the clock reads back, so a date or time the clock refuses gives the
// one it still holds. The clock is set even when the line is then dropped.
//
// False, with record undefined, when a required column is missing.
bool pack_line(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
               logfile::QsoRecord& record);

}  // namespace logpack
