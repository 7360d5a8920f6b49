// qsl [NAME]: merges the log NAME.bin into master.qsl and writes master.new
// and the labels NAME.qsl. Without NAME the name is read from standard input.
#include <cstdio>

#include "logfile/file_io.h"
#include "logfile/program.h"
#include "qsl/qsl.h"

namespace {

const logfile::Program kQsl = {
    .name = "qsl",
    .help =
        "Usage: qsl [NAME]\n"
        "Merges a binary contest log into the master list and writes its QSL labels.\n"
        "  reads  NAME.bin    the binary log (asked for when NAME is not given)\n"
        "  reads  master.qsl  the calls and bands confirmed so far\n"
        "  writes master.new  the master list with the log's new calls and bands\n"
        "  writes NAME.qsl    the labels for them\n"
        "See qsl(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
    const logfile::Console console = {stdout, stderr};
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    if (const std::optional<int> status = logfile::answer(kQsl, command, console)) return *status;
    logfile::remove_temporary_files_on_signals();
    return qsl::run(command.name, stdin, console);
}
