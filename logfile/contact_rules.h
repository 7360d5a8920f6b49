// The rules of a contact, for the programs that write a log in a format
// of the field (ADIF, Cabrillo): which records are
// contacts, why the others are not, and what a mapped field of a contact
// is (--map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logfile/record.h"

namespace logfile {

// Why a record is not written.
enum class Reject {
    none,
    band_all,         // band code 0
    band_unknown,     // a band code outside 0 to 6, or a band text of none of the six
    no_time,          // time 0
    early_date,       // before 1930, where ADIF dates begin
    no_date_time,     // a listing line without a valid date and HHMM time
    missing_columns,  // a listing line that stops before the placeholder
    long_line,        // a listing line longer than the tokenizer reads
    empty_call,       // no character before the zero byte
    odd_call,         // a byte outside printable ASCII
    refused_call,     // --strict: not letters, digits and inner '/' with a letter and a digit
};

// The reason as NAME.rej writes it.
std::string_view reject_reason(Reject reject);

// The checks of the band code and of the call (the text of the record's
// call field). A strict check also refuses calls that the confirmation
// services refuse: anything but letters, digits and '/', no letter or no
// digit, a '/' at either end.
Reject check_band(std::int8_t band_code);
Reject check_call(std::string_view call, bool strict);

// QSO_DATE and TIME_ON of a dated listing line: the date column MM/DD/YY
// (years since 1900, two or three digits, so 01/15/100 is 2000-01-15) and the
// time column HHMM, both exactly as the listing writes them. False for a
// date or time that is not a real one, or a date before 1930.
bool listing_date_time(std::string_view date, std::string_view time, char* qso_date, char* time_on);

// What a mapped field is taken from, and the ADIF field it becomes. Targets
// are written in this order.
enum class Source { number, text, long1, long2, flag1, flag2 };
enum class Target { freq, stx, srx, stx_string, srx_string, cqz, ituz };
inline constexpr int kTargetCount = 7;

std::string_view target_name(Target target);

struct Mapping {
    Source source = Source::number;
    Target target = Target::stx;
    // FREQ: hertz per unit of the value (1, 10, 100 or 1000); 0 otherwise.
    std::int64_t hertz_per_unit = 0;
};

// Room for the data of a mapped field.
inline constexpr std::size_t kMaxMappedValue = 24;

// Writes the data of the mapped field of record (band code 1 to 6) to out
// and returns its length, or 0 when its value is out of the target's range:
// SRX and STX take integers from 0 on, CQZ 1 to 40, ITUZ 1 to 90, the two
// strings any text (blanks at its end cut) or a number, and FREQ a
// frequency inside the band's ADIF edges, written in MHz. A short text gives a
// number when it is digits alone.
std::size_t mapped_value(const Mapping& mapping, const logfile::QsoRecord& record, char* out);

// The frequency in hertz of a FREQ mapping for a record (band code 1 to 6),
// or -1 when the value lies outside the band's edges.
std::int64_t mapped_hertz(const Mapping& mapping, const logfile::QsoRecord& record);

// The fields a mapping or an exchange is taken from, by their names on the
// command line (number, text, long1, long2, flag1, flag2, in any case).
bool source_of_name(std::string_view name, Source& source);

// The value of a record's field as a number: the number, a long, a flag as
// 0 or 1, the short text's digits; -1 for a short text that is not a
// number.
std::int64_t source_number(Source source, const logfile::QsoRecord& r);

// The value of --map, FIELD=TARGET[:UNIT] (names in any case): false, with
// the message of the usage error in error, for one that is not.
bool parse_mapping(std::string_view text, Mapping& mapping, std::string& error);

}  // namespace logfile
