// Every 37 bytes of the input as a record, listed by the formatter and by
// printf with the listing's format: the two lines must be the same.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "logfile/bands.h"
#include "logfile/listing.h"

namespace {

std::string printf_line(const logfile::QsoRecord& r, long long running_number) {
    const logfile::ListingTime lt = logfile::format_listing_time(r.qso_time);
    const std::string date(lt.date_text()), time(lt.time_text());
    const std::string call(r.call_text()), text(r.short_text_text());
    char line[512];
    const int n = std::snprintf(
        line, sizeof line, "%s %s %4lld %3s %-14s %-3d %-4s %-6s %9ld %9ld %d %d\n", date.c_str(),
        time.c_str(), running_number, std::string(logfile::band_name(r.band_code)).c_str(),
        call.c_str(), r.number, text.c_str(), "______", static_cast<long>(r.first_long),
        static_cast<long>(r.second_long), r.first_flag() ? 1 : 0, r.second_flag() ? 1 : 0);
    return {line, static_cast<std::size_t>(n)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    logfile::ListingFormatter formatter;
    // The running number comes from the input too, so that wide ones occur.
    long long running = size > 0 ? static_cast<long long>(data[0]) << (data[0] % 40) : 1;
    for (std::size_t at = 0; at + logfile::kRecordSize <= size; at += logfile::kRecordSize) {
        const logfile::QsoRecord r = logfile::decode_record(bytes + at);
        // Texts with a NUL inside print only up to it with printf: compare
        // what both see.
        char line[logfile::kMaxListingLine];
        const std::string fast(line, formatter.format(r, running, line));
        fuzz::check(fast == printf_line(r, running), "formatter equals printf");

        char again[logfile::kRecordSize];
        logfile::encode_record(r, again);
        fuzz::check(std::string(again, sizeof again) == std::string(bytes + at, sizeof again),
                    "decode then encode gives the same bytes");
        ++running;
    }
    return 0;
}
