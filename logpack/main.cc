// logpack NAME: packs the text listing NAME.res into the binary log NAME.bin.
#include <cstdio>

#include "logfile/file_io.h"
#include "logfile/program.h"
#include "logpack/clock.h"
#include "logpack/logpack.h"

namespace {

const logfile::Program kLogpack = {
    .name = "logpack",
    .help =
        "Usage: logpack NAME\n"
        "Packs a text listing back into a binary contest log.\n"
        "  reads  NAME.res  the listing, as logdump writes it (NAME may end in .res or .bin)\n"
        "  writes NAME.bin  the binary log\n"
        "See logpack(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    const logfile::Console console = {stdout, stderr};
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    // A status here means the command line has already been answered, so the process ends before
    // signal handling is set up or the host's time is read.
    if (const std::optional<int> status = logfile::answer(kLogpack, command, console))
        return *status;
    logfile::remove_temporary_files_on_signals();
    logfile::ClockDate date;
    logfile::ClockTime time;
    // Fills date and time, which the clock below takes as its starting point, so this has to come
    // before the clock is constructed.
    logpack::host_local_time(date, time);
    logpack::SystemMonotonicSource source;
    // Declared after source, so it is destroyed before the source it was given.
    logpack::Clock clock(date, time, source);
    return logpack::run(command.name, console, clock);
}
