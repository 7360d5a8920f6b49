// The speed layer's first step: a line of the very form logdump writes.
//
// Such a line has its columns at fixed places: the date, the time, the
// left-aligned call, number and short text, the placeholder and the flags
// start at fixed columns, and the right-aligned running number, band and
// longs end at fixed ones. Only a running number wider than its four
// columns, or a date of nine characters (a year from 2000 on), moves the
// columns after it, and then all of them alike.
//
// LinePacker checks a line against that template at once: the blanks and
// the digits of the whole line as two bit masks, from a few vector
// compares, against the places the template fixes and the one token it
// allows in each column. A line that passes has its fields where the
// template says, so each number is read as a fixed-width group of digits
// (blanks before a right-aligned one read as zeros), and the line's time
// value is the cached one of its date and hour plus its minute. Every
// other line goes to pack_line_fast, which gives what pack_line gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "logfile/calendar.h"
#include "logfile/record.h"
#include "logpack/clock.h"

namespace logpack {

class LinePacker {
  public:
    explicit LinePacker(const logfile::CalendarSettings& calendar) : calendar_(calendar) {}

    // The same as pack_line(line, clock, calendar, record), result, record
    // and clock alike.
    bool pack(std::string_view line, Clock& clock, logfile::QsoRecord& record);

    // Whether pack takes the line by the template (not by pack_line_fast).
    static bool of_template(std::string_view line);

  private:
    // The date and hour of the last line that matched the template: its
    // date text's first eight characters and the characters after them up
    // to its hour's end, what they give, and the time value of the hour's
    // start when the clock accepts both.
    struct Hour {
        std::uint64_t date_text = 0;  // no line has 0 here: the cache starts empty
        std::uint32_t after_date = 0;
        logfile::ClockDate date;
        std::uint8_t hour = 0;
        bool accepted = false;
        std::uint32_t start = 0;
    };

    bool pack_template(std::string_view line, Clock& clock, logfile::QsoRecord& record);
    void read_hour(const char* line, std::size_t time_at, std::uint64_t date_text,
                   std::uint32_t after_date);

    logfile::CalendarSettings calendar_;
    Hour hour_;
};

}  // namespace logpack
