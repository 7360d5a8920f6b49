#include "logdump/logdump.h"

#include <string>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
#include "logfile/log_io.h"
#include "logfile/program.h"
#include "logfile/progress.h"

namespace logdump {

namespace {

int open_failure(const logfile::Console& console, const std::string& name, int error,
                 TickSource& ticks) {
    logfile::open_failure(console, "logdump", name, error);
    // The DOS program paused so that its message could be read before the
    // screen moved on.
    wait_ticks(ticks, kOpenFailurePause);
    return 1;
}

}  // namespace

int run(std::optional<std::string_view> base_name, const logfile::Console& console,
        TickSource& ticks) {
    if (!base_name) {
        std::fputs("no file specified\n", console.out);
        return 1;
    }
    const logfile::CompletedName name = logfile::completed_name(*base_name, ".bin");
    const std::string bin_name = name.input;
    const std::string res_name = name.base + ".res";

    logfile::InputFile bin;
    if (!bin.open(bin_name)) return open_failure(console, bin_name, bin.error(), ticks);
    // A listing that is the log itself (a link to it) would destroy it.
    if (logfile::output_is_input(res_name, {bin_name, logfile::id_of(bin)}))
        return logfile::warn_words(console, "cannot write", res_name,
                                   "it is the same file as " + bin_name);
    logfile::OutputFile res;
    if (!res.open(res_name)) return open_failure(console, res_name, res.error(), ticks);

    // The header is read, not sought past, so that a log from a pipe lists
    // right; nothing in it is looked at.
    logfile::LogReader reader(bin);
    logfile::LogHeader header;
    reader.read_header(header);
    logfile::DosTextWriter listing(res);

    logfile::ListingFormatter formatter;
    logfile::ProgressLine progress(console.out, "LOGDUMP: ", " calls read", 4);
    std::int64_t count = 0;
    logfile::QsoRecord record;
    // A failed write (a full disk) stops the listing: nothing more can land.
    while (res.error() == 0 && reader.next(record)) {
        ++count;
        char* line = listing.begin_line(logfile::kMaxListingLine);
        const std::size_t size = formatter.format(record, count, line);
        if (logfile::texts_hold_line_feed(record)) {
            listing.end_line(line, size);
        } else {
            listing.end_single_line(line, size);
        }
        if (count % 100 == 0) progress.show(static_cast<std::uint64_t>(count));
    }
    progress.settle();
    // A log that could not be read to its end leaves the old listing as it
    // was.
    if (bin.error() != 0) return logfile::warn_words(console, "cannot read", bin_name, bin.error());
    bin.close();
    if (!res.close()) return logfile::warn_words(console, "cannot write", res_name, res.error());
    progress.finish(static_cast<std::uint64_t>(count));
    return 0;
}

}  // namespace logdump
