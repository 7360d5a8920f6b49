// The input as a binary log (or, when its first byte is odd, the rest as a
// listing) written by logadif: any bytes give a file that a strict ADIF
// reader accepts, with one record per contact written, and the input
// itself never changed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "logadif/logadif.h"
#include "strict_adif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool listing = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string base = fuzz::scratch_dir() + "/LOG";
    std::remove((base + ".adi").c_str());
    std::remove((base + ".rej").c_str());
    const std::string input = fuzz::put_file(listing ? "LOG.res" : "LOG.bin", bytes);

    logadif::Options o;
    o.name = base;
    o.listing = listing;
    o.strict = (data[0] & 2) != 0;
    o.mappings = {{logadif::Source::long1, logadif::Target::freq, 100},
                  {logadif::Source::long2, logadif::Target::stx, 0},
                  {logadif::Source::number, logadif::Target::cqz, 0},
                  {logadif::Source::text, logadif::Target::srx_string, 0},
                  {logadif::Source::flag1, logadif::Target::ituz, 0}};
    const fuzz::ConsoleFiles console = fuzz::empty_console();
    const int status = logadif::run(o, 691113600, {console.out, console.err});
    const bool short_log = !listing && bytes.size() < 398;
    fuzz::check(status == (short_log ? 1 : 0), "logadif succeeds on any log");
    fuzz::check(fuzz::get_file(input) == bytes, "the input is unchanged");
    if (short_log) return 0;

    strict_adif::File file;
    std::string error;
    const std::string adi = fuzz::get_file(base + ".adi");
    if (!strict_adif::read(adi, file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        fuzz::check(false, "the strict reader accepts the file");
    }
    // The summary's count of written records is the file's.
    const std::string out = fuzz::stream_text(console.out);
    long long records = 0, written = 0, rejected = 0;
    fuzz::check(std::sscanf(out.c_str(), "LOGADIF: %lld records, %lld written, %lld rejected",
                            &records, &written, &rejected) == 3,
                "a summary line");
    fuzz::check(static_cast<long long>(file.records.size()) == written, "one record a contact");
    fuzz::check(records == written + rejected, "every record written or rejected");
    if (!listing) {
        fuzz::check(records == static_cast<long long>((bytes.size() - 398) / 37),
                    "every whole record counted");
    }
    return 0;
}
