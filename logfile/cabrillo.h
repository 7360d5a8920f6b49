// Cabrillo 3.0, the file a contest log is entered in: a header of tags,
// one "TAG: value" a line, then one QSO line a contact in fixed columns,
// then END-OF-LOG. Lines end in CR LF.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "logfile/dos_text.h"

namespace logfile {

// The columns of a QSO line after "QSO: ", in order: frequency (kHz), mode,
// date YYYY-MM-DD, time HHMM, the call sent from, the report and exchange
// sent, the call worked, the report and exchange received, and in the cqww
// layout the transmitter (0 or 1). Each field is left-aligned and padded
// with blanks to its width; one blank comes between two fields.
enum class CabrilloLayout { universal, cqww };
enum CabrilloField {
    kFreq,
    kMode,
    kDate,
    kTime,
    kSentCall,
    kSentReport,
    kSentExchange,
    kCall,
    kReceivedReport,
    kReceivedExchange,
    kTransmitter,
    kCabrilloFieldCount
};
inline constexpr std::size_t kCabrilloWidths[kCabrilloFieldCount] = {5, 2,  10, 4, 13, 3,
                                                                     6, 13, 3,  6, 1};

// A QSO line's date, YYYY-MM-DD (10 characters at out), of a date of
// eight digits YYYYMMDD (as an ADIF date is written).
inline void put_cabrillo_date(const char* yyyymmdd, char* out) {
    std::memcpy(out, yyyymmdd, 4);
    out[4] = '-';
    std::memcpy(out + 5, yyyymmdd + 4, 2);
    out[7] = '-';
    std::memcpy(out + 8, yyyymmdd + 6, 2);
}

constexpr std::size_t cabrillo_field_count(CabrilloLayout layout) {
    return layout == CabrilloLayout::cqww ? kCabrilloFieldCount : kCabrilloFieldCount - 1;
}

// The longest QSO line, its CR LF left out.
inline constexpr std::size_t kMaxCabrilloQsoLine = 100;

// The values Cabrillo 3.0 allows in a CATEGORY tag, as it spells them.
struct CabrilloCategory {
    std::string_view tag;  // CATEGORY-OPERATOR, ...
    std::span<const std::string_view> values;
};
// In the order of the header: operator, band, mode, power, station,
// transmitter, assisted.
extern const CabrilloCategory kCabrilloCategories[7];

// The value of a category as Cabrillo spells it, for a text in any case;
// empty for a value the category does not allow.
std::string_view cabrillo_category_value(const CabrilloCategory& category, std::string_view text);

// Writes the file through a DOS text writer.
class CabrilloWriter {
  public:
    explicit CabrilloWriter(OutputFile& out) : text_(out) {}

    // A header line "TAG: value" (a value without line feeds).
    void tag(std::string_view tag, std::string_view value);
    // A QSO line of the layout; every field fits its width.
    void qso(CabrilloLayout layout, std::span<const std::string_view> fields);
    void end() { text_.write("END-OF-LOG:\n"); }

  private:
    DosTextWriter text_;
};

}  // namespace logfile
