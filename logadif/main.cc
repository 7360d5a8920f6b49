// logadif [OPTIONS] NAME: writes the binary log NAME.bin (or the listing
// NAME.res) as the ADIF file NAME.adi.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "logadif/logadif.h"
#include "logfile/file_io.h"
#include "logfile/program.h"

// Turns the command line into options, then settles the creation time, then converts. A command
// that is answered at once, or a bad SOURCE_DATE_EPOCH, sets the exit status before run is
// reached.
int main(int argc, char** argv) {
    const logfile::Console console = {stdout, stderr};
    logadif::Options options;
    const logfile::CommandLine command = logadif::read_command_line(argc, argv, options);
    if (const std::optional<int> status = logfile::answer(logadif::kProgram, command, console))
        return *status;
    std::int64_t created = 0;
    if (!logadif::created_time(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr), created)) {
        std::fputs("logadif: SOURCE_DATE_EPOCH: not a number of seconds from 1970 to 9999\n",
                   stderr);
        return 2;
    }
    // Comes before run, so that the handling is in place when output starts.
    logfile::remove_temporary_files_on_signals();
    return logadif::run(options, created, console);
}
