// The input as a listing, packed by logpack on its own clock. Every line
// packs alike the plain way and the fast ways, every record has the bytes
// that packing fixes, a record listed and packed again comes
// back the same (its time as the listing carries it), the count is that of
// the data lines, the listing is never changed and the clock is set back.
//
// The first bytes choose the clock: its start and how far it runs on at
// each reading (nothing, or up to about half a day, so that days roll).

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "logfile/calendar.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
#include "logfile/record.h"
#include "logfile/utc.h"
#include "logpack/clock.h"
#include "logpack/fast_pack.h"
#include "logpack/line_template.h"
#include "logpack/logpack.h"
#include "logpack/pack_line.h"

namespace {

class SteppingSource : public logpack::MonotonicSource {
  public:
    explicit SteppingSource(std::int64_t step) : step_(step) {}
    std::int64_t now_ns() override { return now_ += step_; }

  private:
    std::int64_t now_ = 0;
    std::int64_t step_;
};

struct Start {
    logfile::ClockDate date;
    logfile::ClockTime time;
    std::int64_t step_ns = 0;
};

// A valid clock start and a step from the first 6 bytes.
Start start_of(const std::uint8_t* p) {
    Start s;
    s.date.year = static_cast<std::uint16_t>(1980 + p[0] % 120);
    s.date.month = static_cast<std::uint8_t>(1 + p[1] % 12);
    s.date.day = static_cast<std::uint8_t>(1 + p[2] % 28);
    s.time = {static_cast<std::uint8_t>(p[3] % 24), static_cast<std::uint8_t>(p[4] % 60),
              static_cast<std::uint8_t>(p[4] % 59), static_cast<std::uint8_t>(p[3] % 100)};
    s.step_ns = p[5] < 128 ? 0 : std::int64_t{1} << (p[5] % 46);
    return s;
}

// The data lines logpack reads before its stop, and whether it stopped on
// an over-long line.
struct Lines {
    std::int64_t data = 0;
    bool too_long = false;
};

std::string record_bytes(const logfile::QsoRecord& r) {
    std::string b(logfile::kRecordSize, '\0');
    logfile::encode_record(r, b.data());
    return b;
}

// Counts the lines, and packs each data line the plain way, the fast way
// and the way logpack packs (the template first, its cache of the last
// date kept from line to line), each on a clock of its own that starts at
// start and runs on alike: the three give the same.
Lines lines_of(const std::string& path, const Start& start) {
    Lines lines;
    logfile::InputFile in;
    fuzz::check(in.open(path), "open the listing");
    logfile::DosTextReader reader(in);
    SteppingSource plain_source(start.step_ns), fast_source(start.step_ns),
        packer_source(start.step_ns);
    logpack::Clock plain_clock(start.date, start.time, plain_source);
    logpack::Clock fast_clock(start.date, start.time, fast_source);
    logpack::Clock packer_clock(start.date, start.time, packer_source);
    logfile::CalendarSettings calendar;
    calendar.zone_offset = 0;
    logpack::LinePacker packer(calendar);
    std::string_view line;
    while (reader.read_line(line, logpack::kLinePiece)) {
        if (line.size() > logpack::kMaxLine) {
            lines.too_long = true;
            break;
        }
        if (line[0] < '0' || line[0] > '9') continue;
        ++lines.data;
        logfile::QsoRecord plain, fast, packed;
        const bool plain_packed = logpack::pack_line(line, plain_clock, calendar, plain);
        const bool fast_packed = logpack::pack_line_fast(line, fast_clock, calendar, fast);
        const bool packer_packed = packer.pack(line, packer_clock, packed);
        fuzz::check(plain_packed == fast_packed && plain_packed == packer_packed,
                    "all ways keep or drop a line alike");
        if (plain_packed) {
            fuzz::check(record_bytes(plain) == record_bytes(fast) &&
                            record_bytes(plain) == record_bytes(packed),
                        "all ways give one record");
        }
        // Each clock is read once, as a reading moves the source on.
        const logfile::ClockDate date = plain_clock.get_date();
        const logfile::ClockTime time = plain_clock.get_time();
        fuzz::check(fast_clock.get_date() == date && fast_clock.get_time() == time &&
                        packer_clock.get_date() == date && packer_clock.get_time() == time,
                    "all ways leave the clock alike");
    }
    return lines;
}

// The time value a listing line carries back for t: the minute's second
// 30, an hour less inside the daylight window. Only for the years whose
// dates the clock accepts.
bool listing_time(logfile::TimeValue t, logfile::TimeValue& back) {
    const logfile::UtcTime tm = logfile::utc_breakdown(t);
    if (t == 0 || tm.year < 80 || tm.year > 199) return false;
    const int at = (tm.mon * 100 + tm.mday) * 100 + tm.hour;
    const bool in_window = at >= (3 * 100 + 29) * 100 + 2 && at < (9 * 100 + 24) * 100 + 2;
    const std::int64_t v = std::int64_t{t} - t % 60 + 30 - (in_window ? 3600 : 0);
    back = static_cast<logfile::TimeValue>(static_cast<std::uint32_t>(v));
    return true;
}

void check_record(const char* bytes, logpack::Clock& clock) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    fuzz::check((u[logfile::kFlagsOffset] & 0xFC) == 0, "flag bits 2 to 7 are 0");
    fuzz::check(u[logfile::kCallOffset + logfile::kCallSize - 1] == 0, "offset 29 is 0");
    fuzz::check(u[logfile::kShortTextOffset + logfile::kShortTextSize - 1] == 0, "offset 34 is 0");
    fuzz::check(u[logfile::kTrailerOffset] == 0xFF && u[logfile::kTrailerOffset + 1] == 0xFF,
                "trailer -1");
    const logfile::QsoRecord r = logfile::decode_record(bytes);
    fuzz::check(r.band_code >= 1 && r.band_code <= 6, "band code 1 to 6");
    const std::string_view call = r.call_text();
    for (std::size_t i = call.size(); i < logfile::kCallSize; ++i)
        fuzz::check(r.call[i] == 0, "zeros after the call");
    const std::string_view text = r.short_text_text();
    for (std::size_t i = text.size(); i < logfile::kShortTextSize; ++i)
        fuzz::check(r.short_text[i] == 0, "zeros after the short text");
    for (char c : call)
        fuzz::check(c != ' ', "no blank in a call");

    // A record whose call and short text list as columns of their own comes
    // back from its listing line.
    const char first = text.empty() ? '\0' : text[0];
    const bool listable =
        !call.empty() && ((first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') ||
                          (first >= 'a' && first <= 'z'));
    logfile::TimeValue back = 0;
    if (!listable || !listing_time(r.qso_time, back)) return;
    char line[logfile::kMaxListingLine];
    const std::size_t n = logfile::format_listing_line(r, 1, line);
    logfile::QsoRecord again;
    logfile::CalendarSettings calendar;
    calendar.zone_offset = 0;
    fuzz::check(logpack::pack_line({line, n}, clock, calendar, again), "a listed record packs");
    logfile::QsoRecord expected = r;
    expected.qso_time = back;
    char a[logfile::kRecordSize], b[logfile::kRecordSize];
    logfile::encode_record(again, a);
    logfile::encode_record(expected, b);
    fuzz::check(std::string(a, sizeof a) == std::string(b, sizeof b),
                "listed and packed again, a record comes back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kDefault[6] = {5, 0, 14, 10, 20, 0};
    const std::uint8_t* params = size >= 6 ? data : kDefault;
    const std::size_t skip = size >= 6 ? 6 : size;
    const std::string listing(reinterpret_cast<const char*>(data) + skip, size - skip);
    const Start start = start_of(params);

    const std::string res = fuzz::put_file("PACK.res", listing);
    const std::string base = fuzz::scratch_dir() + "/PACK";
    const auto [out, err] = fuzz::empty_console();

    SteppingSource source(start.step_ns);
    logpack::Clock clock(start.date, start.time, source);
    fuzz::check(logpack::run(base, {out, err}, clock) == 0, "logpack succeeds");
    std::fflush(out);
    std::fflush(err);
    fuzz::check(fuzz::get_file(res) == listing, "the listing is unchanged");
    fuzz::check(fuzz::stream_text(err).empty(), "nothing on standard error");
    if (start.step_ns == 0) {
        fuzz::check(clock.get_date() == start.date && clock.get_time() == start.time,
                    "the clock is set back");
    }

    const Lines lines = lines_of(res, start);
    const std::string message =
        lines.too_long
            ? "Line " + std::to_string(lines.data + 1) + " too long!!  Terminating conversion.\n"
            : "LOGPACK: " + std::to_string(lines.data) + " calls read\n";
    const std::string said = fuzz::stream_text(out);
    fuzz::check(said.size() >= message.size() &&
                    said.compare(said.size() - message.size(), message.size(), message) == 0,
                "the closing message counts the data lines");

    const std::string bin = fuzz::get_file(base + ".bin");
    fuzz::check(bin.size() >= logfile::kHeaderSize &&
                    (bin.size() - logfile::kHeaderSize) % logfile::kRecordSize == 0,
                "a header and whole records");
    const std::size_t records = (bin.size() - logfile::kHeaderSize) / logfile::kRecordSize;
    fuzz::check(static_cast<std::int64_t>(records) <= lines.data, "a record per data line at most");
    char header[logfile::kHeaderSize];
    logfile::encode_header({base, 0}, header);
    fuzz::check(bin.compare(0, sizeof header, header, sizeof header) == 0, "the header");

    logfile::ClockDate date{1991, 11, 23};
    logfile::ClockTime time{10, 20, 45, 40};
    SteppingSource still(0);
    logpack::Clock check_clock(date, time, still);
    for (std::size_t i = 0; i < records; ++i)
        check_record(bin.data() + logfile::kHeaderSize + i * logfile::kRecordSize, check_clock);
    return 0;
}
