// Runs the real qslsheet in a scratch folder on the labels qsl writes for
// the example log, and looks at the PDF with the tools of poppler and qpdf:
// its pages, the text inside each label's rectangle, and the ink on a
// rendered page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "logfile/version.h"
#include "qslsheet/layout.h"
#include "qslsheet/sheets.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using qslsheet::Sheet;
using test_support::dos;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using Lines = std::vector<std::string>;

// The wrapper is put in front of the command, so qslsheet runs under env with a pinned clock.
// 690854447 seconds after 1970 is 23 November 1991, 00:00:47 UTC, the creation date the tests look
// for. Comparing two PDFs byte for byte works only while both runs are given the same value.
const std::vector<std::string> kFixedDate = {"env", "SOURCE_DATE_EPOCH=690854447"};

// Runs with empty standard input and dir as working folder, so the names in args are relative to
// dir. A wrapper passed by a caller replaces kFixedDate instead of adding to it; a test that needs
// another wrapper and a comparable PDF has to build its list on top of kFixedDate.
ProgramResult qslsheet_run(const ScratchDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& wrapper = kFixedDate) {
    return run_program(QSLSHEET_PATH, args, dir.path(), {}, wrapper);
}

// The first element of command is the program and the rest are its arguments, so command must not
// be empty. The result goes back unchecked except for a missing program; callers test the exit
// status themselves where it matters.
ProgramResult tool(const ScratchDir& dir, const std::vector<std::string>& command) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    ProgramResult r = run_program(command[0], args, dir.path());
    // 127 is the customary status for a command that was not found. ADD_FAILURE marks the test as
    // failed but lets it run on, so the result is still returned and later checks may fail as
    // well.
    if (r.exit_status == 127)
        ADD_FAILURE() << command[0] << " is missing (Debian: poppler-utils, qpdf)";
    return r;
}

// The label file qsl writes for the example log and master list.
const std::string& example_labels() {
    return test_support::example_labels(QSL_PATH, EXAMPLES_DIR);
}

// The labels of a label file, as plainly as can be: CRs dropped, six lines
// to a label, blanks at the ends of lines dropped.
std::vector<Lines> labels_of(const std::string& bytes) {
    std::vector<Lines> labels;
    std::string text;
    for (char c : bytes) {
        // Byte 26 is Ctrl-Z, the end mark of a DOS text: whatever follows it is not part of any
        // label.
        if (c == 26) break;
        if (c != '\r') text.push_back(c);
    }
    std::istringstream in(text);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (n++ % 6 == 0) labels.emplace_back();
        // For an empty or all-blank line find_last_not_of returns npos, and npos + 1 wraps to 0,
        // so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        labels.back().push_back(line);
    }
    return labels;
}

// Lines without the blank ones before the first and after the last text.
Lines trimmed(Lines lines) {
    // Blank lines between text stay, since they are part of a label's layout. When every line is
    // blank this first loop empties the list, and the second one then stops at its own check for
    // empty.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    return lines;
}

// What pdftotext finds inside rect (mm) of a page, in the layout of a
// fixed pitch: the lines with the indent they share taken off.
Lines text_in(const ScratchDir& dir, const std::string& pdf, int page, const qslsheet::Rect& r,
              double pitch) {
    // The rectangle is widened to whole points, because pdftotext takes whole numbers for its crop
    // area: left and top are rounded down, right and bottom up. With left 4.7625 mm and width
    // 66.675 mm the edges lie at 13.5 and 202.5 points, so x is 13 and w is 203 - 13 = 190.
    const double k = qslsheet::kPointsPerMm;
    const auto x = static_cast<long>(std::floor(r.left * k));
    const auto y = static_cast<long>(std::floor(r.top * k));
    const auto w = static_cast<long>(std::ceil((r.left + r.width) * k)) - x;
    const auto h = static_cast<long>(std::ceil((r.top + r.height) * k)) - y;
    // Giving the page as both first and last limits the output to that page, and the final "-"
    // sends the text to standard output. The pitch is in points; callers pass 0.6 of the text
    // size, the advance of one character, so that blanks inside a line come out in the right
    // number.
    const ProgramResult out =
        tool(dir, {"pdftotext", "-fixed", std::to_string(pitch), "-f", std::to_string(page), "-l",
                   std::to_string(page), "-x", std::to_string(x), "-y", std::to_string(y), "-W",
                   std::to_string(w), "-H", std::to_string(h), pdf, "-"});
    // ASSERT_EQ cannot be used here, since it returns without a value and this function has to
    // return lines. After a failure the lines are built from whatever was printed.
    EXPECT_EQ(out.exit_status, 0) << out.err;
    Lines lines;
    std::istringstream in(out.out);
    std::string line;
    while (std::getline(in, line)) {
        // pdftotext ends a page with a form feed. Left in place it would make the last line look
        // non-empty, and trimmed would keep it.
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    // The shared indent is the smallest one among the non-empty lines: indents of 3 and 5 become 0
    // and 2. Empty lines are left out, and if there are no others, indent keeps its start value
    // and is never used.
    std::size_t indent = std::string::npos;
    for (const std::string& l : lines)
        if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
    for (std::string& l : lines)
        if (!l.empty()) l.erase(0, indent);
    return trimmed(lines);
}

// The expected line matches pdfinfo's output to the blank, padding included. Any paper not named
// A4 is taken to be letter, so a preset on a third paper would need a branch of its own.
std::string page_size_line(const Sheet& sheet) {
    return sheet.paper.name == "A4" ? "Page size:       595.276 x 841.89 pts (A4)"
                                    : "Page size:       612 x 792 pts (letter)";
}

// rfind with position 0 tests whether the line begins with key. The first such line is returned
// whole, padding included; without one the result is empty, which makes the caller's comparison
// fail.
std::string info_line(const std::string& info, const std::string& key) {
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return line;
    return {};
}

// The words stay plural for every count: one label gives "1 labels on 1 sheets". The sheet is
// named as it was given to --sheet, which for a custom sheet is the whole specification.
std::string summary(std::size_t labels, std::size_t pages, const std::string& sheet) {
    return "QSLSHEET: " + std::to_string(labels) + " labels on " + std::to_string(pages) +
           " sheets (" + sheet + ")\n";
}

// The places skipped before start count as used, and the division rounds up. With 30 labels a
// sheet and start 17, 14 labels give (16 + 14 + 29) / 30 = 1 sheet, and 15 labels give 60 / 30 =
// 2. Start counts from 1.
std::size_t pages_for(std::size_t labels, int start, const Sheet& sheet) {
    const auto per_sheet = static_cast<std::size_t>(sheet.labels());
    return (static_cast<std::size_t>(start) - 1 + labels + per_sheet - 1) / per_sheet;
}

// The example's labels on every preset sheet: a sound PDF of the sheet's
// paper and page count, every label's lines inside its own rectangle, and
// the document's asks of a viewer.
TEST(QslsheetCli, ExampleLabelsOnEveryPresetSheet) {
    const std::vector<Lines> labels = labels_of(example_labels());
    // A fixed count guards the loop below: if the labels came out empty, it would compare nothing
    // and pass.
    ASSERT_EQ(labels.size(), 112u);
    for (const Sheet& sheet : qslsheet::preset_sheets()) {
        SCOPED_TRACE(sheet.name);
        ScratchDir dir;
        write_file(dir / "contest.qsl", example_labels());
        const ProgramResult r = qslsheet_run(dir, {"--sheet", sheet.name, "contest"});
        const std::size_t pages = pages_for(labels.size(), 1, sheet);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, summary(labels.size(), pages, sheet.name));
        // The label file is input only and must come out of the run unchanged.
        EXPECT_EQ(read_file(dir / "contest.qsl"), example_labels());

        EXPECT_EQ(tool(dir, {"qpdf", "--check", "contest.pdf"}).exit_status, 0);
        const std::string info = tool(dir, {"pdfinfo", "contest.pdf"}).out;
        EXPECT_EQ(info_line(info, "Pages:"), "Pages:           " + std::to_string(pages));
        EXPECT_EQ(info_line(info, "Page size:"), page_size_line(sheet));
        EXPECT_EQ(info_line(info, "CreationDate:"),
                  "CreationDate:    Sat Nov 23 00:00:47 1991 UTC");
        // The viewer setting is searched for in the raw bytes of the PDF. It asks the print dialog
        // for no scaling, as a page shrunk to fit would move the text off the labels.
        const std::string pdf = read_file(dir / "contest.pdf");
        EXPECT_NE(pdf.find("/PrintScaling /None"), std::string::npos);

        // One text size serves the whole document and depends on its longest line, so the maximum
        // is taken over all labels, not per label. Asking place_text with the same length gives
        // the size from which the pitch for pdftotext follows.
        std::size_t widest = 0;
        for (const Lines& label : labels)
            for (const std::string& line : label)
                widest = std::max(widest, line.size());
        EXPECT_EQ(widest, 32u);  // Confirming QSO with:  VE3ABC/VE8
        const auto text = qslsheet::place_text(sheet, widest);
        ASSERT_TRUE(text);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Labels fill a sheet place by place before the next one begins. With 30 to a sheet, i
            // = 31 is place 1 on page 2; places count from 0, while pdftotext counts pages from 1.
            const int place = static_cast<int>(i % static_cast<std::size_t>(sheet.labels()));
            const int page = static_cast<int>(i / static_cast<std::size_t>(sheet.labels())) + 1;
            EXPECT_EQ(text_in(dir, "contest.pdf", page, qslsheet::label_rect(sheet, place),
                              0.6 * text->size),
                      trimmed(labels[i]))
                << "label " << i + 1;
        }
    }
}

// A file of n labels, each its own number and five lines more.
std::string numbered_labels(std::size_t n) {
    // Each label is exactly six lines, with the last two blank; one line more or less would shift
    // every label after it. The number in the first line lets a check tell which label was printed
    // at a place.
    std::string text;
    for (std::size_t i = 1; i <= n; ++i)
        text += "Confirming QSO with:  N" + std::to_string(i) + "\n\nline 3\nline 4\n\n\n";
    return dos(text);
}

// The first label at place START of the first sheet: labels on the first
// sheet and after it where they belong, pages as many as they fill.
TEST(QslsheetCli, StartPlacesTheFirstLabel) {
    // The run below passes no --sheet, so the first preset must also be the program's default. The
    // name avery5160 and the literal 30 further down rest on this sheet too, and have to change
    // with it.
    const Sheet sheet = qslsheet::preset_sheets().front();
    struct Case {
        int start;
        std::size_t labels;
    };
    // The first six cases come in pairs, one that ends exactly at the last place of a sheet and
    // one that spills a single label: start 17 with 14 labels ends at place 30, and with 15 it
    // needs a second sheet. Start 5 with 70 labels uses 74 places, so three sheets.
    const Case cases[] = {{1, 30}, {1, 31}, {30, 1}, {30, 2}, {17, 14}, {17, 15}, {5, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + ", " + std::to_string(c.labels) +
                     " labels");
        ScratchDir dir;
        write_file(dir / "N.qsl", numbered_labels(c.labels));
        const ProgramResult r = qslsheet_run(dir, {"--start", std::to_string(c.start), "N.qsl"});
        const std::size_t pages = pages_for(c.labels, c.start, sheet);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, summary(c.labels, pages, "avery5160"));
        EXPECT_EQ(info_line(tool(dir, {"pdfinfo", "N.pdf"}).out, "Pages:"),
                  "Pages:           " + std::to_string(pages));
        const auto text = qslsheet::place_text(sheet, 30);
        // The first label, the last one, and the first one of the second
        // sheet.
        std::vector<std::size_t> checked = {1, c.labels};
        // The first sheet takes 30 - start + 1 labels, so the next number opens the second sheet.
        // For start 17 that is label 15. When all labels fit on one sheet this number exceeds the
        // count and is not checked.
        const std::size_t first_of_second = static_cast<std::size_t>(30 - c.start + 2);
        if (first_of_second <= c.labels) checked.push_back(first_of_second);
        for (std::size_t n : checked) {
            // The place counted from 0 through all sheets: label 15 with start 17 gives 16 + 14 =
            // 30, which is page 2, place 0.
            const std::size_t at = static_cast<std::size_t>(c.start) - 1 + n - 1;
            EXPECT_EQ(
                text_in(dir, "N.pdf", static_cast<int>(at / 30) + 1,
                        qslsheet::label_rect(sheet, static_cast<int>(at % 30)), 0.6 * text->size),
                (Lines{"Confirming QSO with:  N" + std::to_string(n), "", "line 3", "line 4"}))
                << "label " << n;
        }
    }
}

// A greyscale image, one byte a pixel, row after row from the top: pixel (x, y) is at y * width +
// x. 0 is black and 255 white, so readers have to cast to unsigned char, or light pixels may come
// out negative.
struct Gray {
    std::size_t width = 0, height = 0;
    std::string pixels;
};

// Parses a binary PGM: the magic "P5", width, height and greatest value as text, then the raw
// pixels. The header is read with no allowance for comment lines.
Gray read_pgm(const std::string& bytes) {
    Gray image;
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    in >> magic >> image.width >> image.height >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would also swallow leading pixels whose value happens to be that of a blank or a
    // newline. After this, tellg is the offset of the first pixel.
    in.get();
    EXPECT_EQ(magic, "P5");
    image.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    // The index arithmetic in ink and in the outline test relies on this size; a short image would
    // be read past its end.
    EXPECT_EQ(image.pixels.size(), image.width * image.height);
    return image;
}

// Counts the dark pixels of a page rendered at dpi that lie outside every
// label of sheet (moved by the offset), and all dark pixels.
std::pair<std::size_t, std::size_t> ink(const Gray& image, const Sheet& sheet, double dpi,
                                        double offset_x, double offset_y) {
    std::size_t outside = 0, dark = 0;
    // Pixels per millimetre, as the rectangles are in mm and an inch is 25.4 mm: at 100 dpi about
    // 3.94.
    const double px = dpi / 25.4;
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            // White paper and the pale grey at the smoothed edges of letters are passed over;
            // below 160 a pixel counts as ink.
            if (static_cast<unsigned char>(image.pixels[y * image.width + x]) >= 160) continue;
            ++dark;
            bool inside = false;
            for (int place = 0; place < sheet.labels() && !inside; ++place) {
                // Pixel x covers the span from x to x + 1, hence the test of x + 1 against the
                // left edge and of x against the right one. With a left edge at 18.75 pixels,
                // pixel 18 overlaps the label and is inside, while pixel 17 ends at 18 and is
                // outside. Rows work the same way.
                const qslsheet::Rect r = qslsheet::label_rect(sheet, place);
                // A pixel counts as inside when any of it is.
                inside = static_cast<double>(x + 1) > (r.left + offset_x) * px &&
                         static_cast<double>(
                             x)<(r.left + offset_x + r.width) * px&& static_cast<double>(y + 1)>(
                             r.top + offset_y) *
                             px &&
                         static_cast<double>(y) < (r.top + offset_y + r.height) * px;
            }
            if (!inside) ++outside;
        }
    }
    return {outside, dark};
}

// Prints with and without an offset, renders the first page and looks for dark pixels off the
// labels. The rectangles are moved by the same offset as the print, so a run that ignored --offset
// or shifted the wrong way could leave ink outside them.
TEST(QslsheetCli, NoInkOutsideTheLabels) {
    struct Case {
        const char* sheet;
        double x, y;
    };
    const Case cases[] = {{"avery5160", 0, 0},      {"avery5160", 3, -2.5}, {"l7160", 0, 0},
                          {"l7160", -4, 6},         {"l7163", 0, 0},        {"zweckform3474", 0, 0},
                          {"zweckform3474", 2, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " offset " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        Sheet sheet;
        std::string reason;
        ASSERT_TRUE(qslsheet::parse_sheet(c.sheet, sheet, reason));
        ScratchDir dir;
        // A call of twelve characters makes the widest line.
        write_file(dir / "contest.qsl",
                   example_labels() + dos("\nConfirming QSO with:  VP2E/K1ABCD\n\nx\n\n\n"));
        // %g writes the numbers without trailing zeros, so 3 and -2.5 become "3,-2.5", the X,Y
        // form --offset takes.
        char offset[64];
        std::snprintf(offset, sizeof offset, "%g,%g", c.x, c.y);
        ASSERT_EQ(
            qslsheet_run(dir, {"--sheet", c.sheet, "--offset", offset, "contest"}).exit_status, 0);
        // Has to equal the "100" given to pdftoppm below, because ink turns millimetres into
        // pixels with it.
        constexpr double kDpi = 100;
        // With -singlefile the image is named page.pgm, without a page number that would depend on
        // how many pages the PDF has.
        ASSERT_EQ(tool(dir, {"pdftoppm", "-gray", "-r", "100", "-f", "1", "-l", "1", "-singlefile",
                             "contest.pdf", "page"})
                      .exit_status,
                  0);
        const auto [outside, dark] =
            ink(read_pgm(read_file(dir / "page.pgm")), sheet, kDpi, c.x, c.y);
        EXPECT_EQ(outside, 0u);
        // A blank page would also have no ink outside the labels; this count keeps it from
        // passing.
        EXPECT_GT(dark, 10000u);  // the page does show text
    }
}

// Checks the borders in a rendered image from both sides: no ink may lie outside the labels, the
// left edge of a printed label must show, and a place without a label must have no border.
TEST(QslsheetCli, OutlineDrawsTheBordersInsideTheLabels) {
    ScratchDir dir;
    // Four labels take places 0 to 3, which leaves place 4, the fifth, empty for the last check.
    write_file(dir / "N.qsl", numbered_labels(4));
    ASSERT_EQ(qslsheet_run(dir, {"--outline", "--sheet", "l7163", "N"}).exit_status, 0);
    ASSERT_EQ(
        tool(dir, {"pdftoppm", "-gray", "-r", "100", "-singlefile", "N.pdf", "page"}).exit_status,
        0);
    Sheet sheet;
    std::string reason;
    ASSERT_TRUE(qslsheet::parse_sheet("l7163", sheet, reason));
    const Gray image = read_pgm(read_file(dir / "page.pgm"));
    EXPECT_EQ(ink(image, sheet, 100, 0, 0).first, 0u);
    // The border's left edge runs down the first label, and the fifth
    // place (no label) has none.
    const auto column = [&](double x_mm, double y0_mm, double y1_mm) {
        std::size_t n = 0;
        const auto x = static_cast<std::size_t>(x_mm * 100 / 25.4);
        for (auto y = static_cast<std::size_t>(y0_mm * 100 / 25.4);
             y < static_cast<std::size_t>(y1_mm * 100 / 25.4); ++y)
            if (static_cast<unsigned char>(image.pixels[y * image.width + x]) < 200) ++n;
        return n;
    };
    const qslsheet::Rect first = qslsheet::label_rect(sheet, 0);
    const qslsheet::Rect fifth = qslsheet::label_rect(sheet, 4);
    // The column is 0.05 mm inside the label's left edge, and starting 3 mm down keeps the top
    // border out of the count. 27 mm at 100 dpi is about 106 rows, so more than 90 means a nearly
    // unbroken line.
    EXPECT_GT(column(first.left + 0.05, first.top + 3, first.top + 30), 90u);
    EXPECT_EQ(column(fifth.left + 0.05, fifth.top + 3, fifth.top + 30), 0u);
}

// Two runs with the same labels and the same date must agree byte for byte, and a different date
// must change the PDF. The other tests that compare whole PDFs depend on this.
TEST(QslsheetCli, SameLabelsSameBytes) {
    ScratchDir dir;
    write_file(dir / "contest.qsl", example_labels());
    ASSERT_EQ(qslsheet_run(dir, {"contest"}).exit_status, 0);
    // The second run writes to the same name, so the first PDF has to be kept in memory.
    const std::string first = read_file(dir / "contest.pdf");
    ASSERT_EQ(qslsheet_run(dir, {"contest"}).exit_status, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole PDFs, as EXPECT_EQ
    // would.
    EXPECT_TRUE(read_file(dir / "contest.pdf") == first);
    // Zero is a valid time and must not be treated as unset: it has to show up as the first second
    // of 1970.
    ASSERT_EQ(qslsheet_run(dir, {"contest"}, {"env", "SOURCE_DATE_EPOCH=0"}).exit_status, 0);
    EXPECT_FALSE(read_file(dir / "contest.pdf") == first);
    EXPECT_EQ(info_line(tool(dir, {"pdfinfo", "contest.pdf"}).out, "CreationDate:"),
              "CreationDate:    Thu Jan  1 00:00:00 1970 UTC");
}

// The odd label files.
TEST(QslsheetCli, OddLabelFiles) {
    // 22 characters of text and 30 letters make 52, the length quoted in the expected message.
    // That is over the 49 that avery5160 holds at 6 pt, but fits the wider l7163.
    const std::string too_long = "Confirming QSO with:  " + std::string(30, 'W');
    struct Case {
        const char* what;
        std::string labels;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        std::vector<Lines> printed;  // the labels found on the first sheet
    };
    const std::string usage_start = "Usage: qslsheet [OPTIONS] NAME\n";
    const Case cases[] = {
        {"an empty file",
         "",
         {"L"},
         1,
         "",
         "qslsheet: L.qsl: no labels in the file, no PDF written\n",
         {}},
        {"only a Ctrl-Z",
         "\x1A",
         {"L"},
         1,
         "",
         "qslsheet: L.qsl: no labels in the file, no PDF written\n",
         {}},
        {"a last label of four lines",
         dos("\nConfirming QSO with:  AA0SCA\n\n23-Nov-91 1631Z 20  CW  599\n\n\n"
             "Confirming QSO with:  AA0U\n\n23-Nov-91 0216Z 20  CW  599\n"
             "23-Nov-91 1045Z 15  CW  599\n"),
         {"L"},
         0,
         summary(2, 1, "avery5160"),
         "qslsheet: L.qsl: the last label (label 2) has only 4 of 6 lines\n",
         {{"Confirming QSO with:  AA0SCA", "", "23-Nov-91 1631Z 20  CW  599"},
          {"Confirming QSO with:  AA0U", "", "23-Nov-91 0216Z 20  CW  599",
           "23-Nov-91 1045Z 15  CW  599"}}},
        {"a call of twelve characters",
         dos("\nConfirming QSO with:  VP2E/K1ABCD\n\n23-Nov-91 1631Z 20  CW  599\n\n\n"),
         {"L"},
         0,
         summary(1, 1, "avery5160"),
         "",
         {{"Confirming QSO with:  VP2E/K1ABCD", "", "23-Nov-91 1631Z 20  CW  599"}}},
        {"a line too long for 6 pt",
         dos("\nConfirming QSO with:  K1ABC\n\nx\n\n\n\n" + too_long + "\n\nx\n\n\n"),
         {"L"},
         1,
         "",
         "qslsheet: L.qsl: line 8 is too long: 52 characters, and a label of avery5160 holds 49 "
         "at 6 pt: " +
             too_long + "\n",
         {}},
        {"the same line on a wider label",
         dos("\n" + too_long + "\n\n\n\n\n"),
         {"--sheet", "l7163", "L"},
         0,
         summary(1, 1, "l7163"),
         "",
         {{too_long}}},
        {"--start beyond a sheet",
         dos("A\n"),
         {"--start", "31", "L"},
         2,
         "",
         "qslsheet: --start 31: avery5160 has 30 labels\n",
         {}},
        {"--start beyond a sheet of 14",
         dos("A\n"),
         {"--sheet", "l7163", "--start", "15", "L"},
         2,
         "",
         "qslsheet: --start 15: l7163 has 14 labels\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_file(dir / "L.qsl", c.labels);
        const ProgramResult r = qslsheet_run(dir, c.args);
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.out, c.out);
        // Status 2 stands for a wrong command line, where the usage follows the message. Only its
        // first line is compared, so options can be added to the help without touching this test.
        // Other messages must match to the end.
        if (c.status == 2) {
            EXPECT_EQ(r.err.substr(0, c.err.size() + usage_start.size()), c.err + usage_start);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        // A PDF exists exactly when the run succeeded: a refused file must not leave an empty or
        // partial one. A warning about a short last label still counts as success.
        EXPECT_EQ(fs::exists(dir / "L.pdf"), c.status == 0);
        EXPECT_EQ(read_file(dir / "L.qsl"), c.labels);
        if (c.status != 0) continue;
        Sheet sheet;
        std::string reason;
        // Only the successful cases get here, and those with more than one argument begin with
        // --sheet and its value. A new successful case that begins with another option would need
        // a different way to find its sheet.
        const std::string name = c.args.size() > 1 ? c.args[1] : "avery5160";
        ASSERT_TRUE(qslsheet::parse_sheet(name, sheet, reason));
        // The widest printed line has to be the widest of the whole file, or place_text would
        // return another size and the pitch would no longer fit the PDF.
        std::size_t widest = 0;
        for (const Lines& label : c.printed)
            for (const std::string& line : label)
                widest = std::max(widest, line.size());
        const auto text = qslsheet::place_text(sheet, widest);
        ASSERT_TRUE(text);
        // Label i is looked for at place i of page 1, which holds only while the successful cases
        // use no --start and fit on one sheet.
        for (std::size_t i = 0; i < c.printed.size(); ++i)
            EXPECT_EQ(text_in(dir, "L.pdf", 1, qslsheet::label_rect(sheet, static_cast<int>(i)),
                              0.6 * text->size),
                      c.printed[i]);
    }
}

// Each wrong command line must end with status 2, its own message and then the usage, with nothing
// on standard output and no PDF. Help, version and a bad date are checked after that.
TEST(QslsheetCli, CommandLine) {
    const std::string usage_start = "Usage: qslsheet [OPTIONS] NAME\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // before the usage on standard error
    };
    const Case cases[] = {
        {{}, "qslsheet: no label file given\n"},
        {{"A", "B"}, "qslsheet: one label file only\n"},
        {{"--sheet", "a4", "L"}, "qslsheet: --sheet a4: unknown sheet 'a4'\n"},
        {{"--sheet", "custom:a4,3,7", "L"},
         "qslsheet: --sheet custom:a4,3,7: a custom sheet needs "
         "PAPER,COLUMNS,ROWS,WIDTH,HEIGHT,LEFT,TOP,HPITCH,VPITCH\n"},
        {{"--sheet"}, "qslsheet: --sheet needs a value\n"},
        {{"--start", "0", "L"}, "qslsheet: --start needs a label number from 1, not '0'\n"},
        {{"--start", "2x", "L"}, "qslsheet: --start needs a label number from 1, not '2x'\n"},
        {{"--offset", "3", "L"},
         "qslsheet: --offset needs X,Y in mm, each from -10 to 10, not '3'\n"},
        {{"--offset", "1,11", "L"},
         "qslsheet: --offset needs X,Y in mm, each from -10 to 10, not '1,11'\n"},
        {{"--colour", "L"}, "qslsheet: unknown option '--colour'\n"},
        {{"-x", "L"}, "qslsheet: unknown option '-x'\n"},
        // Options after the name are read as well.
        {{"L", "--sheet", "a4"}, "qslsheet: --sheet a4: unknown sheet 'a4'\n"},
        {{"L", "-x"}, "qslsheet: unknown option '-x'\n"},
        {{"L", "--start"}, "qslsheet: --start needs a value\n"},
        {{"-"}, "qslsheet: - reads standard input: --output FILE names the PDF\n"},
        {{"--output", "-", "L"}, "qslsheet: --output needs the name of a file, not '-'\n"},
        {{"L", "-o", ""}, "qslsheet: --output needs the name of a file, not ''\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        // L.qsl exists and can be read, so the failure can only come from the command line.
        write_file(dir / "L.qsl", dos("A\n"));
        const ProgramResult r = qslsheet_run(dir, c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.message.size() + usage_start.size()), c.message + usage_start);
        EXPECT_FALSE(fs::exists(dir / "L.pdf"));
    }

    // This folder stays empty, so --help and --version have to work without a label file. Both
    // answer on standard output, unlike the usage after an error.
    ScratchDir dir;
    const ProgramResult help = qslsheet_run(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.substr(0, usage_start.size()), usage_start);
    EXPECT_EQ(help.err, "");
    const ProgramResult version = qslsheet_run(dir, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The version is joined by the compiler to the literals beside it, so CONTESTLOG_VERSION must
    // itself be a string literal.
    EXPECT_EQ(version.out, "qslsheet (contestlog) " CONTESTLOG_VERSION "\n");

    // There is no L.qsl in this folder, so status 2 and this message show that the date is
    // rejected before the missing file is reported. The whole of standard error is compared: no
    // usage follows here.
    const ProgramResult bad_date = qslsheet_run(dir, {"L"}, {"env", "SOURCE_DATE_EPOCH=soon"});
    EXPECT_EQ(bad_date.exit_status, 2);
    EXPECT_EQ(bad_date.err,
              "qslsheet: SOURCE_DATE_EPOCH: 'soon' is not a count of seconds since 1970\n");
}

// Options go before or after the name, in any order, and --output names
// the PDF: every command line here makes the same bytes.
TEST(QslsheetCli, OptionsBeforeOrAfterTheName) {
    ScratchDir dir;
    write_file(dir / "N.qsl", numbered_labels(20));
    // The reference PDF that every later run in this test must reproduce. Start 3 with 20 labels
    // uses 22 places of a sheet of 14, hence the two sheets expected below.
    ASSERT_EQ(qslsheet_run(dir, {"--outline", "--sheet", "l7163", "--start", "3", "N"}).exit_status,
              0);
    const std::string expected = read_file(dir / "N.pdf");
    // The PDF is removed here and after each run, so that one left by an earlier run cannot pass
    // for the result of the next.
    fs::remove(dir / "N.pdf");
    // The last line also covers the --option=value form and a name given with its extension; the
    // PDF must still be N.pdf, not N.qsl.pdf.
    const std::vector<std::string> lines[] = {
        {"N", "--outline", "--sheet", "l7163", "--start", "3"},
        {"--sheet", "l7163", "N", "--start", "3", "--outline"},
        {"--start=3", "N.qsl", "--sheet=l7163", "--outline"},
    };
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const ProgramResult r = qslsheet_run(dir, args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, summary(20, 2, "l7163"));
        EXPECT_TRUE(read_file(dir / "N.pdf") == expected);
        fs::remove(dir / "N.pdf");
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "sheets.pdf", "--outline", "N", "--sheet", "l7163",
                                   "--start", "3"},
          std::vector<std::string>{"--outline", "--sheet", "l7163", "--start", "3", "N", "--output",
                                   "sheets.pdf"}}) {
        const ProgramResult r = qslsheet_run(dir, args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_TRUE(read_file(dir / "sheets.pdf") == expected);
        // --output takes the place of the default name: no second PDF may appear beside it.
        EXPECT_FALSE(fs::exists(dir / "N.pdf"));
        fs::remove(dir / "sheets.pdf");
    }
    // After "--" a name that begins with '-' is a name.
    write_file(dir / "-n.qsl", numbered_labels(20));
    const ProgramResult r =
        qslsheet_run(dir, {"--outline", "--sheet", "l7163", "--start", "3", "--", "-n"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(read_file(dir / "-n.pdf") == expected);
}

// "-" reads the labels from standard input, a pipe here, into the PDF that
// --output names; messages name the input "standard input".
TEST(QslsheetCli, LabelsFromStandardInput) {
    ScratchDir dir;
    write_file(dir / "contest.qsl", example_labels());
    ASSERT_EQ(qslsheet_run(dir, {"contest"}).exit_status, 0);
    const std::string expected = read_file(dir / "contest.pdf");

    // run_program is called directly because qslsheet_run always gives an empty input. kFixedDate
    // then has to be passed by hand, or the bytes would differ from expected in their date.
    ProgramResult r = run_program(QSLSHEET_PATH, {"-", "--output", "piped.pdf"}, dir.path(),
                                  example_labels(), kFixedDate);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // 112 labels at 30 to a sheet fill three sheets and 22 places of a fourth.
    EXPECT_EQ(r.out, summary(112, 4, "avery5160"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir / "piped.pdf") == expected);

    r = run_program(QSLSHEET_PATH, {"-o", "empty.pdf", "-"}, dir.path(), "", kFixedDate);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qslsheet: standard input: no labels in the file, no PDF written\n");
    EXPECT_FALSE(fs::exists(dir / "empty.pdf"));

    // The labels come from the input but a short last label is only a warning, so the run still
    // succeeds, just as it does with a file.
    r = run_program(QSLSHEET_PATH, {"-o", "short.pdf", "-"}, dir.path(), dos("A\nB\n"), kFixedDate);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "qslsheet: standard input: the last label (label 1) has only 2 of 6 lines\n");
}

// A label file that is a FIFO is read once, as a writer feeds it: a second
// opening would wait for a writer that never comes.
TEST(QslsheetCli, LabelFileFromAFifo) {
    ScratchDir dir;
    // A plain copy for the writer to feed into the FIFO; contest.qsl, with the same bytes, makes
    // the PDF to compare with.
    write_file(dir / "labels", example_labels());
    write_file(dir / "contest.qsl", example_labels());
    ASSERT_EQ(qslsheet_run(dir, {"contest"}).exit_status, 0);
    const std::string expected = read_file(dir / "contest.pdf");

    ASSERT_EQ(::mkfifo((dir / "fifo.qsl").c_str(), 0600), 0);
    // Both sides end after a while whatever happens, so that a fault shows
    // as a failure, not as a test that never ends.
    const pid_t writer = test_support::start_program(
        "timeout", {"20", "sh", "-c", "cat labels > fifo.qsl"}, dir.path());
    // env comes first and starts timeout, which starts qslsheet, so the date reaches the program
    // through both. If it hangs, timeout ends it with status 124 and the check for 0 fails.
    std::vector<std::string> wrapper = kFixedDate;
    wrapper.insert(wrapper.end(), {"timeout", "20"});
    const ProgramResult r = qslsheet_run(dir, {"fifo"}, wrapper);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, summary(112, 4, "avery5160"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir / "fifo.pdf") == expected);
    // Collects the writer, so that no process is left behind. Status 0 also shows that cat could
    // write all the labels, with no reader gone too early and no timeout.
    EXPECT_EQ(test_support::wait_program(writer).exit_status, 0);
}

// A PDF that would be the label file itself, by a link or by name, is
// refused before anything is written: the labels stay as they were.
TEST(QslsheetCli, ThePdfIsNeverTheLabelFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string link;  // "symbolic", "hard" or none: how contest.pdf is made
        std::vector<std::string> wrapper;
        std::string err;
    };
    const std::string err =
        "qslsheet: cannot write contest.pdf: it is the same file as contest.qsl\n";
    // In the last case the shell receives the program as $0 and its arguments as "$@", and
    // replaces itself by it with the label file as standard input. The input has no name there, so
    // the clash can be noticed only from the open file itself.
    const Case cases[] = {
        {"a symbolic link", {"contest"}, "symbolic", kFixedDate, err},
        {"a hard link", {"contest"}, "hard", kFixedDate, err},
        {"a hard link, the name completed", {"contest.qsl"}, "hard", kFixedDate, err},
        {"--output naming it",
         {"-o", "contest.qsl", "contest"},
         "",
         kFixedDate,
         "qslsheet: cannot write contest.qsl: it is the same file as contest.qsl\n"},
        {"standard input from it",
         {"-", "-o", "contest.qsl"},
         "",
         {"sh", "-c", "exec \"$0\" \"$@\" < contest.qsl"},
         "qslsheet: cannot write contest.qsl: it is the same file as standard input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_file(dir / "contest.qsl", example_labels());
        // The target of a symbolic link is resolved from the folder the link is in, so the bare
        // name is enough. A hard link is made at once from the test's own working folder and needs
        // the full path.
        if (c.link == "symbolic") fs::create_symlink("contest.qsl", dir / "contest.pdf");
        if (c.link == "hard") fs::create_hard_link(dir / "contest.qsl", dir / "contest.pdf");
        const ProgramResult r = qslsheet_run(dir, c.args, c.wrapper);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / "contest.qsl"), example_labels());
        // The link itself must survive too: replacing it by a regular file would leave the labels
        // whole but still change what the user had.
        EXPECT_EQ(fs::is_symlink(dir / "contest.pdf"), c.link == "symbolic");
        EXPECT_EQ(test_support::temporary_files(dir.path()), std::vector<std::string>{});
    }
}

// More sheets than one node of libharu's page tree holds (32,767) used to
// fail; past 1,024 they go to a tree of nodes. One label a sheet makes
// thousands of pages from a small file.
TEST(QslsheetCli, ThousandsOfSheetsMakeOnePdf) {
    ScratchDir dir;
    // At one label a sheet this gives 2500 pages, enough for two full nodes of 1,024 and a third
    // that is partly filled.
    const std::size_t labels = 2500;
    write_file(dir / "N.qsl", numbered_labels(labels));
    // The fields are paper, columns, rows, width, height, left, top and the two pitches, in mm.
    // One column and one row make a single label a sheet, so every label is at place 0 of its own
    // page.
    const std::string sheet = "custom:letter,1,1,66.675,25.4,4.7625,12.7,66.675,25.4";
    const ProgramResult r = qslsheet_run(dir, {"--sheet", sheet, "N"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, summary(labels, labels, sheet));
    const ProgramResult check = tool(dir, {"qpdf", "--check", "N.pdf"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    const std::string pdf = read_file(dir / "N.pdf");
    EXPECT_NE(pdf.find("/Count 1024"), std::string::npos);  // a node of the tree
    const std::string last = std::to_string(labels);
    // With -f and -l pdfinfo also prints a size line for each page in that range, here only the
    // last page.
    const std::string info = tool(dir, {"pdfinfo", "-f", last, "-l", last, "N.pdf"}).out;
    EXPECT_EQ(info_line(info, "Pages:"), "Pages:           " + last);
    // Every page takes its size from the root of the tree.
    EXPECT_EQ(info_line(info, "Page " + last + " size:"),
              "Page " + last + " size:  612 x 792 pts (letter)");
    Sheet custom;
    std::string reason;
    ASSERT_TRUE(qslsheet::parse_sheet(sheet, custom, reason));
    // 27 is the length of the longest line, "Confirming QSO with:  N2500": 22 characters, the N
    // and four digits. It has to follow the number of labels.
    const auto text = qslsheet::place_text(custom, 27);
    ASSERT_TRUE(text);
    // The first page, the first one past a full node of 1,024, and the last: a page hung in the
    // wrong order in the tree would show another number.
    for (std::size_t n : {std::size_t{1}, std::size_t{1025}, labels}) {
        EXPECT_EQ(text_in(dir, "N.pdf", static_cast<int>(n), qslsheet::label_rect(custom, 0),
                          0.6 * text->size),
                  (Lines{"Confirming QSO with:  N" + std::to_string(n), "", "line 3", "line 4"}))
            << "label " << n;
    }
}

// Each block uses a fresh folder for one failure: a missing label file, a folder in its place, a
// PDF that grows past a size limit, and a folder where the PDF belongs. All must end with status 1
// and a message that names the file.
TEST(QslsheetCli, FilesThatCannotBeReadOrWritten) {
    {
        ScratchDir dir;
        const ProgramResult r = qslsheet_run(dir, {"contest"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qslsheet: cannot open contest.qsl: No such file or directory\n");
    }
    {
        ScratchDir dir;
        fs::create_directory(dir / "contest.qsl");
        const ProgramResult r = qslsheet_run(dir, {"contest"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, "qslsheet: cannot open contest.qsl: Is a directory\n");
    }
    {
        // A PDF that cannot be written whole leaves the old one as it was
        // and no temporary file.
        ScratchDir dir;
        write_file(dir / "contest.qsl", example_labels());
        write_file(dir / "contest.pdf", "the old sheets");
        std::vector<std::string> wrapper = test_support::file_size_limit(2000);
        // The date setting is inserted in front, so env runs the command that sets the limit, and
        // that one runs qslsheet.
        wrapper.insert(wrapper.begin(), kFixedDate.begin(), kFixedDate.end());
        const ProgramResult r = qslsheet_run(dir, {"contest"}, wrapper);
        // Writing past a file size limit raises SIGXFSZ, which by default kills the process. The
        // run has to end on its own instead, so that it can report the error and clean up.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qslsheet: contest.pdf: File too large\n");
        EXPECT_EQ(read_file(dir / "contest.pdf"), "the old sheets");
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        // Only contest.qsl and the old contest.pdf may be there; a third entry would be a
        // temporary file left behind.
        EXPECT_EQ(files, 2u);
    }
    {
        // A folder where the PDF should go.
        ScratchDir dir;
        write_file(dir / "contest.qsl", example_labels());
        fs::create_directory(dir / "contest.pdf");
        const ProgramResult r = qslsheet_run(dir, {"contest"});
        EXPECT_EQ(r.exit_status, 1);
        // The failure may come when the file is created or later, when it is put in place, so
        // either message is accepted and the system's reason after it is left open.
        EXPECT_EQ(r.err.rfind("qslsheet: contest.pdf: ", 0) == 0 ||
                      r.err.rfind("qslsheet: cannot create contest.pdf: ", 0) == 0,
                  true)
            << r.err;
        EXPECT_TRUE(fs::is_directory(dir / "contest.pdf"));
    }
}

}  // namespace
