// One data line of a listing to one record.
#pragma once

#include <string_view>

#include "logfile/calendar.h"
#include "logfile/record.h"
#include "logpack/clock.h"

namespace logpack {

// Fills record from a data line (one that begins with a digit) of at most
// logfile::kMaxTokenLine characters, its line feed included when it has one:
// the columns and the fields they give are those of logfile::split_listing_line
// and record_from_columns, the trailer is -1, and the time is the clock's.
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
