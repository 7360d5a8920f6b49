// logcab: writes the binary log NAME.bin, or with --listing the listing
// NAME.res, as the Cabrillo 3.0 entry NAME.cbr for a contest's sponsor,
// with the check report NAME.chk (the contacts by band, the rates, the
// dupes and the calls worked once), and the records that cannot be a
// contact to NAME.rej.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logfile/cabrillo.h"
#include "logfile/console.h"
#include "logfile/contact_input.h"
#include "logfile/contact_rules.h"
#include "logfile/program.h"

namespace logcab {

using Mode = logfile::ContactMode;
enum class Dupe { band, band_mode };

struct Options {
    std::string name;  // NAME as given
    bool listing = false;
    bool strict = false;
    Mode mode = Mode::from_log;
    std::optional<logfile::Mapping> freq;  // --map FIELD=FREQ:UNIT
    logfile::CabrilloLayout layout = logfile::CabrilloLayout::universal;
    Dupe dupe = Dupe::band;
    int break_minutes = 30;
    // The header.
    std::string contest, call;
    // By the order of logfile::kCabrilloCategories; empty: not given.
    std::string categories[7];
    std::string operators, operator_name, club, email, location, claimed_score;
    std::vector<std::string> address, soapbox;
    // The exchanges: a constant sent, or the field that holds the serial;
    // the one or two fields received.
    std::string sent;
    std::optional<logfile::Source> sent_serial;
    std::vector<logfile::Source> received;
};

// What the format allows: ADDRESS lines, and the longest value of the
// other texts of the header.
inline constexpr std::size_t kMaxAddressLines = 6;
inline constexpr std::size_t kMaxAddressText = 45;
inline constexpr std::size_t kMaxHeaderText = 75;
inline constexpr std::size_t kMaxContestText = 32;

// logcab's name and texts, as the shell shows them.
extern const logfile::Program kProgram;

// Reads the command line into options; the line tells whether to run, or
// what to answer instead.
logfile::CommandLine read_command_line(int argc, char** argv, Options& options);

// The same, for a test: false, with the reason in error, for a bad option
// or argument.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The whole run. Returns the exit status: 0 when the three files are
// written, 1 when a file cannot be read or written, or an output is the
// input or another output (the reason on console.err). The first failed
// write of an output ends the run.
int run(const Options& options, const logfile::Console& console);

// The same run by the plain parts alone: the reference the tests hold the
// fast parts of run() to.
int run_plain(const Options& options, const logfile::Console& console);

}  // namespace logcab
