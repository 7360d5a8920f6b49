/*
 * Holds the parts of ADIF writing that are not inline in the header: long lengths, integer fields,
 * dates, times and the file header. format_adif_header passes its write position from one
 * short-lived AdifCursor to the next. Nothing here checks for room or adds a terminating null.
 */
#include "logfile/adif.h"

#include <charconv>
#include <utility>

namespace logfile {

void AdifCursor::long_length(std::size_t n) {
    // A 64-bit value takes at most 20 characters, so to_chars cannot run out of room.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    const auto size = static_cast<std::size_t>(r.ptr - digits);
    std::memcpy(p_, digits, size);
    p_ += size;
}

void AdifCursor::field(std::string_view name, std::int64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    field(name, std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

namespace {

// Needs v from 0 to 99; 7 gives "07".
void two(char* out, int v) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void format_adif_date(const UtcTime& tm, char* out) {
    // The year counts from 1900: 124 becomes 2024, written as "20" and "24".
    const int year = tm.year + 1900;
    two(out, year / 100);
    two(out + 2, year % 100);
    two(out + 4, tm.mon + 1);
    two(out + 6, tm.mday);
}

void format_adif_time(const UtcTime& tm, char* out) {
    two(out, tm.hour);
    two(out + 2, tm.min);
    two(out + 4, tm.sec);
}

std::size_t format_adif_header(const AdifHeader& header, char* out) {
    char* p = out;
    std::memcpy(p, header.text.data(), header.text.size());
    p += header.text.size();
    *p++ = '\n';
    const UtcTime tm = utc_breakdown(header.created);
    // Eight for the date, a blank and six for the time, with no null.
    char stamp[15];
    format_adif_date(tm, stamp);
    stamp[8] = ' ';
    format_adif_time(tm, stamp + 9);
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"ADIF_VER", header.adif_version},
        {"PROGRAMID", header.program_id},
        {"PROGRAMVERSION", header.program_version},
        {"CREATED_TIMESTAMP", {stamp, sizeof stamp}},
    };
    for (const auto& [name, data] : fields) {
        AdifCursor c(p);
        c.field(name, data);
        p = c.pos();
        // field() leaves the position just past its trailing blank, so this overwrites that blank.
        p[-1] = '\n';  // one field a line
    }
    AdifCursor c(p);
    c.end("EOH");
    return static_cast<std::size_t>(c.pos() - out);
}

}  // namespace logfile
