// logdump NAME: lists the binary log NAME.bin as the text listing NAME.res.
#include <cstdio>

#include "logdump/logdump.h"
#include "logfile/command_line.h"
#include "logfile/file_io.h"

int main(int argc, char** argv) {
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    if (command.request == logfile::CommandLine::Request::kHelp) {
        std::fputs(
            "Usage: logdump NAME\n"
            "Lists a binary contest log as text.\n"
            "  reads  NAME.bin  the binary log (NAME may end in .bin or .res)\n"
            "  writes NAME.res  its listing, one line per contact, as DOS text\n"
            "See logdump(1).\n",
            stdout);
        return 0;
    }
    if (command.request == logfile::CommandLine::Request::kVersion) {
        logfile::print_version(stdout, "logdump");
        return 0;
    }
    logfile::remove_temporary_files_on_signals();
    logdump::TimerTickSource ticks;
    return logdump::run(command.name, {stdout, stderr}, ticks);
}
