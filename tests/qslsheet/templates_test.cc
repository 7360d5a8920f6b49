// The label templates: a small folder of them written here (lengths in
// every unit, two layouts, a paper of the folder's own, an Other paper,
// rounded corners with a wider margin, an alias, a CD label, broken files),
// read back from the PDFs the real qslsheet makes of them; and, where
// glabels-data is installed, every template of the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "logfile/version.h"
#include "qslsheet/layout.h"
#include "qslsheet/qslsheet.h"
#include "qslsheet/sheets.h"
#include "qslsheet/templates.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::dos;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

const std::vector<std::string> kFixedDate = {"env", "SOURCE_DATE_EPOCH=690854447"};
constexpr double kPt = 72.0 / 25.4;  // points in a mm

ProgramResult qslsheet_run(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run_program(QSLSHEET_PATH, args, dir.path(), {}, kFixedDate);
}

ProgramResult tool(const fs::path& dir, const std::vector<std::string>& command,
                   std::string_view input = {}) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    ProgramResult r = run_program(command[0], args, dir, input);
    if (r.exit_status == 127) ADD_FAILURE() << command[0] << " is missing";
    return r;
}

bool package_installed() {
    return fs::is_directory(qslsheet::kPackageTemplates);
}

// The folder of the tests' own templates. Each length is written in
// another unit; the numbers below them are the same lengths in mm.
const char kFixture[] = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Qsltest" part="IN" size="US-Letter" _description="Inches">
    <Meta category="label"/>
    <Label-rectangle id="0" width="4in" height="1.5in">
      <Layout nx="2" ny="6" x0="0.25in" y0="0.5in" dx="4in" dy="1.75in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="MM" size="A4" _description="Millimetres, rounded corners">
    <Label-rectangle id="0" width="70mm" height="42.3mm" round="3mm">
      <Markup-margin size="3mm"/>
      <Layout nx="3" ny="7" x0="0mm" y0="0.55mm" dx="70mm" dy="42.3mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="ALIAS" equiv="MM"/>
  <Template brand="Qsltest" part="CM" size="A4" _description="Centimetres">
    <Label-rectangle id="0" width="6.35cm" height="3.81cm">
      <Layout nx="3" ny="7" x0="0.72cm" y0="1.515cm" dx="6.604cm" dy="3.81cm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="PT" size="A4" description="Points">
    <Label-rectangle id="0" width="288" height="108 pt">
      <Layout nx="2" ny="7" x0="13.18" y0="42.94pt" dx="288pt" dy="108"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="PC" size="Other" width="51pc" height="66pc" _description="Picas">
    <Label-rectangle id="0" width="24pc" height="9pc">
      <Layout nx="0x2" ny="06" x0="1.5pc" y0="6pc" dx="24pc" dy="10pc"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="TWO" size="A4" _description="Two layouts">
    <Label-rectangle id="0" width="60mm" height="40mm">
      <Layout nx="3" ny="2" x0="10mm" y0="10mm" dx="65mm" dy="45mm"/>
      <Layout nx="2" ny="3" x0="40mm" y0="110mm" dx="70mm" dy="50mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="HALF" size="Qsl-Half" _description="A paper of the folder">
    <Label-rectangle id="0" width="60mm" height="30mm">
      <Layout nx="2" ny="6" x0="10mm" y0="10mm" dx="68mm" dy="32mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Qsltest" part="CD" size="A4" _description="CD labels">
    <Label-cd id="0" radius="58.5mm" hole="20.5mm">
      <Layout nx="1" ny="2" x0="46.5mm" y0="21.75mm" dx="0" dy="136.5mm"/>
    </Label-cd>
  </Template>
  <Template brand="Qsltest" part="TINY" size="A4" _description="Small labels">
    <Label-rectangle id="0" width="38.1mm" height="12.7mm">
      <Layout nx="5" ny="21" x0="4.5mm" y0="15mm" dx="40.6mm" dy="12.7mm"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)";

const char kFixturePapers[] = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="Qsl-Half" name="Half" pwg_size="x_half" width="148mm" height="210mm"/>
</Glabels-paper-sizes>
)";

// Not sound XML: the error is on line 4.
const char kBroken[] = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Qsltest" part="BROKEN" size="A4">
  </Templat>
</Glabels-templates>
)";

void write_fixture(const fs::path& folder) {
    fs::create_directories(folder);
    write_file(folder / "qsltest-templates.xml", kFixture);
    write_file(folder / "paper.xml", kFixturePapers);
    write_file(folder / "broken.xml", kBroken);
}

struct Box {
    double left, top, right, bottom;  // mm from the paper's top left corner
};

// The label outlines of page 1 of a PDF, from its page content: each
// rectangle ("re") or closed path of lines and curves ("m" ... "h"), as
// its bounding box.
std::vector<Box> outlines(const fs::path& dir, const std::string& pdf, double page_height_pt) {
    EXPECT_EQ(
        tool(dir, {"qpdf", "--qdf", "--object-streams=disable", pdf, "plain.pdf"}).exit_status, 0);
    std::istringstream in(read_file(dir / "plain.pdf"));
    std::vector<Box> boxes;
    std::string line;
    bool in_path = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const auto add = [&] {
        boxes.push_back(
            {x0 / kPt, (page_height_pt - y1) / kPt, x1 / kPt, (page_height_pt - y0) / kPt});
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        const std::string op = w.back();
        if (op != "re" && op != "m" && op != "l" && op != "c" && op != "h") continue;
        std::vector<double> n;
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            n.push_back(std::stod(w[i]));
        if (op == "re" && n.size() == 4) {
            x0 = n[0], y0 = n[1], x1 = n[0] + n[2], y1 = n[1] + n[3];
            add();
        } else if (op == "m" && n.size() == 2) {
            in_path = true;
            x0 = x1 = n[0], y0 = y1 = n[1];
        } else if (in_path && (op == "l" || op == "c")) {
            for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
                x0 = std::min(x0, n[i]), x1 = std::max(x1, n[i]);
                y0 = std::min(y0, n[i + 1]), y1 = std::max(y1, n[i + 1]);
            }
        } else if (in_path && op == "h") {
            in_path = false;
            add();
        }
    }
    return boxes;
}

// The words on page 1, as pdftotext -bbox places them.
std::vector<Box> words(const fs::path& dir, const std::string& pdf) {
    const ProgramResult r = tool(dir, {"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    std::vector<Box> boxes;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("<word ") == std::string::npos) continue;
        const auto number = [&](const std::string& key) {
            const std::size_t at = line.find(key + "=\"");
            return std::stod(line.substr(at + key.size() + 2)) / kPt;
        };
        boxes.push_back({number("xMin"), number("yMin"), number("xMax"), number("yMax")});
    }
    return boxes;
}

// A block of labels as the template says it, in mm.
struct Block {
    int columns, rows;
    double left, top, hpitch, vpitch;
};

// A file of n labels, each "LABEL n" and five short lines.
std::string labels(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "LABEL " + std::to_string(i) + "\nline 2\nline 3\nline 4\nline 5\nline 6\n";
    return dos(text);
}

// Each template of the folder on a sheet of its own: the page's size, and
// each label's outline where the template puts it, within 0.1 mm; the text
// inside the label's margin (2 mm, or the template's wider one).
TEST(Templates, LabelsWhereTheTemplateSaysInEveryUnit) {
    struct Case {
        const char* sheet;
        double paper_width, paper_height;  // mm
        double width, height;              // the label, mm
        double margin;                     // mm
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"Qsltest IN", 215.9, 279.4, 101.6, 38.1, 2, {{2, 6, 6.35, 12.7, 101.6, 44.45}}},
        {"qsltest mm", 210, 297, 70, 42.3, 3, {{3, 7, 0, 0.55, 70, 42.3}}},
        {"QSLTEST-ALIAS", 210, 297, 70, 42.3, 3, {{3, 7, 0, 0.55, 70, 42.3}}},
        {"qsltest_cm", 210, 297, 63.5, 38.1, 2, {{3, 7, 7.2, 15.15, 66.04, 38.1}}},
        {"Qsltest PT", 210, 297, 101.6, 38.1, 2, {{2, 7, 13.18 / kPt, 42.94 / kPt, 101.6, 38.1}}},
        {"Qsltest PC", 215.9, 279.4, 101.6, 38.1, 2, {{2, 6, 6.35, 25.4, 101.6, 42.3333}}},
        {"Qsltest TWO", 210, 297, 60, 40, 2, {{3, 2, 10, 10, 65, 45}, {2, 3, 40, 110, 70, 50}}},
        {"Qsltest HALF", 148, 210, 60, 30, 2, {{2, 6, 10, 10, 68, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        ScratchDir dir;
        write_fixture(dir / "mine");
        std::vector<Box> expected;
        for (const Block& b : c.blocks)
            for (int row = 0; row < b.rows; ++row)
                for (int column = 0; column < b.columns; ++column) {
                    const double left = b.left + column * b.hpitch;
                    const double top = b.top + row * b.vpitch;
                    expected.push_back({left, top, left + c.width, top + c.height});
                }
        write_file(dir / "L.qsl", labels(static_cast<int>(expected.size())));
        const ProgramResult r =
            qslsheet_run(dir, {"--templates", "mine", "--sheet", c.sheet, "--outline", "L"});
        EXPECT_EQ(r.exit_status, 0);
        // The broken file of the folder is named, with its line, and passed
        // over.
        EXPECT_EQ(r.err,
                  "qslsheet: mine/broken.xml:4: Opening and ending tag mismatch: Template line 3 "
                  "and Templat (the file is skipped)\n");
        ASSERT_TRUE(fs::exists(dir / "L.pdf")) << r.err;
        EXPECT_EQ(tool(dir.path(), {"qpdf", "--check", "L.pdf"}).exit_status, 0);
        const std::string info = tool(dir.path(), {"pdfinfo", "L.pdf"}).out;
        char size[128];
        std::snprintf(size, sizeof size, "%g x %g pts",
                      std::round(c.paper_width * kPt * 1000) / 1000,
                      std::round(c.paper_height * kPt * 1000) / 1000);
        EXPECT_NE(info.find(std::string("Page size:       ") + size), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;

        const std::vector<Box> got = outlines(dir.path(), "L.pdf", c.paper_height * kPt);
        ASSERT_EQ(got.size(), expected.size());
        const std::vector<Box> text = words(dir.path(), "L.pdf");
        EXPECT_EQ(text.size(), 12 * expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Box& e = expected[i];
            EXPECT_NEAR(got[i].left, e.left, 0.1) << "label " << i + 1;
            EXPECT_NEAR(got[i].top, e.top, 0.1) << "label " << i + 1;
            EXPECT_NEAR(got[i].right, e.right, 0.1) << "label " << i + 1;
            EXPECT_NEAR(got[i].bottom, e.bottom, 0.1) << "label " << i + 1;
            // The words of the label: those whose box begins inside it.
            std::size_t inside = 0;
            for (const Box& w : text) {
                if (w.left < e.left || w.left > e.right || w.top < e.top || w.top > e.bottom)
                    continue;
                ++inside;
                EXPECT_GE(w.left, e.left + c.margin - 0.01) << "label " << i + 1;
                EXPECT_LE(w.right, e.right - c.margin + 0.01) << "label " << i + 1;
                EXPECT_GE(w.top, e.top + c.margin - 0.01) << "label " << i + 1;
                EXPECT_LE(w.bottom, e.bottom - c.margin + 0.01) << "label " << i + 1;
            }
            EXPECT_EQ(inside, 12u) << "label " << i + 1;
        }
    }
}

// Rounded corners are drawn as curves; square ones as rectangles.
TEST(Templates, RoundedCornersAreDrawn) {
    ScratchDir dir;
    write_fixture(dir / "mine");
    write_file(dir / "L.qsl", labels(2));
    ASSERT_EQ(qslsheet_run(dir, {"--templates", "mine", "--sheet", "Qsltest MM", "--outline", "L"})
                  .exit_status,
              0);
    ASSERT_EQ(tool(dir.path(), {"qpdf", "--qdf", "--object-streams=disable", "L.pdf", "p.pdf"})
                  .exit_status,
              0);
    const std::string page = read_file(dir / "p.pdf");
    const auto count = [&](const std::string& op) {
        std::size_t n = 0;
        for (std::size_t at = page.find(op); at != std::string::npos; at = page.find(op, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(" c\n"), 8u);  // four corners of each of the two labels
    EXPECT_EQ(count(" re\n"), 0u);
}

// --start counts the places of every layout in turn: place 7 of Qsltest
// TWO is the first of its second layout.
TEST(Templates, StartCountsAcrossLayouts) {
    ScratchDir dir;
    write_fixture(dir / "mine");
    fs::remove(dir / "mine" / "broken.xml");
    write_file(dir / "L.qsl", labels(2));
    const ProgramResult r = qslsheet_run(
        dir, {"--templates", "mine", "--sheet", "Qsltest TWO", "--start", "7", "--outline", "L"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Box> got = outlines(dir.path(), "L.pdf", 297 * kPt);
    const Box expected[] = {{40, 110, 100, 150}, {110, 110, 170, 150}};
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].left, expected[i].left, 0.1) << i;
        EXPECT_NEAR(got[i].top, expected[i].top, 0.1) << i;
        EXPECT_NEAR(got[i].right, expected[i].right, 0.1) << i;
        EXPECT_NEAR(got[i].bottom, expected[i].bottom, 0.1) << i;
    }
}

// What a sheet of the templates is refused for, and how names are matched.
TEST(Templates, NamesAndRefusals) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line of standard error after the broken file's warning
    };
    const std::string too_small =
        "qslsheet: sheet \"Qsltest TINY\": the labels, 38.1 x 12.7 mm, are too small for six lines "
        "of 6 pt text, which need 19.24 mm of height\n";
    const Case cases[] = {
        {{"--sheet", "Qsltest CD"},
         2,
         "qslsheet: sheet \"Qsltest CD\": CD labels cannot hold a QSL label\n"},
        {{"--sheet", "qsltest tiny"}, 2, too_small},
        {{"--sheet", "Qsltest NONE"},
         2,
         "qslsheet: --sheet Qsltest NONE: unknown sheet 'Qsltest NONE'\n"},
        // A blank, '-' or '_' between the words, not none.
        {{"--sheet", "QsltestIN"}, 2, "qslsheet: --sheet QsltestIN: unknown sheet 'QsltestIN'\n"},
        {{"--sheet", "Qsltest BROKEN"},
         2,
         "qslsheet: --sheet Qsltest BROKEN: unknown sheet 'Qsltest BROKEN'\n"},
        {{"--sheet", "Qsltest IN", "--start", "13"},
         2,
         "qslsheet: --start 13: Qsltest IN has 12 labels\n"},
        {{"--sheet", "--Qsltest  _IN-"}, 0, ""},
    };
    const std::string broken =
        "qslsheet: mine/broken.xml:4: Opening and ending tag mismatch: Template line 3 and "
        "Templat (the file is skipped)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ScratchDir dir;
        write_fixture(dir / "mine");
        write_file(dir / "L.qsl", labels(1));
        std::vector<std::string> args = {"--templates", "mine", "L"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = qslsheet_run(dir, args);
        EXPECT_EQ(r.exit_status, c.status);
        ASSERT_EQ(r.err.substr(0, broken.size()), broken);
        EXPECT_EQ(r.err.substr(broken.size(), c.err.size()), c.err);
        if (c.status == 2) {
            EXPECT_EQ(r.err.substr(broken.size() + c.err.size(), 31),
                      "Usage: qslsheet [OPTIONS] NAME\n");
        }
        EXPECT_EQ(fs::exists(dir / "L.pdf"), c.status == 0);
    }
}

// --list-sheets WORD: the sheets whose name or description holds it, in
// any case; the templates of CD labels are not among them.
TEST(Templates, ListSheets) {
    ScratchDir dir;
    write_fixture(dir / "mine");
    const std::string broken =
        "qslsheet: mine/broken.xml:4: Opening and ending tag mismatch: Template line 3 and "
        "Templat (the file is skipped)\n";
    ProgramResult r = qslsheet_run(dir, {"--templates", "mine", "--list-sheets", "QSLtest"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, broken);
    EXPECT_EQ(r.out,
              "Qsltest IN     US-Letter            2 x 6          101.6 x 38.1 mm  Inches\n"
              "Qsltest MM     A4                   3 x 7          70 x 42.3 mm     "
              "Millimetres, rounded corners\n"
              "Qsltest ALIAS  A4                   3 x 7          70 x 42.3 mm     "
              "Millimetres, rounded corners\n"
              "Qsltest CM     A4                   3 x 7          63.5 x 38.1 mm   Centimetres\n"
              "Qsltest PT     A4                   2 x 7          101.6 x 38.1 mm  Points\n"
              "Qsltest PC     Other 215.9x279.4mm  2 x 6          101.6 x 38.1 mm  Picas\n"
              "Qsltest TWO    A4                   3 x 2 + 2 x 3  60 x 40 mm       Two layouts\n"
              "Qsltest HALF   Qsl-Half             2 x 6          60 x 30 mm       "
              "A paper of the folder\n"
              "Qsltest TINY   A4                   5 x 21         38.1 x 12.7 mm   Small labels\n");
    r = qslsheet_run(dir, {"--templates", "mine", "--list-sheets", "picas"});
    EXPECT_EQ(r.out.substr(0, 11), "Qsltest PC ");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    // The built-in sheets are listed too, first.
    r = qslsheet_run(dir, {"--list-sheets", "zweckform3474"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.substr(0, 14), "zweckform3474 ");
}

// Without glabels-data the built-in sheets work as ever, and a template's
// name says what is missing.
TEST(Templates, WithoutThePackage) {
    ScratchDir dir;
    write_file(dir / "L.qsl", labels(1));
    const auto in_process = [&](std::vector<std::string> args, std::string& out, std::string& err) {
        test_support::Capture o, e;
        args.insert(args.begin(), "qslsheet");
        std::vector<char*> argv = test_support::argv_of(args);
        const int status =
            qslsheet::main_program(static_cast<int>(args.size()), argv.data(), "690854447",
                                   {o.file(), e.file()}, (dir / "no-such-folder").string());
        out = o.text();
        err = e.text();
        return status;
    };
    const std::string missing = "the label templates are not installed (" +
                                (dir / "no-such-folder").string() +
                                "; Debian package glabels-data)";
    std::string out, err;
    EXPECT_EQ(in_process({"--sheet", "Herma 4283", (dir / "L").string()}, out, err), 2);
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "qslsheet: --sheet Herma 4283: " + missing + "\n");
    EXPECT_EQ(in_process({"--list-sheets"}, out, err), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
    EXPECT_EQ(err, "qslsheet: " + missing + ": the built-in sheets only\n");
    EXPECT_EQ(in_process({"--sheet", "l7160", (dir / "L").string()}, out, err), 0);
    EXPECT_EQ(err, "");
}

// Files of a --templates folder that cannot be read are named, with the
// line where there is one, and passed over; the other files are read.
TEST(Templates, BrokenFilesAreSkippedWithTheirLine) {
    const std::string good = R"(<Glabels-templates><Template brand="Qsltest" part="OK" size="A4">
<Label-rectangle id="0" width="70mm" height="37mm"><Layout nx="3" ny="8" x0="0" y0="4mm" dx="70mm" dy="37mm"/></Label-rectangle>
</Template></Glabels-templates>
)";
    const auto label = [](const std::string& attributes, const std::string& inside) {
        return "<?xml version=\"1.0\"?>\n<Glabels-templates>\n"
               "<Template brand=\"Qsltest\" part=\"X\" size=\"A4\">\n"
               "<Label-rectangle id=\"0\" " +
               attributes + ">\n" + inside +
               "\n</Label-rectangle>\n</Template>\n</Glabels-templates>\n";
    };
    const std::string layout = "<Layout nx=\"1\" ny=\"1\"/>";
    struct Case {
        std::string text;
        std::string warning;           // after "FILE:"
        std::string dtd_warning = {};  // where the DTD finds the fault first
    };
    std::vector<Case> cases = {
        {"", " the file is empty (the file is skipped)"},
        {"<Glabels-templates>\n<Template brand=\"a\" part=\"b\">\n",
         "3: Premature end of data in tag Template line 2 (the file is skipped)"},
        {label("width=\"7 furlong\" height=\"37mm\"", layout),
         "4: width \"7 furlong\" is not a length (the file is skipped)"},
        {label("width=\"70mm\" height=\"nan\"", layout),
         "4: height \"nan\" is not a length (the file is skipped)"},
        {label("width=\"70mm\" height=\"37mm\"", "<Layout nx=\"0\" ny=\"1\"/>"),
         "5: nx \"0\" is not a count from 1 to 1000 (the file is skipped)"},
        {label("width=\"70mm\" height=\"37mm\"", "<Layout nx=\"3\" ny=\"1e3\"/>"),
         "5: ny \"1e3\" is not a count from 1 to 1000 (the file is skipped)"},
        {label("width=\"70mm\" height=\"0\"", layout),
         "4: a label of 70 x 0 mm (the file is skipped)"},
        {label("width=\"70mm\" height=\"37mm\"", ""),
         "4: a label without a Layout (the file is skipped)"},
        {"<Glabels-templates>\n<Template brand=\"a\" part=\"b\" "
         "size=\"A99\"/>\n</Glabels-templates>",
         "2: unknown paper size \"A99\" (the file is skipped)"},
        {"<Glabels-templates>\n<Template brand=\"a\" size=\"A4\"/>\n</Glabels-templates>",
         "2: Template needs part (the file is skipped)",
         "2: Element Template does not carry attribute part (the file is skipped)"},
        {"<html>\n</html>\n", "1: not a file of label templates (the file is skipped)",
         "1: No declaration for element html (the file is skipped)"},
        {"<Glabels-templates>\n\n<Template brand=\"a\" part=\"b\" "
         "equiv=\"c\"/>\n</Glabels-templates>",
         "3: a b is the same as a c, which no template is (the template is skipped)"},
    };
    if (package_installed()) {
        // What only the DTD refuses.
        cases.push_back({label("width=\"70mm\" height=\"37mm\" colour=\"red\"", layout),
                         "4: No declaration for attribute colour of element Label-rectangle (the "
                         "file is skipped)"});
    } else {
        cases.push_back({label("width=\"70mm\" height=\"37mm\"", layout + "<Foo/>"),
                         "5: a Label-rectangle may not hold Foo (the file is skipped)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        ScratchDir dir;
        write_file(dir / "a-good.xml", good);
        write_file(dir / "b-bad.xml", c.text);
        qslsheet::TemplateSet set;
        std::vector<std::string> warnings;
        std::string folder, reason;
        const std::vector<std::string> folders = {dir.path().string()};
        ASSERT_TRUE(qslsheet::load_templates(
            package_installed() ? qslsheet::kPackageTemplates : "", folders, set,
            [&](const std::string& where, const std::string& why) {
                warnings.push_back(where + ": " + why);
            },
            folder, reason));
        const std::string& warning =
            package_installed() && !c.dtd_warning.empty() ? c.dtd_warning : c.warning;
        EXPECT_EQ(warnings, std::vector<std::string>{(dir / "b-bad.xml").string() + ":" + warning});
        EXPECT_NE(qslsheet::find_template(set, "qsltest ok"), nullptr);
    }

    // A folder that cannot be read ends the run.
    ScratchDir dir;
    write_file(dir / "L.qsl", labels(1));
    const ProgramResult r =
        qslsheet_run(dir, {"--templates", "nowhere", "--sheet", "Herma 4283", "L"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "qslsheet: nowhere: No such file or directory\n");
}

// The normalised bytes of a PDF: the version in its Creator and the table
// of offsets at its end taken out, so that a new version number is no
// change.
std::string sha256_of_pdf(const fs::path& dir, std::string pdf) {
    const std::string version = "(qslsheet \\050contestlog\\051 " CONTESTLOG_VERSION ")";
    const std::size_t at = pdf.find(version);
    EXPECT_NE(at, std::string::npos);
    pdf.replace(at, version.size(), "(qslsheet \\050contestlog\\051 VERSION)");
    pdf.erase(pdf.rfind("\nxref\n") + 1);
    const ProgramResult r = tool(dir, {"sha256sum"}, pdf);
    return r.out.substr(0, 64);
}

// The built-in sheets make the PDFs they made before there were templates,
// byte for byte (but for the version), whatever templates are read.
TEST(Templates, BuiltInSheetsUnchanged) {
    struct Case {
        std::vector<std::string> args;
        const char* sha256;
    };
    const std::vector<std::string> moved = {"--outline", "--start", "5", "--offset", "1.5,-2"};
    const auto with = [&](const char* sheet, bool outline) {
        std::vector<std::string> args = {"--sheet", sheet};
        if (outline) args.insert(args.end(), moved.begin(), moved.end());
        return args;
    };
    const Case cases[] = {
        {with("avery5160", false),
         "50de5bece3469f0baedf24d94acf1afe9cc517be1fa3e3ea8f907eb0e3dd4410"},
        {with("avery5160", true),
         "8c3bd3f8610507d0bdd9c03b6046ef7abf1fcb5b59a2eac684056489e53d4dd4"},
        {with("l7160", false), "e7cd16d1e371aefa43083a85bce737a97e65b79a40496c11ee62afe66973d411"},
        {with("l7160", true), "ddc6c37870acbfb0bf0e336b3a7985092fdea390b61f15f952a1b055aeab8333"},
        {with("l7163", false), "72084449b488191ed23547ba07be3251e46fc26a26ad8a6de8d97ae18b44819a"},
        {with("l7163", true), "ff639044cf97dd412b50268e61d38cf8e3cf3306baff291499f69c0f5bacbece"},
        {with("zweckform3474", false),
         "b6c84a1353397f9565dbdc02d30f3d3cc3756290201ea737ff401d62f2617230"},
        {with("zweckform3474", true),
         "3e139e162f77003e0e16d1b54183abd534e408082e72e8816459b8ccc6e2429b"},
    };
    for (const Case& c : cases) {
        for (const bool templates : {false, true}) {
            SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " moved" : "") +
                         (templates ? " with templates" : ""));
            ScratchDir dir;
            write_file(dir / "contest.qsl", test_support::example_labels(QSL_PATH, EXAMPLES_DIR));
            std::vector<std::string> args = c.args;
            args.push_back("contest");
            if (templates) {
                write_fixture(dir / "mine");
                fs::remove(dir / "mine" / "broken.xml");
                args.insert(args.end(), {"--templates", "mine"});
            }
            const ProgramResult r = qslsheet_run(dir, args);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(sha256_of_pdf(dir.path(), read_file(dir / "contest.pdf")), c.sha256);
        }
    }
}

// The templates of glabels-data, read once.
const qslsheet::TemplateSet& package() {
    static const qslsheet::TemplateSet set = [] {
        qslsheet::TemplateSet s;
        std::string folder, reason;
        std::vector<std::string> warnings;
        qslsheet::load_templates(
            qslsheet::kPackageTemplates, {}, s,
            [&](const std::string& where, const std::string& why) {
                ADD_FAILURE() << where << ": " << why;
            },
            folder, reason);
        return s;
    }();
    return set;
}

TEST(PackageTemplates, LoadWithoutAWarningAndAliasesTakeTheirParentsSheet) {
    if (!package_installed()) GTEST_SKIP() << "glabels-data is not installed";
    const qslsheet::TemplateSet& set = package();
    std::map<qslsheet::LabelKind, int> kinds;
    std::size_t aliases = 0;
    for (const qslsheet::Template& t : set.templates) {
        ++kinds[t.kind];
        if (t.equiv.empty()) continue;
        ++aliases;
        // The parent, followed along a chain of aliases.
        const qslsheet::Template* parent = &t;
        while (!parent->equiv.empty())
            parent = qslsheet::find_template(set, parent->brand + " " + parent->equiv);
        ASSERT_NE(parent, nullptr) << t.sheet.name;
        EXPECT_EQ(t.kind, parent->kind) << t.sheet.name;
        EXPECT_EQ(t.sheet.paper.name, parent->sheet.paper.name) << t.sheet.name;
        EXPECT_EQ(t.sheet.label_width, parent->sheet.label_width) << t.sheet.name;
        EXPECT_EQ(t.sheet.label_height, parent->sheet.label_height) << t.sheet.name;
        EXPECT_EQ(t.sheet.labels(), parent->sheet.labels()) << t.sheet.name;
        for (int place = 0; place < t.sheet.labels(); ++place) {
            EXPECT_EQ(qslsheet::label_rect(t.sheet, place).left,
                      qslsheet::label_rect(parent->sheet, place).left);
            EXPECT_EQ(qslsheet::label_rect(t.sheet, place).top,
                      qslsheet::label_rect(parent->sheet, place).top);
        }
    }
    // 1,756 templates, 630 of them aliases; 930 rectangular layouts.
    EXPECT_EQ(set.templates.size(), 1756u);
    EXPECT_EQ(aliases, 630u);
    EXPECT_EQ(kinds[qslsheet::LabelKind::kNone], 0);
    EXPECT_EQ(kinds[qslsheet::LabelKind::kSeveral], 0);

    // The aliases print what their parents print, byte for byte; Herma
    // 10801 is an alias of an alias.
    ScratchDir dir;
    write_file(dir / "L.qsl", labels(30));
    for (const auto& [alias, parent] :
         {std::pair<const char*, const char*>{"Herma 5090", "Herma 4283"},
          {"Herma 10801", "Herma 4608"}}) {
        ASSERT_EQ(qslsheet_run(dir, {"--sheet", alias, "-o", "alias.pdf", "L"}).exit_status, 0);
        ASSERT_EQ(qslsheet_run(dir, {"--sheet", parent, "-o", "parent.pdf", "L"}).exit_status, 0);
        EXPECT_TRUE(read_file(dir / "alias.pdf") == read_file(dir / "parent.pdf")) << alias;
    }
}

// The package's CD, round and ellipse labels are refused with their kind.
TEST(PackageTemplates, LabelsThatAreNotRectanglesAreRefused) {
    if (!package_installed()) GTEST_SKIP() << "glabels-data is not installed";
    const std::pair<const char*, const char*> cases[] = {
        {"Avery 5824", "qslsheet: sheet \"Avery 5824\": CD labels cannot hold a QSL label\n"},
        {"avery 3274.2",
         "qslsheet: sheet \"Avery 3274.2\": round labels cannot hold a QSL label\n"},
        {"endisch-6406342X",
         "qslsheet: sheet \"Endisch 6406342x\": ellipse labels cannot hold a QSL label\n"},
    };
    ScratchDir dir;
    write_file(dir / "L.qsl", labels(1));
    for (const auto& [sheet, message] : cases) {
        const ProgramResult r = qslsheet_run(dir, {"--sheet", sheet, "L"});
        EXPECT_EQ(r.exit_status, 2) << sheet;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), message);
        EXPECT_FALSE(fs::exists(dir / "L.pdf")) << sheet;
    }
}

// The template of Avery 5160 and the built-in avery5160 differ as the
// manual page says: the template's first column 0.8 mm further left, its
// third 0.8 mm further right.
TEST(PackageTemplates, Avery5160DiffersFromTheBuiltIn) {
    if (!package_installed()) GTEST_SKIP() << "glabels-data is not installed";
    const qslsheet::Template* t = qslsheet::find_template(package(), "avery 5160");
    ASSERT_NE(t, nullptr);
    const qslsheet::Sheet& built_in = qslsheet::preset_sheets().front();
    EXPECT_NEAR(qslsheet::label_rect(t->sheet, 0).left - qslsheet::label_rect(built_in, 0).left,
                -0.79375, 1e-9);
    EXPECT_NEAR(qslsheet::label_rect(t->sheet, 2).left - qslsheet::label_rect(built_in, 2).left,
                0.79375, 1e-9);
}

std::vector<std::string> package_files() {
    std::vector<std::string> files;
    if (!package_installed()) return files;
    for (const auto& entry : fs::directory_iterator(qslsheet::kPackageTemplates))
        if (entry.path().filename().string().find("-templates.xml") != std::string::npos)
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every rectangular template of one file of the package (aliases aside:
// they have their parent's sheet): a sheet whose labels hold six lines of
// 6 pt gives a sound PDF of one sheet, with a line as wide as a label
// takes; any other is refused with the reason.
class PackageFile : public testing::TestWithParam<std::string> {};

TEST_P(PackageFile, EveryRectangularTemplatePrintsOrIsRefused) {
    const std::string file = (fs::path(qslsheet::kPackageTemplates) / GetParam()).string();
    ScratchDir dir;
    int printed = 0, refused = 0;
    for (const qslsheet::Template& t : package().templates) {
        if (t.file != file || !t.equiv.empty() || t.kind != qslsheet::LabelKind::kRectangle)
            continue;
        SCOPED_TRACE(t.sheet.name);
        const bool fits = qslsheet::fits_six_lines(t.sheet);
        const std::string line(qslsheet::widest_fitting_line(t.sheet), 'W');
        write_file(dir / "L.qsl", dos(line + "\n\n\n\n\n" + line + "\n"));
        const ProgramResult r = qslsheet_run(dir, {"--sheet", t.sheet.name, "L"});
        if (r.exit_status == 0) {
            ++printed;
            EXPECT_TRUE(fits);
            EXPECT_EQ(r.err, "");
            const ProgramResult check = tool(dir.path(), {"qpdf", "--check", "L.pdf"});
            EXPECT_EQ(check.exit_status, 0) << check.out;
            EXPECT_NE(tool(dir.path(), {"pdfinfo", "L.pdf"}).out.find("Pages:           1\n"),
                      std::string::npos);
            fs::remove(dir / "L.pdf");
            continue;
        }
        ++refused;
        EXPECT_EQ(r.exit_status, 2);
        const std::string start = "qslsheet: sheet \"" + t.sheet.name + "\": the labels";
        EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
        const std::string message = r.err.substr(0, r.err.find('\n'));
        if (fits) {
            // A template whose labels lie off its paper.
            EXPECT_NE(message.find("run off the paper"), std::string::npos) << message;
        } else {
            EXPECT_NE(message.find("too small for six lines of 6 pt text"), std::string::npos)
                << message;
        }
    }
    std::printf("%s: %d printed, %d refused\n", GetParam().c_str(), printed, refused);
}

INSTANTIATE_TEST_SUITE_P(Glabels, PackageFile, testing::ValuesIn(package_files()),
                         [](const testing::TestParamInfo<std::string>& file) {
                             std::string name = file.param.substr(0, file.param.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PackageFile);

}  // namespace
