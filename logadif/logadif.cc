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
#include "logfile/contact_input.h"
#include "logfile/contact_rules.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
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

using logfile::Contact;
using logfile::Mapping;
using logfile::Reject;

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
            char value[logfile::kMaxMappedValue];
            const std::size_t n = logfile::mapped_value(m, r, value);
            if (n == 0) {
                ++out_of_range_;
                continue;
            }
            out.field(logfile::target_name(m.target), {value, n});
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

struct Counts {
    std::int64_t records = 0;
    std::int64_t written = 0;
};

int report(const logfile::Console& console, const std::string& name, int error) {
    return logfile::warn(console, "logadif", name, error);
}

}  // namespace

int run(const Options& o, std::int64_t created, const logfile::Console& console) {
    const logfile::CompletedName name =
        logfile::completed_name(o.name, o.listing ? ".res" : ".bin");
    const std::string& in_name = name.input;
    const std::string adi_name = name.base + ".adi";
    logfile::RejectFile rejects(name.base + ".rej");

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
    bool cw = false;
    bool assumed = false;
    logfile::ContactReader contacts(in, o.listing, o.strict);
    if (!contacts.start(o.mode, cw, assumed)) {
        if (in.error() != 0) return report(console, in_name, in.error());
        return logfile::warn(console, "logadif", in_name,
                             "not a binary log (shorter than its header)");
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
    Contact contact;
    Reject why = Reject::none;
    // A failed write of either output (a full disk) stops the run: nothing
    // more can land, and a log without end would be read for ever.
    while (adi.error() == 0 && !rejects.failed() && contacts.next(contact, why)) {
        if (why == Reject::none) {
            log.write(contact);
            ++counts.written;
        } else {
            rejects.add(contact.place, logfile::reject_reason(why), contacts.listing_line());
        }
    }
    counts.records = contacts.records();

    // A log that could not be read to its end leaves the old files as they
    // were; both outputs land only when both are written, and together.
    if (in.error() != 0) return report(console, in_name, in.error());
    in.close();
    logfile::OutputFile& rej = rejects.file();
    if (rejects.failed()) return report(console, rejects.name(), rej.error());
    const bool with_rejects = rejects.count() > 0;
    logfile::OutputFile* const outputs[] = {&adi, &rej};
    if (!logfile::seal_together({outputs, with_rejects ? 2u : 1u})) {
        if (adi.error() != 0) return report(console, adi_name, adi.error());
        return report(console, rejects.name(), rej.error());
    }
    if (!logfile::put_in_place_together({outputs, with_rejects ? 2u : 1u})) {
        if (with_rejects && rej.error() != 0) return report(console, rejects.name(), rej.error());
        return report(console, adi_name, adi.error());
    }

    std::fprintf(console.out,
                 "LOGADIF: %" PRId64 " records, %" PRId64 " written, %" PRId64 " rejected",
                 counts.records, counts.written, rejects.count());
    if (!o.mappings.empty())
        std::fprintf(console.out, ", %" PRId64 " mapped values out of range", log.out_of_range());
    if (assumed)
        std::fwrite(logfile::kModeAssumedNote.data(), 1, logfile::kModeAssumedNote.size(),
                    console.out);
    std::fputc('\n', console.out);
    std::fflush(console.out);
    return 0;
}

}  // namespace logadif
