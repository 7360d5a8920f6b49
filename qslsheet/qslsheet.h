// qslsheet NAME: the labels of the label file NAME.qsl on sheets of office
// labels, written as NAME.pdf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/console.h"
#include "qslsheet/sheets.h"

namespace qslsheet {

struct Options {
    std::string name;    // NAME, or NAME.qsl, as given; "-" for standard input
    std::string output;  // the PDF's name; empty for NAME.pdf
    Sheet sheet;         // avery5160 unless another is asked for
    // A --sheet name that is neither a built-in sheet nor custom:, to be
    // looked up among the templates; empty for none.
    std::string template_name;
    std::vector<std::string> template_folders;  // --templates, in order
    bool list_sheets = false;                   // --list-sheets [WORD]
    std::string list_word;
    int start = 1;        // the first label's place on the first sheet, from 1
    double offset_x = 0;  // mm
    double offset_y = 0;  // mm
    bool outline = false;
};

// Reads the command line into options. Returns the status to end with
// straight away (0 after --help or --version, 2 for bad usage, with the
// usage on console.err), or nothing when the run is to go on.
std::optional<int> parse_arguments(int argc, char** argv, Options& options,
                                   const logfile::Console& console);

// The templates, when the options need them (a --sheet name of a
// template's, --list-sheets, --templates): those of package_templates, then
// those of each --templates folder, each file that cannot be read named in
// a warning. Then the listing of --list-sheets (status 0), or the sheet
// found, or refused (status 2); and the check of --start against it.
// Returns the status to end with, or nothing to go on with the run.
std::optional<int> take_templates(Options& options, std::string_view package_templates,
                                  const logfile::Console& console);

// The document date from SOURCE_DATE_EPOCH (source_date_epoch, when set),
// else the present time. False for a value that is not a count of seconds
// from 0 to the year 9999.
bool document_date(const char* source_date_epoch, std::int64_t& date);

// The whole run; returns the exit status: 0 done, 1 when the label file
// cannot be read or holds no printable labels, or the PDF cannot be
// written (or would be the label file itself).
int run(const Options& options, std::int64_t date, const logfile::Console& console);

// The command line, the environment's SOURCE_DATE_EPOCH (or null), the
// templates (those of the package's folder, then those of --templates) and
// the run, as main() does them.
int main_program(int argc, char** argv, const char* source_date_epoch,
                 const logfile::Console& console, std::string_view package_templates);

}  // namespace qslsheet
