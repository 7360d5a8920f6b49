// The label sheets: the presets as their makers give them, custom sheets
// refused when their labels would not fit, and the text size chosen for a
// file's widest line.
#include <gtest/gtest.h>

#include <string>

#include "qslsheet/layout.h"
#include "qslsheet/pdf_sheets.h"
#include "qslsheet/sheets.h"

namespace {

using qslsheet::label_rect;
using qslsheet::Rect;
using qslsheet::Sheet;

Sheet preset(const std::string& name) {
    Sheet sheet;
    std::string reason;
    EXPECT_TRUE(qslsheet::parse_sheet(name, sheet, reason)) << name << ": " << reason;
    return sheet;
}

TEST(Sheets, PresetsHaveTheirLabelsAndPaper) {
    struct Case {
        const char* name;
        const char* paper;
        int columns, rows;
        double width, height;
    };
    const Case cases[] = {
        {"avery5160", "US-Letter", 3, 10, 66.675, 25.4},
        {"l7160", "A4", 3, 7, 63.5, 38.1},
        {"l7163", "A4", 2, 7, 99.1, 38.1},
        {"zweckform3474", "A4", 3, 8, 70, 37},
    };
    ASSERT_EQ(qslsheet::preset_sheets().size(), std::size(cases));
    EXPECT_EQ(qslsheet::preset_sheets().front().name, "avery5160");
    for (const Case& c : cases) {
        const Sheet sheet = preset(c.name);
        EXPECT_EQ(sheet.name, c.name);
        EXPECT_EQ(sheet.paper.name, c.paper) << c.name;
        ASSERT_EQ(sheet.grids.size(), 1u) << c.name;
        EXPECT_EQ(sheet.grids[0].columns, c.columns) << c.name;
        EXPECT_EQ(sheet.grids[0].rows, c.rows) << c.name;
        EXPECT_EQ(sheet.margin, 2.0) << c.name;
        EXPECT_EQ(sheet.corner_radius, 0.0) << c.name;
        EXPECT_NEAR(sheet.label_width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(sheet.label_height, c.height, 1e-9) << c.name;
    }
}

// No label runs off its paper or into the next one, and the labels of a
// sheet sit in the middle of the paper as their makers place them.
TEST(Sheets, NoLabelRunsOffItsSheet) {
    for (const Sheet& sheet : qslsheet::preset_sheets()) {
        EXPECT_EQ(qslsheet::check_sheet(sheet), "") << sheet.name;
        const double width = sheet.paper.width;
        const double height = sheet.paper.height;
        const int columns = sheet.grids[0].columns;
        for (int place = 0; place < sheet.labels(); ++place) {
            const Rect r = label_rect(sheet, place);
            EXPECT_GE(r.left, 0) << sheet.name << " " << place;
            EXPECT_GE(r.top, 0) << sheet.name << " " << place;
            EXPECT_LE(r.left + r.width, width + 0.005) << sheet.name << " " << place;
            EXPECT_LE(r.top + r.height, height + 0.005) << sheet.name << " " << place;
            if (place % columns > 0) {
                const Rect before = label_rect(sheet, place - 1);
                EXPECT_LE(before.left + before.width, r.left + 1e-9) << sheet.name << " " << place;
            }
            if (place >= columns) {
                const Rect above = label_rect(sheet, place - columns);
                EXPECT_LE(above.top + above.height, r.top + 1e-9) << sheet.name << " " << place;
            }
        }
        // Margins left and right alike, and top and bottom, to 0.1 mm.
        const Rect last = label_rect(sheet, sheet.labels() - 1);
        EXPECT_NEAR(width - last.left - last.width, sheet.grids[0].left, 0.1) << sheet.name;
        EXPECT_NEAR(height - last.top - last.height, sheet.grids[0].top, 0.1) << sheet.name;
    }
}

TEST(Sheets, LabelsGoLeftToRightThenDown) {
    const Sheet sheet = preset("l7163");
    EXPECT_DOUBLE_EQ(label_rect(sheet, 0).left, 4.65);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 0).top, 15.15);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 1).left, 4.65 + 101.6);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 1).top, 15.15);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 2).left, 4.65);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 2).top, 15.15 + 38.1);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 13).top, 15.15 + 6 * 38.1);
}

TEST(Sheets, CustomSheetsAreMeasuredInMillimetres) {
    const Sheet sheet = preset("custom:a4,2,5,100,50,5,10.5,100,55");
    EXPECT_EQ(sheet.name, "custom:a4,2,5,100,50,5,10.5,100,55");
    EXPECT_EQ(sheet.paper.name, "A4");
    EXPECT_EQ(sheet.labels(), 10);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 3).left, 105);
    EXPECT_DOUBLE_EQ(label_rect(sheet, 3).top, 65.5);
    EXPECT_EQ(preset("custom:letter,1,1,215.9,279.4,0,0,0,0").paper.name, "US-Letter");
}

TEST(Sheets, BadSheetsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"avery", "unknown sheet 'avery'"},
        {"L7160", "unknown sheet 'L7160'"},
        {"custom:a4,3,7,63.5,38.1,7.21,15.15,66.04",
         "a custom sheet needs PAPER,COLUMNS,ROWS,WIDTH,HEIGHT,LEFT,TOP,HPITCH,VPITCH"},
        {"custom:a5,3,7,63.5,38.1,7.21,15.15,66.04,38.1", "the paper must be a4 or letter"},
        {"custom:a4,3.5,7,63.5,38.1,7.21,15.15,66.04,38.1",
         "COLUMNS and ROWS must be whole numbers"},
        {"custom:a4,3,7,63.5mm,38.1,7.21,15.15,66.04,38.1", "'63.5mm' is not a length in mm"},
        {"custom:a4,3,7,63.5,,7.21,15.15,66.04,38.1", "'' is not a length in mm"},
        {"custom:a4,3,7,nan,38.1,7.21,15.15,66.04,38.1", "'nan' is not a length in mm"},
        {"custom:a4,0,7,63.5,38.1,7.21,15.15,66.04,38.1",
         "the columns and rows must be from 1 to 50"},
        {"custom:a4,3,7,63.5,38.1,-1,15.15,66.04,38.1",
         "the label size must be positive, the margins not negative"},
        {"custom:a4,3,7,63.5,38.1,7.21,15.15,60,38.1",
         "the labels of a row overlap (HPITCH is less than WIDTH)"},
        {"custom:a4,3,7,63.5,38.1,7.21,15.15,66.04,38",
         "the labels of a column overlap (VPITCH is less than HEIGHT)"},
        {"custom:a4,3,7,63.5,38.1,15,15.15,66.04,38.1", "the labels run off the paper"},
        {"custom:letter,3,7,63.5,38.1,7.21,15.15,66.04,38.1", "the labels run off the paper"},
        // Six lines of 6 pt and the margins need 19.24 mm.
        {"custom:a4,3,10,63.5,19.2,7.21,15.15,66.04,19.2",
         "the labels are too small for six lines of 6 pt text"},
    };
    for (const Case& c : cases) {
        Sheet sheet = preset("l7163");
        std::string reason;
        EXPECT_FALSE(qslsheet::parse_sheet(c.text, sheet, reason)) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        EXPECT_EQ(sheet.name, "l7163") << c.text;
    }
}

// The size is the largest up to 10 pt at which the widest line and six
// lines fit inside the 2 mm margins; the block of lines stays inside them.
TEST(TextSize, WidestLineAndSixLinesFitInsideTheMargins) {
    for (const Sheet& sheet : qslsheet::preset_sheets()) {
        const std::size_t fitting = qslsheet::widest_fitting_line(sheet);
        for (std::size_t chars = 0; chars <= fitting; ++chars) {
            const auto text = qslsheet::place_text(sheet, chars);
            ASSERT_TRUE(text) << sheet.name << " " << chars;
            EXPECT_LE(text->size, 10) << sheet.name << " " << chars;
            EXPECT_GE(text->size, 6) << sheet.name << " " << chars;
            const double to_mm = 1 / qslsheet::kPointsPerMm;
            const double width = 0.6 * text->size * static_cast<double>(chars) * to_mm;
            EXPECT_GE(text->left, 2 - 1e-9) << sheet.name << " " << chars;
            EXPECT_LE(text->left + width, sheet.label_width - 2 + 1e-9)
                << sheet.name << " " << chars;
            // From the top of the first line's glyphs to the bottom of the
            // sixth one's.
            const double top = text->first_baseline - 0.805 * text->size * to_mm;
            const double bottom =
                text->first_baseline + (5 * text->leading + 0.25 * text->size) * to_mm;
            EXPECT_GE(top, 2 - 1e-9) << sheet.name << " " << chars;
            EXPECT_LE(bottom, sheet.label_height - 2 + 1e-9) << sheet.name << " " << chars;
            // Centred.
            EXPECT_NEAR(text->left - 2, sheet.label_width - 2 - text->left - width, 1e-9);
        }
        EXPECT_FALSE(qslsheet::place_text(sheet, fitting + 1)) << sheet.name;
    }
}

TEST(TextSize, TheLargestThatFits) {
    struct Case {
        const char* sheet;
        std::size_t chars;
        double size;
    };
    // The example's widest line, "Confirming QSO with:  " and a call of six,
    // has 28 characters; a call of twelve makes 34.
    const Case cases[] = {
        {"avery5160", 28, 8.42},  // the height: (25.4 - 4) mm = 60.66 pt for 7.2 sizes
        {"avery5160", 34, 8.42}, {"avery5160", 40, 7.4},  // the width: 177.73 pt for 0.6 x 40
        {"avery5160", 49, 6.04}, {"l7163", 34, 10},
        {"l7160", 34, 8.26},     {"zweckform3474", 34, 9.17},
    };
    for (const Case& c : cases) {
        const auto text = qslsheet::place_text(preset(c.sheet), c.chars);
        ASSERT_TRUE(text) << c.sheet << " " << c.chars;
        EXPECT_DOUBLE_EQ(text->size, c.size) << c.sheet << " " << c.chars;
    }
    EXPECT_EQ(qslsheet::widest_fitting_line(preset("avery5160")), 49u);
    EXPECT_FALSE(qslsheet::place_text(preset("avery5160"), 50));
}

TEST(TextEncoding, DosLettersBecomeTheirWinAnsiCounterparts) {
    EXPECT_EQ(qslsheet::winansi_from_dos('A'), 'A');
    EXPECT_EQ(qslsheet::winansi_from_dos('/'), '/');
    EXPECT_EQ(qslsheet::winansi_from_dos('~'), '~');
    EXPECT_EQ(qslsheet::winansi_from_dos('\x81'), '\xFC');  // u umlaut
    EXPECT_EQ(qslsheet::winansi_from_dos('\x99'), '\xD6');  // O umlaut
    EXPECT_EQ(qslsheet::winansi_from_dos('\xE1'), '\xDF');  // sharp s
    EXPECT_EQ(qslsheet::winansi_from_dos('\xF8'), '\xB0');  // degree sign
    EXPECT_EQ(qslsheet::winansi_from_dos('\xC4'), '?');     // a box-drawing line
    EXPECT_EQ(qslsheet::winansi_from_dos('\0'), '?');
    EXPECT_EQ(qslsheet::winansi_from_dos('\t'), '?');
    EXPECT_EQ(qslsheet::winansi_from_dos('\x7F'), '?');
}

}  // namespace
