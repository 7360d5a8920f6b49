// The command line of qslsort.
#pragma once

#include <optional>
#include <string>

#include "logfile/console.h"

namespace qslsort {

// The country file of Debian's hamradio-files.
inline constexpr const char* kDefaultCountryFile = "/usr/share/hamradio-files/cty.dat";

struct Options {
    std::string name;  // NAME, or NAME.qsl, as given
    std::string cty = kDefaultCountryFile;
    bool cty_given = false;            // --cty named the country file
    std::string via;                   // the managers' file; empty for none
    std::string home;                  // the home country's prefix; empty for none
    std::optional<std::string> split;  // the split countries' prefixes, "K,VE,VK" unless given
    bool dividers = false;
    // The threads that share the work; 0 for default_threads(). Not on the
    // command line: the outputs are the same for any number, which the
    // tests show by setting it.
    unsigned threads = 0;
};

// Reads the command line into options; options may come before or after
// the name. Returns the status to end with straight away (0 after --help
// or --version, 2 for bad usage, with the reason and the usage on
// console.err), or nothing when the run is to go on.
std::optional<int> parse_options(int argc, char** argv, Options& options,
                                 const logfile::Console& console);

}  // namespace qslsort
