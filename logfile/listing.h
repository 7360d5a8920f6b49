// The text listing of a binary log: one line per record, written by the
// formatter below and read back column by column (the tokens themselves are
// in listing_tokens.h).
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

// The formatter's line buffer: room for the longest line that
// format_listing_line can produce (every column at its widest, the
// line feed included), and for the scratch bytes that the
// formatter writes past the end of a line while it works.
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
    DayText<ListingTime> dates_;
};

// True when the record's call or short text holds a line feed. They are the
// only columns that show bytes of the record as they are, so a listing line
// holds a line feed before its last only when this is true.
bool texts_hold_line_feed(const QsoRecord& record);

// The same for a single line.
std::size_t format_listing_line(const QsoRecord& record, std::int64_t running_number, char* out);

// The columns of a data line (one that begins with a digit), as views into
// the line. Columns are separated by blanks only (see split_tokens), so the
// last column of a line holds its line feed; an empty view is a column the
// line does not have. A listing line whose short text is empty, or whose
// time text is blank, has fewer columns than its format suggests, and every
// later column is then taken from one place further on.
struct ListingColumns {
    // The date text (a first column with '/' as its third character) or a
    // time value.
    std::string_view first;
    bool dated = false;
    // The column after a dated first column.
    std::string_view time;
    // Required: a line without them all is not a record.
    std::string_view running_number, band, call, number, short_text, placeholder;
    // Optional.
    std::string_view first_long, second_long, first_flag, second_flag;

    bool complete() const { return !placeholder.empty(); }
};

// Splits a line of at most kMaxTokenLine characters into its columns; the
// result's complete() tells whether the required ones are all there.
ListingColumns split_listing_line(std::string_view line);

// The band code of a band text, chosen by its first two characters: "160",
// "80", "40", "20", "15" and "10" give 1 to 6; other texts fall to the code
// their first characters select, and anything unknown ("ALL") gives 2.
std::int8_t band_code_from_text(std::string_view text);

// Whether a short text that begins with c is kept (see below).
inline bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The fields of a record that a complete line's columns give, all but the
// time and the trailer: the band code of the band text, the call's first 13
// characters, the number's low 16 bits, the short text's first 4 characters
// (two blanks when it begins with neither a letter nor a digit), the longs
// (0 when missing) and a flag for each flag column that begins with '1'.
void record_from_columns(const ListingColumns& columns, QsoRecord& record);

}  // namespace logfile
