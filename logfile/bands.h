// The bands of a log, by the band code of a record: what the listing, the
// label file and ADIF write for each, and the frequencies ADIF allows on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace logfile {

// Band codes 0 to 6: "ALL", 160, 80, 40, 20, 15 and 10 metres.
inline constexpr int kBandCount = 6;

// The lowest and highest frequency of a band, in hertz: the edges of the
// ADIF band enumeration, both inside the band.
struct BandEdges {
    std::int64_t low, high;
};

struct Band {
    // The listing's band column (right-aligned) and a label's contact line
    // (left-aligned) both give the text kBandTextWidth columns.
    std::string_view listing;
    std::string_view label;
    // ADIF's BAND and its edges; a code of no single band has neither.
    std::string_view adif;
    BandEdges edges;
};

inline constexpr std::size_t kBandTextWidth = 3;

// The text of a band code outside the table, in the listing and on a label.
// A label has no contact on "ALL": code 0 shows this text there too.
inline constexpr std::string_view kUnknownBandName = "???";

// By band code.
inline constexpr Band kBands[kBandCount + 1] = {
    {"ALL", kUnknownBandName, "", {0, 0}},       // every band: no single one
    {"160", "160", "160m", {1800000, 2000000}},  //
    {"80", "80", "80m", {3500000, 4000000}},     //
    {"40", "40", "40m", {7000000, 7300000}},     //
    {"20", "20", "20m", {14000000, 14350000}},   //
    {"15", "15", "15m", {21000000, 21450000}},   //
    {"10", "10", "10m", {28000000, 29700000}},   //
};

constexpr bool is_band_code(int band_code) {
    return band_code >= 0 && band_code <= kBandCount;
}

// The listing's band text of a band code; "???" for a code outside 0 to 6.
constexpr std::string_view band_name(int band_code) {
    return is_band_code(band_code) ? kBands[band_code].listing : kUnknownBandName;
}

// A label's band text of a band code; "???" for a code outside 1 to 6.
constexpr std::string_view label_band_name(int band_code) {
    return is_band_code(band_code) ? kBands[band_code].label : kUnknownBandName;
}

// The band index 0 (160 m) to 5 (10 m) of a band code 1 to 6, or -1 for any
// other code.
constexpr int band_index(int band_code) {
    return band_code >= 1 && band_code <= kBandCount ? band_code - 1 : -1;
}

// ADIF's BAND ("160m" to "10m") and edges of a band code 1 to 6.
constexpr std::string_view adif_band_name(int band_code) {
    return kBands[band_code].adif;
}
constexpr BandEdges adif_band_edges(int band_code) {
    return kBands[band_code].edges;
}

// The band code of a band text exactly as the listing writes it ("ALL"
// gives 0), -1 for any other text.
constexpr int band_code_of_name(std::string_view text) {
    for (int code = 0; code <= kBandCount; ++code)
        if (text == kBands[code].listing) return code;
    return -1;
}

}  // namespace logfile
