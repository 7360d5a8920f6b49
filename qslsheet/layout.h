// Where the six lines of a label go inside it: one text size for the whole
// file, the largest up to 10 pt at which the widest line and the six lines
// fit inside the label's margins (2 mm, or the sheet's own where it is
// larger), and the block of lines centred on the label.
#pragma once

#include <cstddef>
#include <optional>

#include "logfile/label_file.h"
#include "qslsheet/sheets.h"

namespace qslsheet {

inline constexpr double kMaxTextSize = 10.0;  // pt
inline constexpr double kMinTextSize = 6.0;   // pt
inline constexpr int kLinesPerLabel = static_cast<int>(logfile::kLabelLines);
// Courier's advance is 600/1000 of the text size for every character; a
// line takes 1.2 times the text size, which holds Courier's whole glyph box
// (from 250/1000 below the baseline to 805/1000 above it).
inline constexpr double kCharAdvance = 0.6;
inline constexpr double kLineHeight = 1.2;
inline constexpr double kBaselineInLine = 0.9;  // from the line's top, in text sizes
// Text is placed, and lines are spaced, in whole steps of 1/8 pt (0.044 mm):
// the moves from line to line and label to label are then exact binary
// fractions, short in the file and free of drift. The spacing rounded down
// still holds the glyph box (1.055 of the size) from 2.5 pt on.
inline constexpr double kPositionStep = 0.125;

struct TextPlacement {
    double size = 0;            // pt
    double leading = 0;         // pt, baseline to baseline: 1.2 x size, rounded down to a step
    double left = 0;            // mm, the label's left edge to the lines' left edge
    double first_baseline = 0;  // mm, the label's top edge to the first line's baseline
};

// The text size and place for a file whose widest line has widest_chars
// characters, on the labels of sheet; none when that line does not fit at
// 6 pt.
std::optional<TextPlacement> place_text(const Sheet& sheet, std::size_t widest_chars);

// The widest line, in characters, that fits on the labels of sheet at 6 pt.
std::size_t widest_fitting_line(const Sheet& sheet);

// True when six lines of 6 pt fit inside the margins of the sheet's labels.
bool fits_six_lines(const Sheet& sheet);

}  // namespace qslsheet
