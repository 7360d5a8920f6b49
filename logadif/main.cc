// logadif [OPTIONS] NAME: writes the binary log NAME.bin (or the listing
// NAME.res) as the ADIF file NAME.adi.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "logadif/logadif.h"
#include "logfile/file_io.h"

int main(int argc, char** argv) {
    logfile::remove_temporary_files_on_signals();
    logadif::Options options;
    std::string error;
    if (!logadif::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "logadif: %s\n%sTry 'logadif --help' for more.\n", error.c_str(),
                     logadif::kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(logadif::kHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("logadif (contestlog) " CONTESTLOG_VERSION);
        return 0;
    }
    std::int64_t created = 0;
    if (!logadif::created_time(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr), created)) {
        std::fputs("logadif: SOURCE_DATE_EPOCH: not a number of seconds from 1970 to 9999\n",
                   stderr);
        return 2;
    }
    return logadif::run(options, created, {stdout, stderr});
}
