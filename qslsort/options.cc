/*
 * Turns the command line into an Options by giving logfile::read_options a table of long options
 * and a callback that stores each value. The callback writes straight into the caller's Options,
 * so a bad option leaves the earlier ones set, and a repeated option keeps its last value.
 * Prefixes are stored unchecked here: run() looks them up once the country file is parsed.
 */
#include "qslsort/options.h"

#include <getopt.h>

#include <string>
#include <string_view>

#include "logfile/program.h"

namespace qslsort {

namespace {

// The defaults are spelled out in this text, so a change to kDefaultCountryFile has to be made
// here too.
constexpr const char* kUsage =
    "Usage: qslsort [OPTIONS] NAME\n"
    "Sorts the labels of the label file NAME.qsl into the bundles of the\n"
    "outgoing QSL bureau, country by country, and writes them as\n"
    "NAME-bureau.qsl, with the list of the bundles in NAME-bureau.txt.\n"
    "NAME may end in .qsl. Options may come before or after NAME.\n"
    "\n"
    "  --cty FILE        the country file (default\n"
    "                    /usr/share/hamradio-files/cty.dat)\n"
    "  --via FILE        managers: lines CALL MANAGER; the cards of CALL go\n"
    "                    to MANAGER's bundle, its heading gets \" via MANAGER\"\n"
    "  --home PREFIX     the home country: its bundles first, by district\n"
    "  --split LIST      the countries split by call area, prefixes separated\n"
    "                    by commas (default K,VE,VK; \"\" for none)\n"
    "  --dividers        a label before each bundle: key, country, labels\n"
    "  -h, --help        show this help and end\n"
    "  -V, --version     show the version and end\n";

const logfile::Program kProgram = [] {
    logfile::Program program = logfile::label_file_program("qslsort", kUsage);
    program.empty_name = "an empty name";
    return program;
}();

}  // namespace

std::optional<int> parse_options(int argc, char** argv, Options& options,
                                 const logfile::Console& console) {
    // The codes start at 256, above every single-character option code, so that none can be taken
    // for a letter such as 'h'.
    enum { kCty = 256, kVia, kHome, kSplit, kDividers };
    static const option kOptions[] = {
        {"cty", required_argument, nullptr, kCty},
        {"via", required_argument, nullptr, kVia},
        {"home", required_argument, nullptr, kHome},
        {"split", required_argument, nullptr, kSplit},
        {"dividers", no_argument, nullptr, kDividers},
    };
    const auto read = [&](int code, const char* value) -> std::optional<std::string> {
        // An option without an argument may come with a null value, from which a string_view must
        // not be made.
        const std::string_view text = value ? value : "";
        switch (code) {
            case kCty:
                if (text.empty()) return "--cty needs a file name";
                options.cty = text;
                options.cty_given = true;
                break;
            case kVia:
                // An empty name is refused because run() takes an empty via as no managers' file;
                // home works the same way.
                if (text.empty()) return "--via needs a file name";
                options.via = text;
                break;
            case kHome:
                if (text.empty()) return "--home needs a prefix";
                options.home = text;
                break;
            case kSplit:
                // Empty text is kept: a split that is set but empty splits no country, while an
                // unset one gives the default list.
                options.split = std::string(text);
                break;
            case kDividers:
                options.dividers = true;
                break;
        }
        return std::nullopt;
    };
    const logfile::CommandLine line =
        logfile::read_options(kProgram, "", kOptions, read, argc, argv);
    if (const std::optional<int> status = logfile::answer(kProgram, line, console)) return status;
    options.name = *line.name;
    return std::nullopt;
}

}  // namespace qslsort
