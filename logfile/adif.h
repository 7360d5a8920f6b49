// ADIF text (the .adi form of the Amateur Data Interchange Format), as the
// logging programs and confirmation services of today read it.
//
// A file is a header and then records. The header begins with a line of
// free text (which must not begin with '<') and ends with <EOH>; a record
// ends with <EOR>. Each field is a data specifier <NAME:LENGTH> followed by
// exactly LENGTH bytes of data; what stands between fields is ignored by a
// reader, so the writer puts a blank there, and one record per line.
//
// Only ASCII from ' ' to '~' may stand in the data; the writer does not
// check that, its callers choose what they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logfile/utc.h"

namespace logfile {

// The room that a field takes beyond its name and data: '<', ':', up to
// ten digits of length, '>' and the blank after it.
inline constexpr std::size_t kAdifFieldOverhead = 14;

// Appends fields to a buffer that the caller has sized for them (the name,
// the data and kAdifFieldOverhead for each).
class AdifCursor {
  public:
    explicit AdifCursor(char* p) : p_(p) {}

    char* pos() const { return p_; }

    // "<NAME:LENGTH>DATA ".
    void field(std::string_view name, std::string_view data) {
        *p_++ = '<';
        std::memcpy(p_, name.data(), name.size());
        p_ += name.size();
        *p_++ = ':';
        length(data.size());
        *p_++ = '>';
        std::memcpy(p_, data.data(), data.size());
        p_ += data.size();
        *p_++ = ' ';
    }
    // A field whose data is an integer in decimal.
    void field(std::string_view name, std::int64_t value);
    // A tag with no data: "<EOH>" or "<EOR>", then the line feed.
    void end(std::string_view tag) {
        *p_++ = '<';
        std::memcpy(p_, tag.data(), tag.size());
        p_ += tag.size();
        *p_++ = '>';
        *p_++ = '\n';
    }

  private:
    void length(std::size_t n) {
        if (n < 10) {
            *p_++ = static_cast<char>('0' + n);
        } else if (n < 100) {
            *p_++ = static_cast<char>('0' + n / 10);
            *p_++ = static_cast<char>('0' + n % 10);
        } else {
            long_length(n);
        }
    }
    void long_length(std::size_t n);

    char* p_;
};

// The ADIF Date of a UTC breakdown, YYYYMMDD (8 characters, for a year
// from 1000 to 9999).
void format_adif_date(const UtcTime& tm, char* out);
// The ADIF Time HHMMSS (6 characters).
void format_adif_time(const UtcTime& tm, char* out);

// The fields of the header after its free text, for the file's
// CREATED_TIMESTAMP (seconds since 1970, UTC).
struct AdifHeader {
    std::string_view text;  // the first line, without its line end
    std::string_view adif_version;
    std::string_view program_id;
    std::string_view program_version;
    std::int64_t created = 0;
};

// Room for a header of texts of up to 200 characters in all.
inline constexpr std::size_t kMaxAdifHeader = 400;

// Writes the header to out, one field a line, with line feeds; returns its
// length. Its texts must hold 200 characters at most in all.
std::size_t format_adif_header(const AdifHeader& header, char* out);

}  // namespace logfile
