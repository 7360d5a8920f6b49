#include "logpack/logpack.h"

#include <cinttypes>
#include <string>

#include "logfile/calendar.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/program.h"
#include "logfile/progress.h"
#include "logpack/line_reader.h"
#include "logpack/line_template.h"

namespace logpack {

int run(std::optional<std::string_view> base_name, const logfile::Console& console, Clock& clock) {
    if (!base_name) {
        std::fputs("no file specified\n", console.out);
        return 1;
    }
    logfile::CalendarSettings calendar;
    calendar.zone_offset = 0;

    const logfile::CompletedName name = logfile::completed_name(*base_name, ".res");
    const std::string res_name = name.input;
    const std::string bin_name = name.base + ".bin";

    logfile::InputFile res;
    if (!res.open(res_name))
        return logfile::open_failure(console, "logpack", res_name, res.error());
    // A log that is the listing itself (a link to it) would destroy it.
    if (logfile::output_is_input(bin_name, {res_name, logfile::id_of(res)}))
        return logfile::warn_words(console, "cannot write", bin_name,
                                   "it is the same file as " + res_name);
    logfile::OutputFile bin;
    if (!bin.open(bin_name))
        return logfile::open_failure(console, "logpack", bin_name, bin.error());

    const logfile::ClockDate saved_date = clock.get_date();
    const logfile::ClockTime saved_time = clock.get_time();

    logfile::LogWriter log(bin);
    log.write_header({name.base, 0});
    ListingReader listing(res);

    logfile::ProgressLine progress(console.out, "LOGPACK: ", " calls read");
    std::int64_t count = 0;  // data lines read, dropped ones included
    bool too_long = false;
    std::string_view line;
    logfile::QsoRecord record;
    LinePacker packer(calendar);
    // A failed write (a full disk) stops the run: nothing more can land.
    while (bin.error() == 0 && listing.read_line(line, kLinePiece)) {
        if (line.size() > kMaxLine) {
            progress.settle();
            std::fprintf(console.out, "Line %" PRId64 " too long!!  Terminating conversion.\n",
                         count + 1);
            too_long = true;
            break;
        }
        if (line[0] < '0' || line[0] > '9') continue;
        ++count;
        if (count % 100 == 0) progress.show(static_cast<std::uint64_t>(count));
        if (packer.pack(line, clock, record)) log.write(record);
    }

    progress.settle();
    // The DOS program set the system clock back to what it showed at the
    // start (with the run's time lost); this clock is its stand-in.
    clock.set_date(saved_date);
    clock.set_time(saved_time);
    // A listing that could not be read to its end leaves the old log as it
    // was. The stop at an over-long line is a conversion the user asked for:
    // its log replaces the old one.
    if (res.error() != 0) return logfile::warn_words(console, "cannot read", res_name, res.error());
    res.close();
    if (!bin.close()) return logfile::warn_words(console, "cannot write", bin_name, bin.error());
    if (!too_long) progress.finish(static_cast<std::uint64_t>(count));
    std::fflush(console.out);
    return 0;
}

}  // namespace logpack
