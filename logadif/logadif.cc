#include "logadif/logadif.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "logfile/adif.h"
#include "logfile/bands.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
#include "logfile/listing_tokens.h"
#include "logfile/log_io.h"
#include "logfile/program.h"
#include "logfile/utc.h"
#include "logfile/version.h"

namespace logadif {

namespace {

constexpr std::string_view kAdifVersion = "3.1.3";
constexpr std::string_view kProgramId = "contestlog";

// Room for the longest record line: every field at its longest, with three
// option texts of kMaxOptionText characters (about 920 bytes).
constexpr std::size_t kMaxRecordLine = 1000;
static_assert(kMaxRecordLine < logfile::OutputFile::kSmallBufferSize);

// A record that is a contact, with its date and time as ADIF writes them.
struct Contact {
    logfile::QsoRecord record;  // the band code is 1 to 6
    std::int64_t place = 0;     // its place in the log, from 1
    char qso_date[8] = {};
    char time_on[6] = {};
    std::size_t time_size = 6;  // HHMMSS, or HHMM from a listing
};

// The text fields of the file hold printable ASCII only; any other byte of
// a record's short text is written as '?'.
std::string_view printable_text(const logfile::QsoRecord& r,
                                std::array<char, logfile::kShortTextSize>& out) {
    const std::string_view text = r.short_text_text();
    const std::size_t n = std::min(text.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
    return {out.data(), n};
}

// Writes the contacts to NAME.adi: the fields that every record of the run
// shares are chosen once.
class AdifLog {
  public:
    AdifLog(logfile::OutputFile& out, const Options& options, bool cw)
        : text_(out), options_(options), mappings_(options.mappings) {
        mode_ = cw ? "CW" : "SSB";
        report_ = cw ? "599" : "59";
        std::sort(mappings_.begin(), mappings_.end(),
                  [](const Mapping& a, const Mapping& b) { return a.target < b.target; });
    }

    void header(std::string_view text, std::int64_t created) {
        logfile::AdifHeader h;
        h.text = text;
        h.adif_version = kAdifVersion;
        h.program_id = kProgramId;
        h.program_version = CONTESTLOG_VERSION;
        h.created = created;
        char buffer[logfile::kMaxAdifHeader];
        text_.write({buffer, logfile::format_adif_header(h, buffer)});
    }

    void write(const Contact& c) {
        const logfile::QsoRecord& r = c.record;
        char* const line = text_.begin_line(kMaxRecordLine);
        logfile::AdifCursor out(line);

        char call[logfile::kCallSize];
        const std::string_view call_text = r.call_text();
        for (std::size_t i = 0; i < call_text.size(); ++i) {
            const char ch = call_text[i];
            call[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        }
        out.field("CALL", {call, call_text.size()});
        out.field("QSO_DATE", {c.qso_date, sizeof c.qso_date});
        out.field("TIME_ON", {c.time_on, c.time_size});
        out.field("BAND", logfile::adif_band_name(r.band_code));
        out.field("MODE", mode_);
        out.field("RST_SENT", report_);
        for (const Mapping& m : mappings_) {
            char value[kMaxMappedValue];
            const std::size_t n = mapped_value(m, r, value);
            if (n == 0) {
                ++out_of_range_;
                continue;
            }
            out.field(target_name(m.target), {value, n});
        }
        if (!options_.station.empty()) out.field("STATION_CALLSIGN", options_.station);
        if (!options_.operator_call.empty()) out.field("OPERATOR", options_.operator_call);
        if (!options_.contest.empty()) out.field("CONTEST_ID", options_.contest);

        out.field("APP_CONTESTLOG_QSO", c.place);
        out.field("APP_CONTESTLOG_NUMBER", std::int64_t{r.number});
        std::array<char, logfile::kShortTextSize> text;
        out.field("APP_CONTESTLOG_TEXT", printable_text(r, text));
        out.field("APP_CONTESTLOG_LONG1", std::int64_t{r.first_long});
        out.field("APP_CONTESTLOG_LONG2", std::int64_t{r.second_long});
        out.field("APP_CONTESTLOG_FLAG1", r.first_flag() ? "1" : "0");
        out.field("APP_CONTESTLOG_FLAG2", r.second_flag() ? "1" : "0");
        out.end("EOR");
        text_.end_line(line, static_cast<std::size_t>(out.pos() - line));
    }

    std::int64_t out_of_range() const { return out_of_range_; }

  private:
    logfile::DosTextWriter text_;
    const Options& options_;
    std::vector<Mapping> mappings_;  // in the order of their targets
    std::string_view mode_, report_;
    std::int64_t out_of_range_ = 0;
};

// NAME.rej, made at the first record that is not written: for each, its
// place and the reason, then its listing line.
class RejectLog {
  public:
    explicit RejectLog(std::string name) : name_(std::move(name)) {}

    void add(std::int64_t place, Reject why, std::string_view listing_line) {
        ++count_;
        if (!file_.is_open() && file_.error() == 0 && !file_.open(name_)) return;
        if (!file_.is_open()) return;
        char head[64];
        const int n = std::snprintf(head, sizeof head, "record %" PRId64 ": ", place);
        logfile::DosTextWriter text(file_);
        text.write({head, static_cast<std::size_t>(n)});
        text.write(reject_reason(why));
        text.write("\n    ");
        text.write(listing_line);
        if (listing_line.empty() || listing_line.back() != '\n') text.write("\n");
    }

    std::int64_t count() const { return count_; }
    // A failed open or write: no later record can land.
    bool failed() const { return file_.error() != 0; }
    logfile::OutputFile& file() { return file_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    logfile::OutputFile file_;
    std::int64_t count_ = 0;
};

// The checks that a record's time value takes, and its ADIF date and time.
// The date of the day before is kept, since a log comes in time order.
class TimeOfDay {
  public:
    Reject set(std::int32_t t, Contact& c) {
        if (t == 0) return Reject::no_time;
        const Day& day = days_.of(t, [](logfile::TimeValue v) {
            const logfile::UtcTime tm = logfile::utc_breakdown(v);
            Day made;
            made.early = tm.year + 1900 < 1930;
            logfile::format_adif_date(tm, made.date);
            return made;
        });
        if (day.early) return Reject::early_date;
        std::memcpy(c.qso_date, day.date, sizeof day.date);
        const logfile::DaySplit split = logfile::split_day(t);
        logfile::UtcTime tm;
        tm.hour = split.hour();
        tm.min = split.minute();
        tm.sec = split.second_of_minute();
        logfile::format_adif_time(tm, c.time_on);
        c.time_size = 6;
        return Reject::none;
    }

  private:
    struct Day {
        bool early = false;
        char date[8] = {};
    };
    logfile::DayText<Day> days_;
};

struct Counts {
    std::int64_t records = 0;
    std::int64_t written = 0;
};

int report(const logfile::Console& console, const std::string& name, int error) {
    return logfile::warn(console, "logadif", name, error);
}

// A record of the binary log.
Reject take_record(const logfile::QsoRecord& r, bool strict, TimeOfDay& time, Contact& c) {
    Reject why = check_band(r.band_code);
    if (why == Reject::none) why = time.set(r.qso_time, c);
    if (why == Reject::none) why = check_call(r.call_text(), strict);
    c.record = r;
    return why;
}

// A data line of the listing, by the columns and field rules that logpack
// packs it with; the date and time are taken as the listing writes them.
Reject take_line(std::string_view line, bool strict, TimeOfDay& time, Contact& c) {
    const logfile::ListingColumns columns = logfile::split_listing_line(line);
    if (!columns.complete()) return Reject::missing_columns;
    logfile::record_from_columns(columns, c.record);
    c.record.band_code = static_cast<std::int8_t>(logfile::band_code_of_name(columns.band));
    c.record.trailer = -1;
    // The time first: a blank time text moves every later column one place.
    Reject why = Reject::none;
    if (columns.dated) {
        if (!listing_date_time(columns.first, columns.time, c.qso_date, c.time_on))
            return Reject::no_date_time;
        c.time_size = 4;
    } else {
        why = time.set(logfile::read_number(columns.first), c);
        if (why != Reject::none) return why;
    }
    why = check_band(c.record.band_code);
    if (why != Reject::none) return why;
    return check_call(c.record.call_text(), strict);
}

}  // namespace

int run(const Options& o, std::int64_t created, const logfile::Console& console) {
    const logfile::CompletedName name =
        logfile::completed_name(o.name, o.listing ? ".res" : ".bin");
    const std::string& in_name = name.input;
    const std::string adi_name = name.base + ".adi";
    RejectLog rejects(name.base + ".rej");

    logfile::InputFile in;
    if (!in.open(in_name)) return report(console, in_name, in.error());
    // An output that is the input (a link to it) would replace it, and one
    // that is the other output would hold only the one put in place last.
    const std::string_view output_names[] = {adi_name, rejects.name()};
    const logfile::RunFile inputs[] = {{in_name, logfile::id_of(in)}};
    if (const std::optional<logfile::Clash> clash =
            logfile::output_over_input(output_names, inputs, true)) {
        return logfile::warn_words(console, "logadif: cannot write", output_names[clash->output],
                                   "it is the same file as " + std::string(clash->other));
    }

    // The binary log's header tells its mode; a listing has none.
    bool cw = o.mode == Mode::cw;
    bool assumed = o.mode == Mode::from_log && o.listing;
    std::optional<logfile::LogReader> reader;
    if (!o.listing) {
        reader.emplace(in);
        logfile::LogHeader header;
        if (!reader->read_header(header)) {
            if (in.error() != 0) return report(console, in_name, in.error());
            return logfile::warn(console, "logadif", in_name,
                                 "not a binary log (shorter than its header)");
        }
        if (o.mode == Mode::from_log) {
            cw = header.mode_letter == 'C';
            assumed = header.mode_letter == 0;
        }
    }

    logfile::OutputFile adi;
    if (!adi.open(adi_name)) return report(console, adi_name, adi.error());
    AdifLog log(adi, o, cw);
    std::string title =
        in_name + ", written as ADIF by logadif (contestlog " CONTESTLOG_VERSION ")";
    if (title.size() > 160)
        title = "a log written as ADIF by logadif (contestlog " CONTESTLOG_VERSION ")";
    for (char& ch : title)
        if (ch < ' ' || ch > '~' || (&ch == &title[0] && ch == '<')) ch = '?';
    log.header(title, created);

    Counts counts;
    TimeOfDay time;
    Contact contact;
    const auto take = [&](Reject why, std::string_view listing_line) {
        contact.place = counts.records;
        if (why == Reject::none) {
            log.write(contact);
            ++counts.written;
        } else {
            rejects.add(counts.records, why, listing_line);
        }
    };
    // A failed write of either output (a full disk) stops the run: nothing
    // more can land, and a log without end would be read for ever.
    if (o.listing) {
        logfile::DosTextReader text(in);
        std::string_view line;
        bool rest_of_long_line = false;
        while (adi.error() == 0 && !rejects.failed() &&
               text.read_line(line, logfile::kMaxTokenLine)) {
            const bool whole = line.back() == '\n' || line.size() < logfile::kMaxTokenLine;
            const bool continued = rest_of_long_line;
            rest_of_long_line = !whole;
            if (continued || line[0] < '0' || line[0] > '9') continue;
            ++counts.records;
            if (!whole) {
                take(Reject::long_line, line);
                continue;
            }
            take(take_line(line, o.strict, time, contact), line);
        }
    } else {
        logfile::ListingFormatter formatter;
        logfile::QsoRecord record;
        while (adi.error() == 0 && !rejects.failed() && reader->next(record)) {
            ++counts.records;
            const Reject why = take_record(record, o.strict, time, contact);
            if (why == Reject::none) {
                take(why, {});
            } else {
                char line[logfile::kMaxListingLine];
                take(why, {line, formatter.format(record, counts.records, line)});
            }
        }
    }

    // A log that could not be read to its end leaves the old files as they
    // were; both outputs land only when both are written, and together.
    if (in.error() != 0) return report(console, in_name, in.error());
    in.close();
    logfile::OutputFile& rej = rejects.file();
    if (rejects.failed()) return report(console, rejects.name(), rej.error());
    if (!adi.seal()) return report(console, adi_name, adi.error());
    const bool with_rejects = rejects.count() > 0;
    if (with_rejects && !rej.seal()) return report(console, rejects.name(), rej.error());
    logfile::OutputFile* const outputs[] = {&adi, &rej};
    if (!logfile::put_in_place_together({outputs, with_rejects ? 2u : 1u})) {
        if (with_rejects && rej.error() != 0) return report(console, rejects.name(), rej.error());
        return report(console, adi_name, adi.error());
    }

    std::fprintf(console.out,
                 "LOGADIF: %" PRId64 " records, %" PRId64 " written, %" PRId64 " rejected",
                 counts.records, counts.written, rejects.count());
    if (!o.mappings.empty())
        std::fprintf(console.out, ", %" PRId64 " mapped values out of range", log.out_of_range());
    if (assumed) std::fputs("; mode SSB assumed (the log has no mode: see --mode)", console.out);
    std::fputc('\n', console.out);
    std::fflush(console.out);
    return 0;
}

}  // namespace logadif
