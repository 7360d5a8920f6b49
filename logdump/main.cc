// logdump NAME: lists the binary log NAME.bin as the text listing NAME.res.
#include <cstdio>

#include "logdump/logdump.h"
#include "logfile/file_io.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    logdump::TimerTickSource ticks;
    return logdump::run(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt,
                        {stdout, stderr}, ticks);
}
