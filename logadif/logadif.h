// logadif: writes the binary log NAME.bin, or with --listing the listing
// NAME.res, as the ADIF file NAME.adi, and the records that cannot be a
// contact to NAME.rej.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/console.h"
#include "logfile/contact_input.h"
#include "logfile/contact_rules.h"
#include "logfile/program.h"

namespace logadif {

using Mode = logfile::ContactMode;

struct Options {
    std::string name;  // NAME as given
    bool listing = false;
    bool strict = false;
    Mode mode = Mode::from_log;
    std::vector<logfile::Mapping> mappings;  // at most one for each target
    std::string station, operator_call, contest;
};

// The longest text that --station, --operator and --contest take (letters,
// digits, '/', '-' and '_' only).
inline constexpr std::size_t kMaxOptionText = 64;

// logadif's name and texts, as the shell shows them.
extern const logfile::Program kProgram;

// Reads the command line into options; the line tells whether to run, or
// what to answer instead.
logfile::CommandLine read_command_line(int argc, char** argv, Options& options);

// The same, for a test: false, with the reason in error, for a bad option
// or argument.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The time a file is marked as created: SOURCE_DATE_EPOCH when it is set
// (a decimal number of seconds since 1970), else now. False for a value
// that is not such a number.
bool created_time(const char* source_date_epoch, std::int64_t now, std::int64_t& created);

// The whole run; created is the file's CREATED_TIMESTAMP. Returns the exit
// status: 0 when NAME.adi is written, 1 when a file cannot be read or
// written, or an output is the input or the other output (the reason on
// console.err). The first failed write of either output ends the run.
int run(const Options& options, std::int64_t created, const logfile::Console& console);

}  // namespace logadif
