// Sheets of self-adhesive labels for office printers: the paper, and where
// each label sits on it.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qslsheet {

// All lengths are millimetres, measured from the paper's top left corner.
inline constexpr double kPointsPerMm = 72.0 / 25.4;
// The least margin between a label's edge and its text.
inline constexpr double kLabelMarginMm = 2.0;

struct Paper {
    std::string name;  // "A4", "US-Letter", ... or "Other"
    double width = 0;
    double height = 0;
};

Paper a4_paper();
Paper letter_paper();

struct Rect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// One block of labels on a sheet, all of the sheet's label size.
struct Grid {
    int columns = 0;
    int rows = 0;
    double left = 0;    // paper's left edge to the first column's left edge
    double top = 0;     // paper's top edge to the first row's top edge
    double hpitch = 0;  // one column's left edge to the next one's
    double vpitch = 0;  // one row's top edge to the next one's

    int labels() const { return columns * rows; }
};

struct Sheet {
    std::string name;  // as the user names it: "avery5160", "Herma 4283", or the whole "custom:..."
    std::string description;
    Paper paper;
    double label_width = 0;
    double label_height = 0;
    double corner_radius = 0;        // of a label's rounded corners
    double margin = kLabelMarginMm;  // a label's edge to its text, at least
    std::vector<Grid> grids;         // filled one after the other

    int labels() const;
};

// The label at place (0 to labels() - 1): the grids one after the other,
// and in each, left to right, then top to bottom.
Rect label_rect(const Sheet& sheet, int place);

// The sheets known by name; the first is the default.
const std::vector<Sheet>& preset_sheets();

// The sheet a --sheet argument names: a preset's name, or
// custom:PAPER,COLUMNS,ROWS,WIDTH,HEIGHT,LEFT,TOP,HPITCH,VPITCH in mm.
// False, with the reason, for anything else, and for a custom sheet whose
// labels overlap, run off the paper or are too small for six lines.
bool parse_sheet(std::string_view text, Sheet& sheet, std::string& reason);

// Empty when every label lies on the paper, no two overlap, and a label
// holds six lines of the smallest text inside its margins; else the reason.
// The rule of a sheet given by its numbers on the command line.
std::string check_sheet(const Sheet& sheet);

// Empty when a label holds six lines of the smallest text inside its
// margins and every label's text area lies on the paper; else the reason.
// The rule of a sheet from a template: a maker's sheet whose labels touch
// each other or run past the paper's edge by a rounding is a sheet all the
// same.
std::string check_template_sheet(const Sheet& sheet);

// A length for a message or a list: rounded to decimals places, without
// the zeros at its end ("63.5", "66.68", "210").
std::string format_mm(double mm, int decimals);

// The whole of text as a number (T an int or a double; a double also
// finite), as every number of the command line is read. False for any
// other text.
template <typename T>
bool parse_number(std::string_view text, T& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    return true;
}

}  // namespace qslsheet
