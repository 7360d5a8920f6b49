// logpack NAME: packs the text listing NAME.res into the binary log NAME.bin.
#include <cstdio>

#include "logfile/file_io.h"
#include "logpack/clock.h"
#include "logpack/logpack.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    logfile::ClockDate date;
    logfile::ClockTime time;
    logpack::host_local_time(date, time);
    logpack::SystemMonotonicSource source;
    logpack::Clock clock(date, time, source);
    return logpack::run(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt,
                        {stdout, stderr}, clock);
}
