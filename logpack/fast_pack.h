// The speed layer of packing a line.
//
// pack_line reads a line the plain way: its columns into views, each view
// into its field a character at a time. A listing that logdump wrote has
// the same form on every line, and pack_line_fast reads such a line
// straight from the blank mask of the whole line, the date, the time and
// each number of up to eight digits as one machine word and each text with
// a copy of its field's size. Any other line, and any column of another
// form, it hands to the plain way, so the two always agree (the tests and
// the fuzz target hold them side by side).
#pragma once

#include <string_view>

#include "logfile/calendar.h"
#include "logfile/record.h"
#include "logpack/clock.h"

namespace logpack {

// The same as pack_line, result, record and clock alike.
bool pack_line_fast(std::string_view line, Clock& clock, const logfile::CalendarSettings& calendar,
                    logfile::QsoRecord& record);

}  // namespace logpack
