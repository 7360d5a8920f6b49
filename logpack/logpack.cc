#include "logpack/logpack.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "logfile/calendar.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logpack/pack_line.h"

namespace logpack {

namespace {

void progress(std::FILE* out, std::int64_t count, char end) {
    std::fprintf(out, "LOGPACK: %" PRId64 " calls read%c", count, end);
    std::fflush(out);
}

int failure(const logfile::Console& console, const char* what, const std::string& name,
            const char* reason) {
    std::fflush(console.out);
    std::fprintf(console.err, "cannot %s %s: %s\n", what, name.c_str(), reason);
    return 1;
}

}  // namespace

int run(std::optional<std::string_view> base_name, const logfile::Console& console, Clock& clock) {
    if (!base_name) {
        std::fputs("no file specified\n", console.out);
        return 1;
    }
    logfile::CalendarSettings calendar;
    calendar.zone_offset = 0;

    const std::string res_name = std::string(*base_name) + ".res";
    const std::string bin_name = std::string(*base_name) + ".bin";

    logfile::InputFile res;
    if (!res.open(res_name)) {
        std::fprintf(console.out, "cannot open %s\n", res_name.c_str());
        return 1;
    }
    // A log that is the listing itself (a link to it) would destroy it.
    logfile::FileId listing_id, log_id;
    if (res.id(listing_id) && logfile::file_id(bin_name, log_id) && listing_id == log_id) {
        const std::string reason = "it is the same file as " + res_name;
        return failure(console, "write", bin_name, reason.c_str());
    }
    logfile::OutputFile bin;
    if (!bin.open(bin_name)) {
        std::fprintf(console.out, "cannot open %s\n", bin_name.c_str());
        return 1;
    }

    const logfile::ClockDate saved_date = clock.get_date();
    const logfile::ClockTime saved_time = clock.get_time();

    logfile::LogWriter log(bin);
    log.write_header({*base_name, 0});
    logfile::DosTextReader listing(res);

    std::int64_t count = 0;  // data lines read, dropped ones included
    bool too_long = false;
    std::string_view line;
    logfile::QsoRecord record;
    // A failed write (a full disk) stops the run: nothing more can land.
    while (bin.error() == 0 && listing.read_line(line, kLinePiece)) {
        if (line.size() > kMaxLine) {
            std::fprintf(console.out, "Line %" PRId64 " too long!!  Terminating conversion.\n",
                         count + 1);
            too_long = true;
            break;
        }
        if (line[0] < '0' || line[0] > '9') continue;
        ++count;
        if (count % 100 == 0) progress(console.out, count, '\r');
        if (pack_line(line, clock, calendar, record)) log.write(record);
    }

    clock.set_date(saved_date);
    clock.set_time(saved_time);
    // A listing that could not be read to its end leaves the old log as it
    // was. The stop at an over-long line is a conversion the user asked for:
    // its log replaces the old one.
    if (res.error() != 0) return failure(console, "read", res_name, std::strerror(res.error()));
    res.close();
    if (!bin.close()) return failure(console, "write", bin_name, std::strerror(bin.error()));
    if (!too_long) progress(console.out, count, '\n');
    std::fflush(console.out);
    return 0;
}

}  // namespace logpack
