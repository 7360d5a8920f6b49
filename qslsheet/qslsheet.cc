#include "qslsheet/qslsheet.h"

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "logfile/command_line.h"
#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "qslsheet/layout.h"
#include "qslsheet/pdf_sheets.h"

namespace qslsheet {

namespace {

constexpr const char* kUsage =
    "Usage: qslsheet [OPTIONS] NAME\n"
    "       qslsheet [OPTIONS] --output FILE -\n"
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
    "  --start N         begin at label N of the first sheet (1 = top left)\n"
    "  --offset X,Y      move every label X mm right and Y mm down\n"
    "  --outline         draw the border of each label, for a test print\n"
    "  -o, --output FILE write the PDF as FILE, not NAME.pdf\n"
    "  -h, --help        show this help and end\n"
    "  -V, --version     show the version and end\n";

// A printer is corrected by a few millimetres at most.
constexpr double kMaxOffset = 10.0;
// 9999-12-31 23:59:59 UTC, the last second a PDF date can show.
constexpr std::int64_t kLastDate = 253402300799;

int usage_error(const logfile::Console& console, const std::string& message) {
    std::fprintf(console.err, "qslsheet: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool parse_int(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool parse_double(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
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

std::optional<int> parse_arguments(int argc, char** argv, Options& options,
                                   const logfile::Console& console) {
    enum { kSheet = 256, kStart, kOffset, kOutline };
    // No leading '+': options may follow the name, as usual on the command
    // line.
    static const option kOptions[] = {
        {"sheet", required_argument, nullptr, kSheet},
        {"start", required_argument, nullptr, kStart},
        {"offset", required_argument, nullptr, kOffset},
        {"outline", no_argument, nullptr, kOutline},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    options.sheet = preset_sheets().front();
    bool start_given = false;
    // getopt_long keeps its place in globals: start afresh for every
    // command line (a test parses many), and report errors ourselves.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":ho:V", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case kSheet: {
                std::string reason;
                if (!parse_sheet(optarg, options.sheet, reason))
                    return usage_error(console, "--sheet " + std::string(optarg) + ": " + reason);
                break;
            }
            case kStart:
                if (!parse_int(optarg, options.start) || options.start < 1)
                    return usage_error(console, "--start needs a label number from 1, not '" +
                                                    std::string(optarg) + "'");
                start_given = true;
                break;
            case kOffset: {
                const std::string_view text = optarg;
                const std::size_t comma = text.find(',');
                if (comma == std::string_view::npos ||
                    !parse_double(text.substr(0, comma), options.offset_x) ||
                    !parse_double(text.substr(comma + 1), options.offset_y) ||
                    !(options.offset_x >= -kMaxOffset && options.offset_x <= kMaxOffset) ||
                    !(options.offset_y >= -kMaxOffset && options.offset_y <= kMaxOffset))
                    return usage_error(console,
                                       "--offset needs X,Y in mm, each from -10 to 10, not '" +
                                           std::string(text) + "'");
                break;
            }
            case kOutline:
                options.outline = true;
                break;
            case 'o':
                // Not standard output: a PDF on a terminal is of no use,
                // and the summary line goes there.
                if (*optarg == '\0' || std::string_view(optarg) == "-")
                    return usage_error(console, "--output needs the name of a file, not '" +
                                                    std::string(optarg) + "'");
                options.output = optarg;
                break;
            case 'h':
                std::fputs(kUsage, console.out);
                return 0;
            case 'V':
                std::fputs("qslsheet (contestlog) " CONTESTLOG_VERSION "\n", console.out);
                return 0;
            case ':':
                return usage_error(console, std::string(argv[optind - 1]) + " needs a value");
            default:
                return usage_error(console,
                                   "unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (optind >= argc) return usage_error(console, "no label file given");
    if (optind + 1 < argc) return usage_error(console, "one label file only");
    options.name = argv[optind];
    if (options.name == "-" && options.output.empty())
        return usage_error(console, "- reads standard input: --output FILE names the PDF");
    if (start_given && options.start > options.sheet.labels()) {
        return usage_error(console, "--start " + std::to_string(options.start) + ": " +
                                        options.sheet.name + " has " +
                                        std::to_string(options.sheet.labels()) + " labels");
    }
    return std::nullopt;
}

bool document_date(const char* source_date_epoch, std::int64_t& date) {
    if (!source_date_epoch) {
        date = static_cast<std::int64_t>(std::time(nullptr));
        return true;
    }
    const std::string_view text = source_date_epoch;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, date);
    return !text.empty() && text[0] != '-' && ec == std::errc() && ptr == end && date >= 0 &&
           date <= kLastDate;
}

int run(const Options& options, std::int64_t date, const logfile::Console& console) {
    static constexpr std::string_view kEndings[] = {".qsl"};
    const bool from_stdin = options.name == "-";
    std::string input = "standard input";
    std::string output = options.output;
    if (!from_stdin) {
        const logfile::CompletedName name = logfile::completed_name(options.name, ".qsl", kEndings);
        input = name.input;
        if (output.empty()) output = name.base + ".pdf";
    }
    std::FILE* err = console.err;

    logfile::InputFile in;
    if (from_stdin) {
        in.adopt(stdin);
    } else if (!in.open(input)) {
        std::fprintf(err, "qslsheet: cannot open %s: %s\n", input.c_str(),
                     std::strerror(in.error()));
        return 1;
    }
    // A PDF that is the label file itself (a link to it) would replace it.
    logfile::FileId in_id, out_id;
    if (in.id(in_id) && logfile::file_id(output, out_id) && in_id == out_id) {
        std::fprintf(err, "qslsheet: cannot write %s: it is the same file as %s\n", output.c_str(),
                     input.c_str());
        return 1;
    }

    // The file is read once, whole: the widest line sets the text size for
    // every label, and the count of labels is known before any page is
    // made.
    logfile::LabelFileSummary summary;
    logfile::LabelStore lines;
    {
        logfile::LabelReader reader(in);
        if (!logfile::read_labels(reader, widest_fitting_line(options.sheet), summary, lines)) {
            std::fprintf(err, "qslsheet: %s: %s\n", input.c_str(), std::strerror(reader.error()));
            return 1;
        }
        in.close();
    }
    if (summary.labels == 0) {
        std::fprintf(err, "qslsheet: %s: no labels in the file, no PDF written\n", input.c_str());
        return 1;
    }
    const std::optional<TextPlacement> text = place_text(options.sheet, summary.widest);
    if (!text) {
        std::fprintf(err,
                     "qslsheet: %s: line %" PRIu64
                     " is too long: %zu characters, and a label of %s holds %zu at 6 pt: %s\n",
                     input.c_str(), summary.widest_line_number, summary.widest,
                     options.sheet.name.c_str(), widest_fitting_line(options.sheet),
                     printable(summary.widest_text).c_str());
        return 1;
    }
    if (summary.last_label_lines < kLinesPerLabel) {
        std::fprintf(err,
                     "qslsheet: %s: the last label (label %" PRIu64 ") has only %zu of %d lines\n",
                     input.c_str(), summary.labels, summary.last_label_lines, kLinesPerLabel);
    }

    PageSetup setup;
    setup.sheet = options.sheet;
    setup.text = *text;
    setup.first_place = options.start - 1;
    setup.offset_x = options.offset_x;
    setup.offset_y = options.offset_y;
    setup.outline = options.outline;
    setup.date = date;
    setup.labels = summary.labels;
    SheetPdf pdf(setup);

    {
        logfile::StoredLabels labels(lines);
        logfile::Label label;
        while (labels.next(label)) {
            if (!pdf.add(label)) {
                std::fprintf(err, "qslsheet: %s: %s\n", output.c_str(), pdf.error().c_str());
                return 1;
            }
        }
    }

    logfile::OutputFile out;
    if (!out.open(output)) {
        std::fprintf(err, "qslsheet: cannot create %s: %s\n", output.c_str(),
                     std::strerror(out.error()));
        return 1;
    }
    if (!pdf.write(out)) {
        out.discard();
        std::fprintf(err, "qslsheet: %s: %s\n", output.c_str(), pdf.error().c_str());
        return 1;
    }
    if (!out.close()) {
        std::fprintf(err, "qslsheet: %s: %s\n", output.c_str(), std::strerror(out.error()));
        return 1;
    }
    std::fprintf(console.out, "QSLSHEET: %" PRIu64 " labels on %" PRIu64 " sheets (%s)\n",
                 summary.labels, pdf.pages(), options.sheet.name.c_str());
    return 0;
}

int main_program(int argc, char** argv, const char* source_date_epoch,
                 const logfile::Console& console) {
    Options options;
    if (const std::optional<int> status = parse_arguments(argc, argv, options, console))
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
        return run(options, date, console);
    } catch (const std::bad_alloc&) {
        std::fputs("qslsheet: out of memory, no PDF written\n", console.err);
        return 1;
    }
}

}  // namespace qslsheet
