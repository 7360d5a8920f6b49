#include "qslsheet/sheets.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "qslsheet/layout.h"

namespace qslsheet {

namespace {

constexpr double kInch = 25.4;

Sheet preset(const char* name, const char* description, Paper paper, int columns, int rows,
             double width, double height, double left, double top, double hpitch, double vpitch) {
    Sheet sheet;
    sheet.name = name;
    sheet.description = description;
    sheet.paper = std::move(paper);
    sheet.label_width = width;
    sheet.label_height = height;
    sheet.grids = {{columns, rows, left, top, hpitch, vpitch}};
    return sheet;
}

// The geometry the makers publish for their sheets (label size, count,
// margins and pitch).
std::vector<Sheet> make_presets() {
    return {
        // Avery 5160 (US Letter, 30 address labels of 2 5/8 x 1 in): top
        // margin 1/2 in, side margin 3/16 in, horizontal pitch 2 3/4 in (a
        // gap of 1/8 in), vertical pitch 1 in (no gap); from Avery's
        // template data for 5160. The template of glabels-data for the part
        // has a side margin of 0.15625 in and a pitch of 2.78125 in.
        preset("avery5160", "Address labels, the maker's figures", letter_paper(), 3, 10,
               2.625 * kInch, 1.0 * kInch, 0.1875 * kInch, 0.5 * kInch, 2.75 * kInch, 1.0 * kInch),
        // Avery Zweckform L7160 (A4, 21 labels of 63.5 x 38.1 mm): top
        // margin 15.15 mm, side margin 7.21 mm, horizontal pitch 66.04 mm
        // (a gap of 2.54 mm), vertical pitch 38.1 mm; from Avery's template
        // data for L7160. Seven rows of 38.1 mm leave 30.3 mm of the 297,
        // half above and half below. Other published presets of the sheet
        // give 15.15 mm, 7.25 mm and a gap of 2.5 mm: 0.04 mm apart, well
        // within a printer's placement.
        preset("l7160", "Address labels (Avery Zweckform L7160)", a4_paper(), 3, 7, 63.5, 38.1,
               7.21, 15.15, 66.04, 38.1),
        // Avery Zweckform L7163 (A4, 14 labels of 99.1 x 38.1 mm): top
        // margin 15.15 mm, side margin 4.65 mm, horizontal pitch 101.6 mm
        // (a gap of 2.5 mm), vertical pitch 38.1 mm; from Avery's template
        // data for L7163. The margins are those of a centred grid:
        // (297 - 7 x 38.1) / 2 and (210 - 2 x 99.1 - 2.5) / 2.
        preset("l7163", "Address labels (Avery Zweckform L7163)", a4_paper(), 2, 7, 99.1, 38.1,
               4.65, 15.15, 101.6, 38.1),
        // Avery Zweckform 3474 (A4, 24 labels of 70 x 37 mm, edge to edge):
        // three columns fill the 210 mm width with no margin; eight rows of
        // 37 mm leave 1 mm of the 297, half above and half below; as the
        // template of glabels-data for Zweckform 3474 gives it (3 x 8,
        // 70 x 37 mm, pitch 70 x 37 mm, left 0).
        preset("zweckform3474", "Labels edge to edge (Avery Zweckform 3474)", a4_paper(), 3, 8,
               70.0, 37.0, 0.0, 0.5, 70.0, 37.0),
    };
}

// Lengths are compared with this slack, so that a sheet whose last label
// ends on the paper's edge, in rounded millimetres, counts as on the paper.
constexpr double kSlack = 0.005;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Six lines of 6 pt, in mm.
double six_lines_mm() {
    return kLinesPerLabel * kLineHeight * kMinTextSize / kPointsPerMm;
}

}  // namespace

Paper a4_paper() {
    return {"A4", 210.0, 297.0};
}

Paper letter_paper() {
    return {"US-Letter", 8.5 * kInch, 11.0 * kInch};
}

int Sheet::labels() const {
    int n = 0;
    for (const Grid& grid : grids)
        n += grid.labels();
    return n;
}

Rect label_rect(const Sheet& sheet, int place) {
    for (const Grid& grid : sheet.grids) {
        if (place < grid.labels()) {
            const int column = place % grid.columns;
            const int row = place / grid.columns;
            return {grid.left + column * grid.hpitch, grid.top + row * grid.vpitch,
                    sheet.label_width, sheet.label_height};
        }
        place -= grid.labels();
    }
    return {};
}

const std::vector<Sheet>& preset_sheets() {
    static const std::vector<Sheet> presets = make_presets();
    return presets;
}

std::string format_mm(double mm, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, mm);
    std::string shown = text;
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') shown.pop_back();
    }
    if (shown == "-0") shown = "0";
    return shown;
}

std::string check_sheet(const Sheet& sheet) {
    const Grid& grid = sheet.grids.front();
    if (grid.columns < 1 || grid.rows < 1 || grid.columns > 50 || grid.rows > 50)
        return "the columns and rows must be from 1 to 50";
    if (!(sheet.label_width > 0 && sheet.label_height > 0 && grid.left >= 0 && grid.top >= 0))
        return "the label size must be positive, the margins not negative";
    if (grid.columns > 1 && grid.hpitch < sheet.label_width - kSlack)
        return "the labels of a row overlap (HPITCH is less than WIDTH)";
    if (grid.rows > 1 && grid.vpitch < sheet.label_height - kSlack)
        return "the labels of a column overlap (VPITCH is less than HEIGHT)";
    const Rect last = label_rect(sheet, sheet.labels() - 1);
    if (last.left + last.width > sheet.paper.width + kSlack ||
        last.top + last.height > sheet.paper.height + kSlack)
        return "the labels run off the paper";
    if (!fits_six_lines(sheet)) return "the labels are too small for six lines of 6 pt text";
    return {};
}

std::string check_template_sheet(const Sheet& sheet) {
    if (!fits_six_lines(sheet)) {
        const std::string size = "the labels, " + format_mm(sheet.label_width, 2) + " x " +
                                 format_mm(sheet.label_height, 2) +
                                 " mm, are too small for six lines of 6 pt text";
        if (sheet.label_width <= 2 * sheet.margin)
            return size + ", which need more than " + format_mm(2 * sheet.margin, 2) +
                   " mm of width";
        return size + ", which need " + format_mm(six_lines_mm() + 2 * sheet.margin, 2) +
               " mm of height";
    }
    const int labels = sheet.labels();
    for (int place = 0; place < labels; ++place) {
        const Rect r = label_rect(sheet, place);
        if (r.left + sheet.margin < -kSlack || r.top + sheet.margin < -kSlack ||
            r.left + r.width - sheet.margin > sheet.paper.width + kSlack ||
            r.top + r.height - sheet.margin > sheet.paper.height + kSlack)
            return "the labels run off the paper (label " + std::to_string(place + 1) + " of " +
                   std::to_string(labels) + ")";
    }
    return {};
}

bool parse_sheet(std::string_view text, Sheet& sheet, std::string& reason) {
    for (const Sheet& preset : preset_sheets()) {
        if (text == preset.name) {
            sheet = preset;
            return true;
        }
    }
    constexpr std::string_view kCustom = "custom:";
    if (text.substr(0, kCustom.size()) != kCustom) {
        reason = "unknown sheet '" + std::string(text) + "'";
        return false;
    }
    const std::vector<std::string_view> fields = split(text.substr(kCustom.size()), ',');
    if (fields.size() != 9) {
        reason = "a custom sheet needs PAPER,COLUMNS,ROWS,WIDTH,HEIGHT,LEFT,TOP,HPITCH,VPITCH";
        return false;
    }
    Sheet custom;
    custom.name = std::string(text);
    custom.description = "custom";
    if (fields[0] == "a4") {
        custom.paper = a4_paper();
    } else if (fields[0] == "letter") {
        custom.paper = letter_paper();
    } else {
        reason = "the paper must be a4 or letter";
        return false;
    }
    Grid grid;
    if (!parse_number(fields[1], grid.columns) || !parse_number(fields[2], grid.rows)) {
        reason = "COLUMNS and ROWS must be whole numbers";
        return false;
    }
    double* const lengths[] = {&custom.label_width, &custom.label_height, &grid.left,
                               &grid.top,           &grid.hpitch,         &grid.vpitch};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        if (!parse_number(fields[3 + i], *lengths[i])) {
            reason = "'" + std::string(fields[3 + i]) + "' is not a length in mm";
            return false;
        }
    }
    custom.grids = {grid};
    reason = check_sheet(custom);
    if (!reason.empty()) return false;
    sheet = std::move(custom);
    return true;
}

}  // namespace qslsheet
