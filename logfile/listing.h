// The text listing of a binary log: one line per record.
//
// A line is what the C format
//   "%s %s %4d %3s %-14s %-3d %-4s %-6s %9ld %9ld %d %d\n"
// gives for the date text, the time text, the running number, the band
// text, the call, the number, the short text, the placeholder "______",
// the two longs and the two flags. Widths are minimum widths: a wider value
// is written whole and moves the rest of the line to the right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/record.h"
#include "logfile/utc.h"

namespace logfile {

inline constexpr std::string_view kListingPlaceholder = "______";

// Room for the longest line that format_listing_line can produce, its line
// feed included, and for the scratch bytes that the formatter writes past
// the end of a line while it works.
inline constexpr std::size_t kMaxListingLine = 160;

// The date text MM/DD/YY ("%2.2d/%2.2d/%2.2d" of month, day and years since
// 1900, so 2000 gives 01/15/100) and the time text HHMM, which is four
// blanks for a time value of exactly 0.
struct ListingTime {
    char date[16];
    std::size_t date_size;
    char time[4];

    std::string_view date_text() const { return {date, date_size}; }
    std::string_view time_text() const { return {time, sizeof time}; }
};

ListingTime format_listing_time(TimeValue t);

// Formats listing lines one after another. It remembers the date text of
// the last day it formatted, since the records of a log come in time order.
class ListingFormatter {
  public:
    // Writes the line of a record, with its line feed, to out (at least
    // kMaxListingLine bytes, all of which it may use) and returns its length.
    std::size_t format(const QsoRecord& record, std::int64_t running_number, char* out);

  private:
    std::int64_t day_ = INT64_MIN;  // the day whose date text date_ holds
    char date_[16] = {};
    std::size_t date_size_ = 0;
};

// The same for a single line.
std::size_t format_listing_line(const QsoRecord& record, std::int64_t running_number, char* out);

}  // namespace logfile
