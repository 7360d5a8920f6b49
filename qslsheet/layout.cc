#include "qslsheet/layout.h"

#include <algorithm>
#include <cmath>

namespace qslsheet {

namespace {

double inner_width_pt(const Sheet& sheet) {
    return (sheet.label_width - 2 * sheet.margin) * kPointsPerMm;
}
double inner_height_pt(const Sheet& sheet) {
    return (sheet.label_height - 2 * sheet.margin) * kPointsPerMm;
}

}  // namespace

bool fits_six_lines(const Sheet& sheet) {
    return inner_height_pt(sheet) >= kLinesPerLabel * kLineHeight * kMinTextSize &&
           inner_width_pt(sheet) > 0;
}

std::size_t widest_fitting_line(const Sheet& sheet) {
    const double chars = inner_width_pt(sheet) / (kCharAdvance * kMinTextSize);
    return chars > 0 ? static_cast<std::size_t>(std::floor(chars)) : 0;
}

std::optional<TextPlacement> place_text(const Sheet& sheet, std::size_t widest_chars) {
    if (!fits_six_lines(sheet) || widest_chars > widest_fitting_line(sheet)) return std::nullopt;
    const double inner_width = inner_width_pt(sheet);
    const double inner_height = inner_height_pt(sheet);
    double size = std::min(kMaxTextSize, inner_height / (kLinesPerLabel * kLineHeight));
    if (widest_chars > 0)
        size = std::min(size, inner_width / (kCharAdvance * static_cast<double>(widest_chars)));
    // Whole hundredths of a point, rounded down, so that the size written
    // into the file is the size measured here (and never below the least,
    // which the checks above allow up to the rounding of the division).
    size = std::max(kMinTextSize, std::floor(size * 100) / 100);

    TextPlacement placement;
    placement.size = size;
    // Lines are placed in whole eighths of a point (see kPositionStep).
    placement.leading = std::floor(kLineHeight * size / kPositionStep) * kPositionStep;
    const double block_width = kCharAdvance * static_cast<double>(widest_chars) * size;
    const double block_height = kLinesPerLabel * placement.leading;
    placement.left = sheet.margin + (inner_width - block_width) / 2 / kPointsPerMm;
    placement.first_baseline =
        sheet.margin + ((inner_height - block_height) / 2 + kBaselineInLine * size) / kPointsPerMm;
    return placement;
}

}  // namespace qslsheet
