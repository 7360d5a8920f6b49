// make_workload RECORDS MASTER_CALLS FOLDER [SEED]
//
// Writes FOLDER/LOG.bin, a binary log of RECORDS contacts, and
// FOLDER/master.qsl, a master list of MASTER_CALLS calls that shares about
// half of its calls with the log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/master_list.h"
#include "workload.h"

// Builds the log and the master list in memory with one call of make_workload, then writes the log
// through a LogWriter and the list through a DosTextWriter. Both files come from that single call,
// so the calls they share match. Too few arguments end the run with status 2, a file that cannot
// be opened or closed with status 1.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: make_workload RECORDS MASTER_CALLS FOLDER [SEED]\n", stderr);
        return 2;
    }
    const auto records = std::strtoull(argv[1], nullptr, 10);
    const auto master_calls = std::strtoull(argv[2], nullptr, 10);
    const std::string folder = argv[3];
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1985;

    const bench::Workload w = bench::make_workload(records, master_calls, seed);

    logfile::OutputFile bin;
    const std::string bin_name = folder + "/LOG.bin";
    if (!bin.open(bin_name)) {
        std::perror(bin_name.c_str());
        return 1;
    }
    logfile::LogWriter writer(bin);
    writer.write_header({"LOG", 'C'});
    for (const auto& r : w.log)
        writer.write(r);

    logfile::OutputFile master;
    const std::string master_name = folder + "/master.qsl";
    if (!master.open(master_name)) {
        std::perror(master_name.c_str());
        return 1;
    }
    logfile::DosTextWriter text(master);
    for (const auto& [call, bands] : w.master) {
        char line[logfile::kMasterLineSize];
        // format_master_line fills line and returns its length; the braces pair the two into the
        // text to write.
        text.write({line, logfile::format_master_line(call, {bands.data(), bands.size()}, line)});
    }
    // Closed here, not at the end of main, so that an error at the close still reaches the exit
    // status.
    if (!bin.close() || !master.close()) {
        std::fputs("make_workload: write failed\n", stderr);
        return 1;
    }
    return 0;
}
