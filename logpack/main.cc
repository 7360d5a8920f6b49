// logpack NAME: packs the text listing NAME.res into the binary log NAME.bin.
#include <cstdio>

#include "logfile/command_line.h"
#include "logfile/file_io.h"
#include "logpack/clock.h"
#include "logpack/logpack.h"

int main(int argc, char** argv) {
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    if (command.request == logfile::CommandLine::Request::kHelp) {
        std::fputs(
            "Usage: logpack NAME\n"
            "Packs a text listing back into a binary contest log.\n"
            "  reads  NAME.res  the listing, as logdump writes it (NAME may end in .res or .bin)\n"
            "  writes NAME.bin  the binary log\n"
            "See logpack(1).\n",
            stdout);
        return 0;
    }
    if (command.request == logfile::CommandLine::Request::kVersion) {
        logfile::print_version(stdout, "logpack");
        return 0;
    }
    logfile::remove_temporary_files_on_signals();
    logfile::ClockDate date;
    logfile::ClockTime time;
    logpack::host_local_time(date, time);
    logpack::SystemMonotonicSource source;
    logpack::Clock clock(date, time, source);
    return logpack::run(command.name, {stdout, stderr}, clock);
}
