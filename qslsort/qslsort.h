// qslsort NAME: the labels of the label file NAME.qsl in the order of the
// outgoing QSL bureau, as NAME-bureau.qsl, and the list of the bundles as
// NAME-bureau.txt.
#pragma once

#include "logfile/console.h"
#include "qslsort/options.h"

namespace qslsort {

// The whole run; returns the exit status: 0 done, 1 when a file cannot be
// read or written (or an output would be an input), or the country file
// or the managers' file is not one, 2 for a country on the command line
// that the country file does not know.
int run(const Options& options, const logfile::Console& console);

// The command line and the run, as main() does them.
int main_program(int argc, char** argv, const logfile::Console& console);

}  // namespace qslsort
