/*
 * Matches category texts against fixed tables and writes the header tags and QSO lines of a
 * Cabrillo file. Both kinds of line end in a plain line feed when handed to the DosTextWriter.
 */
#include "logfile/cabrillo.h"

#include <cstring>
#include <string>

namespace logfile {

namespace {

constexpr std::string_view kOperators[] = {"SINGLE-OP", "MULTI-OP", "CHECKLOG"};
constexpr std::string_view kBands[] = {
    "ALL", "160M", "80M", "40M",  "20M",  "15M",  "10M",   "6M",         "4M",
    "2M",  "222",  "432", "902",  "1.2G", "2.3G", "3.4G",  "5.7G",       "10G",
    "24G", "47G",  "75G", "122G", "134G", "241G", "LIGHT", "VHF-3-BAND", "VHF-FM-ONLY"};
constexpr std::string_view kModes[] = {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"};
constexpr std::string_view kPowers[] = {"HIGH", "LOW", "QRP"};
constexpr std::string_view kStations[] = {
    "DISTRIBUTED",     "FIXED",      "MOBILE", "PORTABLE", "ROVER",   "ROVER-LIMITED",
    "ROVER-UNLIMITED", "EXPEDITION", "HQ",     "SCHOOL",   "EXPLORER"};
constexpr std::string_view kTransmitters[] = {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"};
constexpr std::string_view kAssisted[] = {"ASSISTED", "NON-ASSISTED"};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const CabrilloCategory kCabrilloCategories[7] = {
    {"CATEGORY-OPERATOR", kOperators}, {"CATEGORY-BAND", kBands},
    {"CATEGORY-MODE", kModes},         {"CATEGORY-POWER", kPowers},
    {"CATEGORY-STATION", kStations},   {"CATEGORY-TRANSMITTER", kTransmitters},
    {"CATEGORY-ASSISTED", kAssisted},
};

// Only the caller's text is folded to upper case, so the table entries must be in upper case
// themselves. The view returned points into the static tables and outlives the text; "qrp" gives
// "QRP".
std::string_view cabrillo_category_value(const CabrilloCategory& category, std::string_view text) {
    for (std::string_view value : category.values) {
        // Equal sizes also keep text[i] in range below.
        if (value.size() != text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < value.size(); ++i)
            same = same && upper(text[i]) == value[i];
        if (same) return value;
    }
    return {};
}

void CabrilloWriter::tag(std::string_view tag, std::string_view value) {
    std::string line;
    line.reserve(tag.size() + value.size() + 3);
    line.append(tag).append(": ").append(value).push_back('\n');
    text_.write(line);
}

// Needs at least as many fields as the layout has, 10 or 11. Widths are not checked: a field that
// is too long would spill into the next column.
void CabrilloWriter::qso(CabrilloLayout layout, std::span<const std::string_view> fields) {
    // The line in blanks first, then each field at its column.
    char* const line = text_.begin_line(kMaxCabrilloQsoLine + 1);
    std::memset(line, ' ', kMaxCabrilloQsoLine);
    std::memcpy(line, "QSO:", 4);
    std::size_t n = 5;
    const std::size_t count = cabrillo_field_count(layout);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(line + n, fields[i].data(), fields[i].size());
        // Advances by the full column width, not the field's size, so short or empty fields keep
        // their blanks.
        n += kCabrilloWidths[i] + 1;
    }
    // The last field's separator position takes the line feed: in the universal layout n ends at
    // 80, giving 79 characters and the feed at index 79; cqww ends at 82.
    line[n - 1] = '\n';
    text_.end_single_line(line, n);
}

}  // namespace logfile
