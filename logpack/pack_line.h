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

// The parts of pack_line that its speed layer shares.
//
// The clock date of a dated first column: the month, the day and the year
// are the numbers at places 0, 3 and 6 of the date, each in a field of the
// clock's own width.
logfile::ClockDate listing_date(std::string_view date);
// The clock time of the time column: the hour is its number divided by
// 100, the minute the number from its third character on, modulo 60, and
// the second 30.
logfile::ClockTime listing_time(std::string_view time);
// The time value of what the clock reads right after it is set to date and
// then to time, so a date or time the clock refuses gives the one it still
// holds.
logfile::TimeValue clock_value(const logfile::ClockDate& date, const logfile::ClockTime& time,
                               Clock& clock, const logfile::CalendarSettings& calendar);

}  // namespace logpack
