// The band table: what the listing, a label and ADIF write for each band
// code, and the listing's band text read back.
#include "logfile/bands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

TEST(Bands, TextsIndexesAndEdges) {
    const struct {
        int code;
        std::string_view listing, label;
        int index;
        std::string_view adif;  // empty: no ADIF band
        std::int64_t low, high;
    } cases[] = {
        {0, "ALL", "???", -1, "", 0, 0},
        {1, "160", "160", 0, "160m", 1800000, 2000000},
        {2, "80", "80", 1, "80m", 3500000, 4000000},
        {3, "40", "40", 2, "40m", 7000000, 7300000},
        {4, "20", "20", 3, "20m", 14000000, 14350000},
        {5, "15", "15", 4, "15m", 21000000, 21450000},
        {6, "10", "10", 5, "10m", 28000000, 29700000},
        {7, "???", "???", -1, "", 0, 0},
        {-1, "???", "???", -1, "", 0, 0},
        {127, "???", "???", -1, "", 0, 0},
        {-128, "???", "???", -1, "", 0, 0},
    };
    for (const auto& c : cases) {
        // The codes as a record holds them.
        const auto code = static_cast<std::int8_t>(c.code);
        EXPECT_EQ(logfile::band_name(code), c.listing) << c.code;
        EXPECT_EQ(logfile::label_band_name(code), c.label) << c.code;
        EXPECT_EQ(logfile::band_index(code), c.index) << c.code;
        EXPECT_LE(logfile::band_name(code).size(), logfile::kBandTextWidth) << c.code;
        if (c.adif.empty()) continue;
        EXPECT_EQ(logfile::adif_band_name(code), c.adif) << c.code;
        EXPECT_EQ(logfile::adif_band_edges(code).low, c.low) << c.code;
        EXPECT_EQ(logfile::adif_band_edges(code).high, c.high) << c.code;
    }
}

TEST(Bands, ListingTextsReadBack) {
    for (int code = 0; code <= logfile::kBandCount; ++code)
        EXPECT_EQ(logfile::band_code_of_name(logfile::band_name(code)), code);
    // Only the texts exactly as the listing writes them.
    for (std::string_view text : {"???", "", "16", "1600", " 80", "80 ", "all", "160m"})
        EXPECT_EQ(logfile::band_code_of_name(text), -1) << text;
}

}  // namespace
