// qsl [NAME]: merges the log NAME.bin into master.qsl and writes master.new
// and the labels NAME.qsl. Without NAME the name is read from standard input.
#include <cstdio>

#include "logfile/command_line.h"
#include "logfile/file_io.h"
#include "qsl/qsl.h"

int main(int argc, char** argv) {
    const logfile::CommandLine command = logfile::parse_command_line(argc, argv);
    if (command.request == logfile::CommandLine::Request::kHelp) {
        std::fputs(
            "Usage: qsl [NAME]\n"
            "Merges a binary contest log into the master list and writes its QSL labels.\n"
            "  reads  NAME.bin    the binary log (asked for when NAME is not given)\n"
            "  reads  master.qsl  the calls and bands confirmed so far\n"
            "  writes master.new  the master list with the log's new calls and bands\n"
            "  writes NAME.qsl    the labels for them\n"
            "See qsl(1).\n",
            stdout);
        return 0;
    }
    if (command.request == logfile::CommandLine::Request::kVersion) {
        logfile::print_version(stdout, "qsl");
        return 0;
    }
    logfile::remove_temporary_files_on_signals();
    return qsl::run(command.name, stdin, {stdout, stderr});
}
