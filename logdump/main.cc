// logdump NAME: lists the binary log NAME.bin as the text listing NAME.res.
#include <cstdio>

#include "logdump/logdump.h"
#include "logfile/file_io.h"
#include "logfile/program.h"

namespace {

// Parses the command line and lets answer() end the program with a status of its own; otherwise
// the name, which may be absent, goes to run(), whose result becomes the exit status.
const logfile::Program kLogdump = {
    .name = "logdump",
    .help =
        "Usage: logdump NAME\n"
        "Lists a binary contest log as text.\n"
        "  reads  NAME.bin  the binary log (NAME may end in .bin or .res)\n"
        "  writes NAME.res  its listing, one line per contact, as DOS text\n"
        "See logdump(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    const logfile::Console console = {stdout, stderr};
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    if (const std::optional<int> status = logfile::answer(kLogdump, command, console))
        return *status;
    // Called before run(), which opens the output file, so that the arrangement is in place before
    // there is any output.
    logfile::remove_temporary_files_on_signals();
    logdump::TimerTickSource ticks;
    return logdump::run(command.name, console, ticks);
}
