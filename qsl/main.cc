// qsl [NAME]: merges the log NAME.bin into master.qsl and writes master.new
// and the labels NAME.qsl. Without NAME the name is read from standard input.
#include <cstdio>

#include "logfile/file_io.h"
#include "qsl/qsl.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    return qsl::run(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt, stdin,
                    {stdout, stderr});
}
