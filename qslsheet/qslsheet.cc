/*
 * Turns a label file into a PDF of label sheets, from the command line to the summary line.
 * main_program() passes one Options through the steps: parse_arguments() fills it,
 * take_templates() sets the sheet where a template was named, and run() reads it. The first two
 * return an exit status when the program ends there, and nothing when it goes on. run() reads the
 * labels into memory before it lays anything out, because the text size and the number of pages
 * depend on the whole file, and it opens the output only once the pages are made.
 */
#include "qslsheet/qslsheet.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "logfile/program.h"
#include "qslsheet/layout.h"
#include "qslsheet/pdf_sheets.h"
#include "qslsheet/templates.h"

namespace qslsheet {

namespace {

constexpr std::string_view kUsage =
    "Usage: qslsheet [OPTIONS] NAME\n"
    "       qslsheet [OPTIONS] --output FILE -\n"
    "       qslsheet [--templates DIR] --list-sheets [WORD]\n"
    "Puts the labels of the label file NAME.qsl on sheets of office labels,\n"
    "six lines to a label, and writes them as NAME.pdf. NAME may end in .qsl;\n"
    "- reads the labels from standard input, and then needs --output.\n"
    "Options may come before or after NAME.\n"
    "\n"
    "  --sheet SHEET     the label sheet (default avery5160):\n"
    "                      avery5160      US Letter, 3 x 10 labels of 2.625 x 1 in\n"
    "                      l7160          A4, 3 x 7 labels of 63.5 x 38.1 mm\n"
    "                      l7163          A4, 2 x 7 labels of 99.1 x 38.1 mm\n"
    "                      zweckform3474  A4, 3 x 8 labels of 70 x 37 mm\n"
    "                      custom:PAPER,COLUMNS,ROWS,WIDTH,HEIGHT,LEFT,TOP,HPITCH,VPITCH\n"
    "                                     lengths in mm, PAPER a4 or letter\n"
    "                      \"BRAND PART\"   a sheet of the label templates of\n"
    "                                     glabels-data, such as \"Herma 4283\"\n"
    "  --templates DIR   read the label templates of DIR too, after glabels-data's\n"
    "  --list-sheets [WORD]\n"
    "                    list the sheets whose name or description holds WORD\n"
    "                    (all of them without it), and end\n"
    "  --start N         begin at label N of the first sheet (1 = top left)\n"
    "  --offset X,Y      move every label X mm right and Y mm down\n"
    "  --outline         draw the border of each label, for a test print\n"
    "  -o, --output FILE write the PDF as FILE, not NAME.pdf\n"
    "  -h, --help        show this help and end\n"
    "  -V, --version     show the version and end\n";

const logfile::Program kProgram = logfile::label_file_program("qslsheet", kUsage);

// A printer is corrected by a few millimetres at most.
constexpr double kMaxOffset = 10.0;

int usage_error(const logfile::Console& console, const std::string& message) {
    return logfile::usage_error(kProgram, message, console);
}

// A failure of the run, in the manner of warn(3).
int warn(const logfile::Console& console, std::string_view file, std::string_view reason) {
    // The result is the exit status of a failed run; callers that only want to inform the user
    // drop it and go on.
    return logfile::warn(console, kProgram.name, file, reason);
}

// A line of the file as a message shows it: its bytes outside printable
// ASCII as '?'.
std::string printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return shown;
}

}  // namespace

// Fills options from the command line. Checks that need only the option's own value are made here;
// whether a template exists and whether --start fits the sheet wait for take_templates(), as
// options may come in any order.
std::optional<int> parse_arguments(int argc, char** argv, Options& options,
                                   const logfile::Console& console) {
    // Codes from 256 on cannot collide with the character codes of short options such as 'o'.
    enum { kSheet = 256, kStart, kOffset, kOutline, kListSheets, kTemplates };
    static const option kOptions[] = {
        {"sheet", required_argument, nullptr, kSheet},
        {"list-sheets", no_argument, nullptr, kListSheets},
        {"templates", required_argument, nullptr, kTemplates},
        {"start", required_argument, nullptr, kStart},
        {"offset", required_argument, nullptr, kOffset},
        {"outline", no_argument, nullptr, kOutline},
        {"output", required_argument, nullptr, 'o'},
    };
    // The default must be set before the options are read, since a --sheet overwrites it.
    options.sheet = preset_sheets().front();
    // Takes one option and its value. A returned string is the message of a usage error; nothing
    // means that the option was accepted.
    const auto read = [&](int code, const char* value) -> std::optional<std::string> {
        const std::string_view text = value ? value : "";
        switch (code) {
            case kSheet: {
                // A built-in sheet or a custom one now; any other name is
                // a template's, once the templates are read.
                options.template_name.clear();
                // The last --sheet wins: the name is cleared above so that "--sheet 'Herma 4283'
                // --sheet l7160" ends with the built-in sheet and no template is looked up.
                const bool built_in =
                    std::any_of(preset_sheets().begin(), preset_sheets().end(),
                                [&](const Sheet& sheet) { return sheet.name == text; });
                if (!built_in && text.rfind("custom:", 0) != 0) {
                    // options.sheet keeps its earlier value for now; take_templates() overwrites
                    // it or ends the program, so run() does not see the stale sheet.
                    options.template_name = text;
                    break;
                }
                std::string reason;
                if (!parse_sheet(text, options.sheet, reason))
                    return "--sheet " + std::string(text) + ": " + reason;
                break;
            }
            case kListSheets:
                options.list_sheets = true;
                break;
            case kTemplates:
                if (text.empty()) return std::string("--templates needs the name of a folder");
                options.template_folders.emplace_back(text);
                break;
            case kStart:
                if (!parse_number(text, options.start) || options.start < 1)
                    return "--start needs a label number from 1, not '" + std::string(text) + "'";
                break;
            case kOffset: {
                // "1.5,-2" splits at index 3 into X 1.5 and Y -2. The range tests are written as
                // "not inside" rather than "outside", so that a NaN, for which every comparison is
                // false, is refused as well.
                const std::size_t comma = text.find(',');
                if (comma == std::string_view::npos ||
                    !parse_number(text.substr(0, comma), options.offset_x) ||
                    !parse_number(text.substr(comma + 1), options.offset_y) ||
                    !(options.offset_x >= -kMaxOffset && options.offset_x <= kMaxOffset) ||
                    !(options.offset_y >= -kMaxOffset && options.offset_y <= kMaxOffset))
                    return "--offset needs X,Y in mm, each from -10 to 10, not '" +
                           std::string(text) + "'";
                break;
            }
            case kOutline:
                options.outline = true;
                break;
            case 'o':
                // Not standard output: a PDF on a terminal is of no use,
                // and the summary line goes there.
                if (text.empty() || text == "-")
                    return "--output needs the name of a file, not '" + std::string(text) + "'";
                options.output = text;
                break;
        }
        return std::nullopt;
    };
    logfile::CommandLine line = logfile::read_options(kProgram, "o:", kOptions, read, argc, argv);
    // The missing name is the one usage error forgiven here, recognised by its message text. Other
    // errors, and requests for help or the version, still go to answer() below.
    if (options.list_sheets) {
        // --list-sheets takes the name's place for its WORD, and needs none.
        if (line.request == logfile::CommandLine::Request::kUsageError &&
            line.message == kProgram.no_name) {
            line.request = logfile::CommandLine::Request::kRun;
            // Gives line.name a value, as it is dereferenced just below.
            line.name = "";
        }
        if (line.request == logfile::CommandLine::Request::kRun) {
            options.list_word = *line.name;
            return std::nullopt;
        }
    }
    // Ends here for help, the version or a usage error; past this line there is a name to read.
    if (const std::optional<int> status = logfile::answer(kProgram, line, console)) return status;
    options.name = *line.name;
    // Standard input has no name to make NAME.pdf from. run() relies on this check, as it derives
    // an output name only for a named file.
    if (options.name == "-" && options.output.empty())
        return usage_error(console, "- reads standard input: --output FILE names the PDF");
    return std::nullopt;
}

// Settles which sheet is used, or prints the list of sheets and ends. It must run after
// parse_arguments(), and before run(), which takes options.sheet and options.start as valid
// together.
std::optional<int> take_templates(Options& options, std::string_view package,
                                  const logfile::Console& console) {
    TemplateSet set;
    // A plain run on a built-in or custom sheet skips reading the templates. With --templates they
    // are loaded even if no template is named, so a failed load ends the run in that case too.
    if (options.list_sheets || !options.template_name.empty() ||
        !options.template_folders.empty()) {
        const auto warn_file = [&](const std::string& where, const std::string& reason) {
            warn(console, where, reason);
        };
        std::string folder, reason;
        if (!load_templates(package, options.template_folders, set, warn_file, folder, reason))
            return warn(console, folder, reason);
    }
    const std::string not_installed = "the label templates are not installed (" +
                                      std::string(package) + "; Debian package glabels-data)";
    if (options.list_sheets) {
        // The pointers reach into the presets and into set, so set must stay unchanged until
        // sheet_list() has made the text.
        std::vector<const Sheet*> listed;
        for (const Sheet& sheet : preset_sheets())
            if (sheet_matches(sheet, options.list_word)) listed.push_back(&sheet);
        // Built-in sheets come first, then the templates in the order of the set; those of a kind
        // other than a rectangle are left out.
        for (const Template& t : set.templates)
            if (t.kind == LabelKind::kRectangle && sheet_matches(t.sheet, options.list_word))
                listed.push_back(&t.sheet);
        const std::string text = sheet_list(listed);
        std::fwrite(text.data(), 1, text.size(), console.out);
        // Only a notice: the list is still printed, and the status is 0.
        if (!set.package_installed) warn(console, not_installed, "the built-in sheets only");
        return 0;
    }
    if (!options.template_name.empty()) {
        const std::string& name = options.template_name;
        const Template* t = find_template(set, name);
        // Reached only if the name was not found, so a sheet from a --templates folder works
        // without the package. When the package is absent, the message says so instead of calling
        // the name unknown, since the package might hold it.
        if (!t && !set.package_installed)
            return usage_error(console, "--sheet " + name + ": " + not_installed);
        if (!t) return usage_error(console, "--sheet " + name + ": unknown sheet '" + name + "'");
        std::string reason;
        // A template that was found can still be refused, with the reason in the message;
        // otherwise its sheet becomes the one run() uses.
        if (!template_sheet(*t, options.sheet, reason))
            return usage_error(console, "sheet \"" + t->sheet.name + "\": " + reason);
    }
    // Possible only now that the sheet is final. With avery5160, 3 x 10 labels, --start 30 is
    // accepted and --start 31 refused.
    if (options.start > options.sheet.labels()) {
        return usage_error(console, "--start " + std::to_string(options.start) + ": " +
                                        options.sheet.name + " has " +
                                        std::to_string(options.sheet.labels()) + " labels");
    }
    return std::nullopt;
}

bool document_date(const char* source_date_epoch, std::int64_t& date) {
    // The last second a PDF date can show.
    return logfile::source_date(source_date_epoch, static_cast<std::int64_t>(std::time(nullptr)),
                                logfile::kLastFourDigitYear, date);
}

// Makes the PDF and returns the exit status. Nothing is written to the output until every label
// has been placed, so a bad input file or a line that is too long leaves an existing PDF as it
// was.
int run(const Options& options, std::int64_t date, const logfile::Console& console) {
    static constexpr std::string_view kEndings[] = {".qsl"};
    const bool from_stdin = options.name == "-";
    std::string input = "standard input";
    std::string output = options.output;
    if (!from_stdin) {
        // For NAME the base gives NAME.pdf, in effect only if --output gave no name.
        const logfile::CompletedName name = logfile::completed_name(options.name, ".qsl", kEndings);
        input = name.input;
        if (output.empty()) output = name.base + ".pdf";
    }
    // Opened before the output name is checked, because the check below compares the identity of
    // the open file, not just its name.
    logfile::InputFile in;
    if (from_stdin) {
        in.adopt(stdin);
    } else if (!in.open(input)) {
        return logfile::warn_words(console, "qslsheet: cannot open", input, in.error());
    }
    // A PDF that is the label file itself (a link to it) would replace it.
    if (logfile::output_is_input(output, {input, logfile::id_of(in)}))
        return logfile::warn_words(console, "qslsheet: cannot write", output,
                                   "it is the same file as " + input);

    // The file is read once, whole: the widest line sets the text size for
    // every label, and the count of labels is known before any page is
    // made.
    logfile::LabelFileSummary summary;
    // Holds the text of the labels between the two passes: filled by the reader here, and gone
    // through again when the pages are made.
    logfile::LabelStore lines;
    {
        logfile::LabelReader reader(in);
        if (!logfile::read_labels(reader, widest_fitting_line(options.sheet), summary, lines))
            return warn(console, input, std::strerror(reader.error()));
        // The summary and the stored lines now hold all that is needed, so the input can be closed
        // well before the output is opened.
        in.close();
    }
    // Must come before the layout: pages are begun only when a label is added, so an empty file
    // would give a document without pages.
    if (summary.labels == 0) return warn(console, input, "no labels in the file, no PDF written");
    // One placement serves all labels, chosen for the widest line. It is empty when even that line
    // cannot fit, and the message then names the line.
    const std::optional<TextPlacement> text = place_text(options.sheet, summary.widest);
    if (!text) {
        return warn(console, input,
                    "line " + std::to_string(summary.widest_line_number) +
                        " is too long: " + std::to_string(summary.widest) +
                        " characters, and a label of " + options.sheet.name + " holds " +
                        std::to_string(widest_fitting_line(options.sheet)) +
                        " at 6 pt: " + printable(summary.widest_text));
    }
    // A short last label is printed all the same; the warning does not change the exit status.
    if (summary.last_label_lines < kLinesPerLabel) {
        warn(console, input,
             "the last label (label " + std::to_string(summary.labels) + ") has only " +
                 std::to_string(summary.last_label_lines) + " of " +
                 std::to_string(kLinesPerLabel) + " lines");
    }

    PageSetup setup;
    setup.sheet = options.sheet;
    setup.text = *text;
    // --start counts from 1 and places count from 0: --start 4 gives place 3 and leaves three
    // labels of the first sheet blank.
    setup.first_place = options.start - 1;
    setup.offset_x = options.offset_x;
    setup.offset_y = options.offset_y;
    setup.outline = options.outline;
    setup.date = date;
    // Must be the exact number of labels added below, as SheetPdf plans its page tree and the
    // borders of the last sheet by it. With 100 labels from place 3 on sheets of 30, it reckons (3
    // + 100 + 29) / 30 = 4 pages.
    setup.labels = summary.labels;
    // The constructor returns no status; if libharu failed in it, the first add() returns false.
    SheetPdf pdf(setup);

    {
        logfile::StoredLabels labels(lines);
        logfile::Label label;
        while (labels.next(label)) {
            if (!pdf.add(label)) {
                return warn(console, output, pdf.error());
            }
        }
    }

    logfile::OutputFile out;
    if (!out.open(output)) {
        return logfile::warn_words(console, "qslsheet: cannot create", output, out.error());
    }
    // False here means that libharu failed. A failed write to the file does not show in this
    // result, so the close below has to be checked too.
    if (!pdf.write(out)) {
        // Drops the partly written file rather than closing it, as closing is what puts it in
        // place of the old PDF.
        out.discard();
        return warn(console, output, pdf.error());
    }
    if (!out.close()) {
        return warn(console, output, std::strerror(out.error()));
    }
    // Printed only after the output was closed without error. The sheets are those begun, a partly
    // used first one included: 30 labels from --start 4 on sheets of 30 make 2.
    std::fprintf(console.out, "QSLSHEET: %" PRIu64 " labels on %" PRIu64 " sheets (%s)\n",
                 summary.labels, pdf.pages(), options.sheet.name.c_str());
    return 0;
}

// Runs the steps in order and returns the exit status. The date is checked before any label is
// read, so a bad SOURCE_DATE_EPOCH costs no work.
int main_program(int argc, char** argv, const char* source_date_epoch,
                 const logfile::Console& console, std::string_view package_templates) {
    Options options;
    if (const std::optional<int> status = parse_arguments(argc, argv, options, console))
        return *status;
    if (const std::optional<int> status = take_templates(options, package_templates, console))
        return *status;
    std::int64_t date = 0;
    if (!document_date(source_date_epoch, date)) {
        std::fprintf(console.err,
                     "qslsheet: SOURCE_DATE_EPOCH: '%s' is not a count of seconds since 1970\n",
                     source_date_epoch);
        return 2;
    }
    // The labels and the document are held in memory until the PDF is
    // written; when that runs out, the PDF is not written (an OutputFile
    // not closed leaves the old one).
    try {
        // Memory can run out in two ways. The containers throw and end in the handler below;
        // PdfMemory returns null to libharu instead, which shows as a false add() or write() and
        // is reported within run().
        return run(options, date, console);
    } catch (const std::bad_alloc&) {
        std::fputs("qslsheet: out of memory, no PDF written\n", console.err);
        return 1;
    }
}

}  // namespace qslsheet
