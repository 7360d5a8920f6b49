#include "qslsheet/sheets.h"

#include <array>
#include <cmath>
#include <vector>

#include "qslsheet/layout.h"

namespace qslsheet {

namespace {

constexpr double kInch = 25.4;

// The geometry the makers publish for their sheets (label size, count,
// margins and pitch).
const std::array<Sheet, 4> kPresets = {{
    // Avery 5160 (US Letter, 30 address labels of 2 5/8 x 1 in): top
    // margin 1/2 in, side margin 3/16 in, horizontal pitch 2 3/4 in (a gap
    // of 1/8 in), vertical pitch 1 in (no gap); from Avery's template data
    // for 5160, as also listed in the gLabels templates
    // (templates/avery-us-templates.xml, part 5160).
    {"avery5160", PaperSize::kLetter, 3, 10, 2.625 * kInch, 1.0 * kInch, 0.1875 * kInch,
     0.5 * kInch, 2.75 * kInch, 1.0 * kInch},
    // Avery Zweckform L7160 (A4, 21 labels of 63.5 x 38.1 mm): top margin
    // 15.15 mm, side margin 7.21 mm, horizontal pitch 66.04 mm (a gap of
    // 2.54 mm), vertical pitch 38.1 mm; from Avery's template data for
    // L7160. Seven rows of 38.1 mm leave 30.3 mm of the 297, half above and
    // half below. Other published presets of the sheet give 15.15 mm, 7.25 mm
    // and a gap of 2.5 mm: 0.04 mm apart, well within a printer's placement.
    {"l7160", PaperSize::kA4, 3, 7, 63.5, 38.1, 7.21, 15.15, 66.04, 38.1},
    // Avery Zweckform L7163 (A4, 14 labels of 99.1 x 38.1 mm): top margin
    // 15.15 mm, side margin 4.65 mm, horizontal pitch 101.6 mm (a gap of
    // 2.5 mm), vertical pitch 38.1 mm; from Avery's template data for
    // L7163. The margins are those of a centred grid: (297 - 7 x 38.1) / 2
    // and (210 - 2 x 99.1 - 2.5) / 2.
    {"l7163", PaperSize::kA4, 2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1},
    // Avery Zweckform 3474 (A4, 24 labels of 70 x 37 mm, edge to edge):
    // three columns fill the 210 mm width with no margin; eight rows of
    // 37 mm leave 1 mm of the 297, half above and half below. From the
    // gLabels templates (templates/zweckform-iso-templates.xml, part 3474:
    // 3 x 8, 70 x 37 mm, pitch 70 x 37 mm, left 0).
    {"zweckform3474", PaperSize::kA4, 3, 8, 70.0, 37.0, 0.0, 0.5, 70.0, 37.0},
}};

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

}  // namespace

double paper_width(PaperSize paper) {
    return paper == PaperSize::kA4 ? 210.0 : 8.5 * kInch;
}

double paper_height(PaperSize paper) {
    return paper == PaperSize::kA4 ? 297.0 : 11.0 * kInch;
}

Rect label_rect(const Sheet& sheet, int place) {
    const int column = place % sheet.columns;
    const int row = place / sheet.columns;
    return {sheet.left + column * sheet.hpitch, sheet.top + row * sheet.vpitch, sheet.label_width,
            sheet.label_height};
}

std::span<const Sheet> preset_sheets() {
    return kPresets;
}

std::string check_sheet(const Sheet& sheet) {
    if (sheet.columns < 1 || sheet.rows < 1 || sheet.columns > 50 || sheet.rows > 50)
        return "the columns and rows must be from 1 to 50";
    if (!(sheet.label_width > 0 && sheet.label_height > 0 && sheet.left >= 0 && sheet.top >= 0))
        return "the label size must be positive, the margins not negative";
    if (sheet.columns > 1 && sheet.hpitch < sheet.label_width - kSlack)
        return "the labels of a row overlap (HPITCH is less than WIDTH)";
    if (sheet.rows > 1 && sheet.vpitch < sheet.label_height - kSlack)
        return "the labels of a column overlap (VPITCH is less than HEIGHT)";
    const Rect last = label_rect(sheet, sheet.labels() - 1);
    if (last.left + last.width > paper_width(sheet.paper) + kSlack ||
        last.top + last.height > paper_height(sheet.paper) + kSlack)
        return "the labels run off the paper";
    if (!fits_six_lines(sheet)) return "the labels are too small for six lines of 6 pt text";
    return {};
}

bool parse_sheet(std::string_view text, Sheet& sheet, std::string& reason) {
    for (const Sheet& preset : kPresets) {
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
    if (fields[0] == "a4") {
        custom.paper = PaperSize::kA4;
    } else if (fields[0] == "letter") {
        custom.paper = PaperSize::kLetter;
    } else {
        reason = "the paper must be a4 or letter";
        return false;
    }
    if (!parse_number(fields[1], custom.columns) || !parse_number(fields[2], custom.rows)) {
        reason = "COLUMNS and ROWS must be whole numbers";
        return false;
    }
    double* const lengths[] = {&custom.label_width, &custom.label_height, &custom.left,
                               &custom.top,         &custom.hpitch,       &custom.vpitch};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        if (!parse_number(fields[3 + i], *lengths[i])) {
            reason = "'" + std::string(fields[3 + i]) + "' is not a length in mm";
            return false;
        }
    }
    reason = check_sheet(custom);
    if (!reason.empty()) return false;
    sheet = std::move(custom);
    return true;
}

}  // namespace qslsheet
