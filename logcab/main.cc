// logcab [OPTIONS] NAME: writes the binary log NAME.bin (or the listing
// NAME.res) as the Cabrillo entry NAME.cbr, with the check report NAME.chk.
#include <cstdio>
#include <optional>

#include "logcab/logcab.h"
#include "logfile/file_io.h"
#include "logfile/program.h"

int main(int argc, char** argv) {
    const logfile::Console console = {stdout, stderr};
    logcab::Options options;
    const logfile::CommandLine command = logcab::read_command_line(argc, argv, options);
    if (const std::optional<int> status = logfile::answer(logcab::kProgram, command, console))
        return *status;
    logfile::remove_temporary_files_on_signals();
    return logcab::run(options, console);
}
