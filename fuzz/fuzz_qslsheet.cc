// qslsheet on any label file, sheet and start place: it ends with 0 and a
// PDF of one page per sheet filled, or with 1, no PDF and a message; the
// label count is that of the file's lines, six to a label. The labels kept
// in memory by the one reading of the file are those a reader finds in it,
// line for line, unless a line is too wide to print.
//
// With bit 0x40 of the first byte, the rest is a file of label templates
// instead: it is read, or skipped with a warning that names it; every
// rectangular sheet read from it has labels of a size, counts and a paper
// that can be printed, and the first one that holds six lines prints a
// label.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logfile/label_file.h"
#include "qslsheet/layout.h"
#include "qslsheet/qslsheet.h"
#include "qslsheet/sheets.h"
#include "qslsheet/templates.h"

namespace {

// Loads the text as the file F.xml of a folder that no other code here writes to, checks what was
// read from it, then prints one label on the first sheet that can hold it. Each call overwrites
// the same file, so templates of an earlier input don't mix with this one's.
void template_file(const std::string& text) {
    const std::string folder = fuzz::scratch_dir() + "/templates";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/F.xml";
    {
        // The condition ends with fclose, so bytes still in the buffer are on disk, and a late
        // write error is caught, before load_templates opens the file.
        std::FILE* f = std::fopen(file.c_str(), "wb");
        fuzz::check(
            f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0,
            "the template file is written");
    }
    qslsheet::TemplateSet set;
    std::string failed, reason;
    std::size_t warnings = 0;
    const std::vector<std::string> folders = {folder};
    // The load has to succeed whatever the text is: a file that can't be used shows up as a
    // warning, not as a failed load.
    fuzz::check(qslsheet::load_templates(
                    "", folders, set,
                    [&](const std::string& where, const std::string& why) {
                        ++warnings;
                        // A match at position 0 is a prefix test, so a warning may add more after
                        // the path.
                        fuzz::check(where.rfind(file, 0) == 0 && !why.empty(),
                                    "a warning names the file");
                    },
                    failed, reason),
                "the folder is read");
    const qslsheet::Sheet* printable = nullptr;
    for (const qslsheet::Template& t : set.templates) {
        const qslsheet::Template* found = qslsheet::find_template(set, t.sheet.name);
        // The keys are compared, not the addresses, since two templates of one file may have names
        // with the same key and the search may return the other one.
        fuzz::check(
            found && qslsheet::sheet_key(found->sheet.name) == qslsheet::sheet_key(t.sheet.name),
            "a template is found by its name");
        if (t.kind != qslsheet::LabelKind::kRectangle) continue;
        const qslsheet::Sheet& s = t.sheet;
        // A NaN fails every comparison, but infinity passes a lower bound, hence the isfinite
        // calls. The paper needs none, as its upper bounds shut infinity out.
        fuzz::check(s.label_width > 0 && s.label_height > 0 && std::isfinite(s.label_width) &&
                        std::isfinite(s.label_height) && s.margin >= 2 && std::isfinite(s.margin) &&
                        s.corner_radius >= 0,
                    "a label of a size");
        fuzz::check(s.paper.width > 0 && s.paper.width <= 5080 && s.paper.height > 0 &&
                        s.paper.height <= 5080,
                    "a paper a page can be");
        fuzz::check(!s.grids.empty() && s.labels() >= 1 && s.labels() <= 10000,
                    "labels on the sheet");
        for (const qslsheet::Grid& g : s.grids)
            fuzz::check(g.columns >= 1 && g.columns <= 1000 && g.rows >= 1 && g.rows <= 1000 &&
                            std::isfinite(g.left) && std::isfinite(g.top) &&
                            std::isfinite(g.hpitch) && std::isfinite(g.vpitch),
                        "a layout of counts and lengths");
        qslsheet::Sheet sheet;
        // The pointer goes into set.templates, which stays unchanged until the function returns.
        // The converted sheet is dropped; only the success of the conversion counts.
        if (!printable && qslsheet::template_sheet(t, sheet, reason)) printable = &t.sheet;
    }
    if (!printable) return;

    qslsheet::Options options;
    options.sheet = *printable;
    options.outline = true;
    // At most 40 characters, and fewer on a narrow label, so the width can't be the reason for a
    // failed run.
    const std::string line(std::min<std::size_t>(qslsheet::widest_fitting_line(*printable), 40),
                           'W');
    const std::string input =
        fuzz::put_file("T.qsl", line + "\r\n\r\n\r\n\r\n\r\n" + line + "\r\n");
    options.name = input.substr(0, input.size() - 4);
    const fuzz::ConsoleFiles console = fuzz::empty_console();
    const int status = qslsheet::run(options, 690854447, {console.out, console.err});
    fuzz::check(status == 0, "a sheet that holds six lines prints them");
    const std::string pdf = fuzz::get_file(options.name + ".pdf");
    fuzz::check(pdf.rfind("%PDF-1.6\n", 0) == 0, "a PDF of the template's sheet");
}

}  // namespace

// The first byte sets the options and the rest is the label file. For 0x95, bit 0x40 is clear and
// bit 0x80 turns the outline on; the start bits give 5, so a sheet of 8 labels starts at place 6
// and one of 4 labels at place 2.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 0x40) {
        template_file(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        return 0;
    }
    const auto& presets = qslsheet::preset_sheets();
    qslsheet::Options options;
    options.sheet = presets[data[0] % presets.size()];
    // The remainder is taken before 1 is added, which keeps the start between 1 and the number of
    // labels on the sheet.
    options.start = 1 + ((data[0] >> 2) & 0x0F) % options.sheet.labels();
    options.outline = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string input = fuzz::put_file("F.qsl", text);
    const std::string output = fuzz::scratch_dir() + "/F.pdf";
    // A PDF left by an earlier input would defeat the later check that one exists only on success.
    std::filesystem::remove(output);
    options.name = input.substr(0, input.size() - 4);

    // Counts the lines independently of the reader. A last line without a line feed counts if it
    // has a character other than CR: "a\nb" gives 2 lines, "a\n\r" gives 2 as well only if more
    // text follows, else 1.
    std::uint64_t lines = 0;
    bool open_line = false;
    for (char c : text) {
        if (c == 26) break;
        if (c == '\r') continue;
        open_line = c != '\n';
        if (c == '\n') ++lines;
    }
    if (open_line) ++lines;
    // Rounds up, so a short last label counts: 7 lines make 2 labels, and no lines make none.
    const std::uint64_t labels = (lines + logfile::kLabelLines - 1) / logfile::kLabelLines;

    {
        const std::size_t fitting = qslsheet::widest_fitting_line(options.sheet);
        logfile::InputFile in;
        fuzz::check(in.open(input), "the label file opens");
        logfile::LabelReader reader(in);
        logfile::LabelFileSummary summary;
        logfile::LabelStore kept;
        fuzz::check(logfile::read_labels(reader, fitting, summary, kept), "the file reads");
        fuzz::check(summary.labels == labels, "six lines to a label");
        // The first reader has used up its input, so the comparison reads the file afresh through
        // a second one.
        logfile::InputFile again;
        fuzz::check(again.open(input), "the label file opens again");
        logfile::LabelReader fresh(again);
        logfile::StoredLabels stored(kept);
        logfile::Label a, b;
        if (summary.widest <= fitting) {
            while (fresh.next(a)) {
                // Both sides advance by one label per turn; the line numbers are compared too, not
                // just the texts.
                fuzz::check(stored.next(b) && a.line_count == b.line_count &&
                                a.first_line_number == b.first_line_number,
                            "the kept labels are the file's");
                for (std::size_t i = 0; i < a.line_count; ++i)
                    fuzz::check(a.lines[i].text == b.lines[i].text,
                                "the kept lines are the file's");
            }
            // The loop ends with the file's labels, so surplus kept ones would go unnoticed
            // without this.
            fuzz::check(!stored.next(b), "no label is kept beyond the file's");
        } else {
            fuzz::check(kept.empty(), "nothing kept of a file too wide to print");
        }
    }

    const fuzz::ConsoleFiles console = fuzz::empty_console();
    const int status = qslsheet::run(options, 690854447, {console.out, console.err});
    const std::string out = fuzz::stream_text(console.out);
    const std::string err = fuzz::stream_text(console.err);
    fuzz::check(status == 0 || status == 1, "status 0 or 1");
    fuzz::check(std::filesystem::exists(output) == (status == 0), "a PDF only on success");
    if (status == 0) {
        const std::uint64_t per_sheet = static_cast<std::uint64_t>(options.sheet.labels());
        // The places skipped before the start count as used. Starting at 3 with 10 labels and 8 to
        // a sheet gives (2 + 10 + 7) / 8 = 2 pages.
        const std::uint64_t pages =
            (static_cast<std::uint64_t>(options.start) - 1 + labels + per_sheet - 1) / per_sheet;
        fuzz::check(out == "QSLSHEET: " + std::to_string(labels) + " labels on " +
                               std::to_string(pages) + " sheets (" + options.sheet.name + ")\n",
                    "the summary counts six lines to a label");
        const std::string pdf = fuzz::get_file(output);
        fuzz::check(pdf.rfind("%PDF-1.6\n", 0) == 0, "a PDF header");
        // The size test comes first because size() - 6 would wrap around on a shorter file.
        fuzz::check(pdf.size() > 6 && pdf.compare(pdf.size() - 6, 6, "%%EOF\n") == 0,
                    "a PDF ends in %%EOF");
    } else {
        fuzz::check(out.empty() && err.rfind("qslsheet: ", 0) == 0, "a message on failure");
        fuzz::check(labels == 0 || err.find("is too long") != std::string::npos,
                    "fails only when empty or too wide");
    }
    return 0;
}
