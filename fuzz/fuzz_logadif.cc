// The input as a binary log (or, when its first byte is odd, the rest as a
// listing) written by logadif: any bytes give a file that a strict ADIF
// reader accepts, with one record per contact written, and the input
// itself never changed. With bit 2 of the first byte, the next byte is the
// length of a value given to --station and --contest on the command line
// (the bytes after it): the value is taken only when it is a call or a
// contest name, and one that is taken still gives a strict file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logadif/logadif.h"
#include "strict_adif.h"

namespace {

bool is_option_text(const std::string& text) {
    if (text.empty() || text.size() > logadif::kMaxOptionText) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const bool listing = (flags & 1) != 0;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string base = fuzz::scratch_dir() + "/LOG";

    logadif::Options o;
    std::string value;  // as the command line holds it: up to a zero byte
    if ((flags & 4) != 0) {
        if (bytes.empty()) return 0;
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), bytes.size() - 1);
        value = bytes.substr(1, n);
        bytes.erase(0, n + 1);
        value = value.substr(0, value.find('\0'));
        std::vector<std::string> words = {"logadif", "--station", value, "LOG", "--contest", value};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string error;
        const bool taken =
            logadif::parse_options(static_cast<int>(words.size()), argv.data(), o, error);
        fuzz::check(taken == is_option_text(value), "only a call or contest name is taken");
        if (!taken) {
            fuzz::check(error.starts_with("--station "), "the message names the option");
            return 0;
        }
        fuzz::check(o.name == "LOG" && o.station == upper(value) && o.contest == value,
                    "options before and after the name");
    }

    std::remove((base + ".adi").c_str());
    std::remove((base + ".rej").c_str());
    const std::string input = fuzz::put_file(listing ? "LOG.res" : "LOG.bin", bytes);

    o.name = base;
    o.listing = listing;
    o.strict = (flags & 2) != 0;
    o.mappings = {{logfile::Source::long1, logfile::Target::freq, 100},
                  {logfile::Source::long2, logfile::Target::stx, 0},
                  {logfile::Source::number, logfile::Target::cqz, 0},
                  {logfile::Source::text, logfile::Target::srx_string, 0},
                  {logfile::Source::flag1, logfile::Target::ituz, 0}};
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
    if (!value.empty()) {
        for (const strict_adif::Record& r : file.records) {
            fuzz::check(r.count("STATION_CALLSIGN") && r.at("STATION_CALLSIGN") == upper(value) &&
                            r.count("CONTEST_ID") && r.at("CONTEST_ID") == value,
                        "the values as given");
        }
    }
    return 0;
}
