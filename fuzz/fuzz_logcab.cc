// The input as a binary log (or, when its first byte is odd, the rest as a
// listing) written by logcab: any bytes give a Cabrillo file that a strict
// reader accepts, with one QSO line per contact written, a check report,
// and the input itself never changed. The other bits of the first byte
// choose the run's options: --strict, the layout, the dupe rule, a serial
// or a constant sent, and the fields received. The plain parts of a run,
// and its loop on threads, then write the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "logcab/fast_run.h"
#include "logcab/logcab.h"
#include "strict_cabrillo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const bool listing = (flags & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string base = fuzz::scratch_dir() + "/LOG";

    for (const char* ending : {".cbr", ".chk", ".rej"})
        std::remove((base + ending).c_str());
    const std::string input = fuzz::put_file(listing ? "LOG.res" : "LOG.bin", bytes);

    logcab::Options o;
    o.name = base;
    o.listing = listing;
    o.strict = (flags & 2) != 0;
    o.layout =
        (flags & 4) != 0 ? logfile::CabrilloLayout::cqww : logfile::CabrilloLayout::universal;
    o.dupe = (flags & 8) != 0 ? logcab::Dupe::band_mode : logcab::Dupe::band;
    o.contest = "CQ-WW-CW";
    o.call = "N0CALL/P";
    if ((flags & 16) != 0) {
        o.sent_serial = logfile::Source::long2;
    } else {
        o.sent = "14";
    }
    static const logfile::Source kFields[] = {logfile::Source::number, logfile::Source::text,
                                              logfile::Source::long1, logfile::Source::flag1};
    o.received = {kFields[(flags >> 5) & 3]};
    if ((flags & 128) != 0) o.received.push_back(logfile::Source::text);
    o.freq = logfile::Mapping{logfile::Source::long1, logfile::Target::freq, 100};

    const fuzz::ConsoleFiles console = fuzz::empty_console();
    const int status = logcab::run(o, {console.out, console.err});
    const bool short_log = !listing && bytes.size() < 398;
    fuzz::check(status == (short_log ? 1 : 0), "logcab succeeds on any log");
    fuzz::check(fuzz::get_file(input) == bytes, "the input is unchanged");
    if (short_log) return 0;

    strict_cabrillo::File file;
    std::string error;
    if (!strict_cabrillo::read(fuzz::get_file(base + ".cbr"), file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        fuzz::check(false, "the strict reader accepts the file");
    }
    fuzz::check(file.cqww == (o.layout == logfile::CabrilloLayout::cqww) || file.qsos.empty(),
                "the layout asked for");
    const std::string out = fuzz::stream_text(console.out);
    long long records = 0, written = 0, dupes = 0, uniques = 0, rejected = 0;
    fuzz::check(std::sscanf(out.c_str(),
                            "LOGCAB: %lld records, %lld written, %lld dupes, %lld uniques, %lld "
                            "rejected",
                            &records, &written, &dupes, &uniques, &rejected) == 5,
                "a summary line");
    fuzz::check(static_cast<long long>(file.qsos.size()) == written, "one QSO line a contact");
    fuzz::check(records == written + rejected, "every record written or rejected");
    fuzz::check(dupes + uniques <= written, "dupes and uniques are contacts written");
    if (!listing) {
        fuzz::check(records == static_cast<long long>((bytes.size() - 398) / 37),
                    "every whole record counted");
    }
    const std::string chk = fuzz::get_file(base + ".chk");
    fuzz::check(chk.find("\r\nUniques (calls worked once): " + std::to_string(uniques) + "\r\n") !=
                    std::string::npos,
                "the check report's count of uniques");

    // The plain parts of a run write the same bytes as the fast ones, and
    // so does the loop on threads with chunks of a few records, which go
    // round its ring.
    const std::string cbr = fuzz::get_file(base + ".cbr");
    const std::string rej = fuzz::get_file(base + ".rej");
    const auto same_run = [&](const fuzz::ConsoleFiles& console_of_run, int status_of_run) {
        return status_of_run == status && fuzz::get_file(base + ".cbr") == cbr &&
               fuzz::get_file(base + ".chk") == chk && fuzz::get_file(base + ".rej") == rej &&
               fuzz::stream_text(console_of_run.out) == out;
    };
    for (const char* ending : {".cbr", ".chk", ".rej"})
        std::remove((base + ending).c_str());
    const fuzz::ConsoleFiles plain = fuzz::empty_console();
    fuzz::check(same_run(plain, logcab::run_plain(o, {plain.out, plain.err})),
                "the plain run writes the same files and console");
    for (const char* ending : {".cbr", ".chk", ".rej"})
        std::remove((base + ending).c_str());
    const fuzz::ConsoleFiles threads = fuzz::empty_console();
    fuzz::check(same_run(threads, logcab::run_on_threads(o, {threads.out, threads.err}, 3, 5)),
                "the loop on threads writes the same files and console");
    return 0;
}
