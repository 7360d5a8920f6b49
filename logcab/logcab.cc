#include "logcab/logcab.h"

#include <sys/stat.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logcab/check_report.h"
#include "logcab/fast_check.h"
#include "logcab/fast_lines.h"
#include "logcab/fast_run.h"
#include "logfile/bands.h"
#include "logfile/cabrillo.h"
#include "logfile/contact_input.h"
#include "logfile/contact_rules.h"
#include "logfile/file_io.h"
#include "logfile/program.h"
#include "logfile/record.h"
#include "logfile/version.h"

namespace logcab {

namespace {

using logfile::Contact;
using logfile::kCabrilloWidths;
using logfile::Reject;

int report(const logfile::Console& console, const std::string& name, int error) {
    return logfile::warn(console, "logcab", name, error);
}

// The text of a record's field for an exchange: a number in decimal, a
// flag as 0 or 1, the short text without the blanks at its end. Empty
// (with bad set) for a text with a blank or a byte outside printable ASCII.
std::string_view field_text(logfile::Source source, const logfile::QsoRecord& r, char* buffer,
                            bool& bad) {
    if (source == logfile::Source::text) {
        std::string_view t = r.short_text_text();
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        for (char c : t)
            bad = bad || c <= ' ' || c > '~';
        return t;
    }
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + 24, logfile::source_number(source, r));
    return {buffer, static_cast<std::size_t>(end.ptr - buffer)};
}

// The QSO lines of a run: the fields every contact shares are made once.
class QsoLines {
  public:
    QsoLines(const Options& o, bool cw, logfile::OutputFile&) : o_(o), cw_(cw) {
        // The lower edge of each band in kHz, the frequency of a contact
        // without one of its own.
        for (int b = 0; b < logfile::kBandCount; ++b) {
            const std::int64_t khz = logfile::adif_band_edges(b + 1).low / 1000;
            const std::to_chars_result end = std::to_chars(edges_[b], edges_[b] + 8, khz);
            edge_sizes_[b] = static_cast<std::size_t>(end.ptr - edges_[b]);
        }
    }

    // The fields of a contact's line; the reason when one does not fit
    // its column (nothing is cut).
    std::optional<std::string_view> make(const Contact& c) {
        const logfile::QsoRecord& r = c.record;
        const int band = logfile::band_index(r.band_code);
        std::string_view* f = fields_;
        // The frequency: the mapped field's, when it lies inside the band.
        f[logfile::kFreq] = {edges_[band], edge_sizes_[band]};
        if (o_.freq) {
            const std::int64_t hertz = logfile::mapped_hertz(*o_.freq, r);
            if (hertz >= 0) {
                const std::to_chars_result end =
                    std::to_chars(freq_, freq_ + sizeof freq_, hertz / 1000);
                f[logfile::kFreq] = {freq_, static_cast<std::size_t>(end.ptr - freq_)};
            }
        }
        f[logfile::kMode] = cw_ ? "CW" : "PH";
        logfile::put_cabrillo_date(c.qso_date, date_);
        f[logfile::kDate] = {date_, 10};
        f[logfile::kTime] = {c.time_on, 4};
        f[logfile::kSentCall] = o_.call;
        f[logfile::kSentReport] = f[logfile::kReceivedReport] = cw_ ? "599" : "59";

        const std::string_view call = r.call_text();
        if (call.size() > kCabrilloWidths[logfile::kCall]) return "call too long for its column";
        for (std::size_t i = 0; i < call.size(); ++i) {
            if (call[i] == ' ') return "call with a blank";
            call_[i] =
                call[i] >= 'a' && call[i] <= 'z' ? static_cast<char>(call[i] - 'a' + 'A') : call[i];
        }
        f[logfile::kCall] = {call_, call.size()};

        bool bad = false;
        f[logfile::kSentExchange] = o_.sent;
        if (o_.sent_serial) f[logfile::kSentExchange] = field_text(*o_.sent_serial, r, sent_, bad);
        if (bad) return "sent exchange with a blank or a byte outside printable ASCII";
        if (f[logfile::kSentExchange].size() > kCabrilloWidths[logfile::kSentExchange])
            return "sent exchange too long for its column";

        std::size_t n = 0;
        for (std::size_t i = 0; i < o_.received.size(); ++i) {
            char buffer[24];
            const std::string_view t = field_text(o_.received[i], r, buffer, bad);
            if (i > 0) received_[n++] = ' ';
            if (n + t.size() > kCabrilloWidths[logfile::kReceivedExchange])
                return "received exchange too long for its column";
            std::memcpy(received_ + n, t.data(), t.size());
            n += t.size();
        }
        if (bad) return "received exchange with a blank or a byte outside printable ASCII";
        f[logfile::kReceivedExchange] = {received_, n};
        f[logfile::kTransmitter] = "0";
        return std::nullopt;
    }

    std::span<const std::string_view> fields() const { return fields_; }

    // Writes the line of a contact, or gives the reason it cannot be
    // written; the call of the line written last.
    std::optional<std::string_view> put(const Contact& c, logfile::CabrilloWriter& cbr) {
        if (const std::optional<std::string_view> reason = make(c)) return reason;
        cbr.qso(o_.layout, fields_);
        return std::nullopt;
    }
    std::string_view call() const { return fields_[logfile::kCall]; }

  private:
    const Options& o_;
    bool cw_;
    std::string_view fields_[logfile::kCabrilloFieldCount];
    char edges_[logfile::kBandCount][8];
    std::size_t edge_sizes_[logfile::kBandCount];
    char freq_[24];
    char date_[10];
    char call_[logfile::kCallSize];
    char sent_[24];
    char received_[16];
};

void write_header(logfile::CabrilloWriter& cbr, const Options& o, bool cw) {
    cbr.tag("START-OF-LOG", "3.0");
    cbr.tag("CREATED-BY", "logcab (contestlog) " CONTESTLOG_VERSION);
    cbr.tag("CONTEST", o.contest);
    cbr.tag("CALLSIGN", o.call);
    for (int i = 0; i < 7; ++i) {
        std::string_view value = o.categories[i];
        if (value.empty() && i == 1) value = "ALL";
        if (value.empty() && i == 2) value = cw ? "CW" : "SSB";
        if (!value.empty()) cbr.tag(logfile::kCabrilloCategories[i].tag, value);
    }
    const std::pair<std::string_view, const std::string&> texts[] = {{"OPERATORS", o.operators},
                                                                     {"NAME", o.operator_name}};
    for (const auto& [tag, value] : texts)
        if (!value.empty()) cbr.tag(tag, value);
    for (const std::string& line : o.address)
        cbr.tag("ADDRESS", line);
    const std::pair<std::string_view, const std::string&> more[] = {
        {"CLUB", o.club}, {"EMAIL", o.email}, {"LOCATION", o.location}};
    for (const auto& [tag, value] : more)
        if (!value.empty()) cbr.tag(tag, value);
    for (const std::string& line : o.soapbox)
        cbr.tag("SOAPBOX", line);
    if (!o.claimed_score.empty()) cbr.tag("CLAIMED-SCORE", o.claimed_score);
}

// The parts of a run: the plain ones, which read as the rules are
// written, and the fast ones, each tested against its plain part.
struct PlainParts {
    using Lines = QsoLines;
    using Check = ContactCheck;
    static constexpr bool kThreads = false;
};
struct FastParts {
    using Lines = FastQsoLines;
    using Check = FastContactCheck;
    static constexpr bool kThreads = true;
};

// threads: for the fast parts, 0 for default_check_threads().
template <typename Parts>
typename Parts::Check make_check(const Options& o, unsigned threads) {
    if constexpr (Parts::kThreads) {
        return typename Parts::Check(o.dupe == Dupe::band_mode, o.break_minutes, threads);
    } else {
        return typename Parts::Check(o.dupe == Dupe::band_mode, o.break_minutes);
    }
}

template <typename Parts>
int run_with(const Options& o, const logfile::Console& console, unsigned threads = 0,
             std::size_t chunk_records = 0) {
    const logfile::CompletedName name =
        logfile::completed_name(o.name, o.listing ? ".res" : ".bin");
    const std::string& in_name = name.input;
    const std::string cbr_name = name.base + ".cbr";
    const std::string chk_name = name.base + ".chk";
    logfile::RejectFile rejects(name.base + ".rej");

    logfile::InputFile in;
    if (!in.open(in_name)) return report(console, in_name, in.error());
    // An output that is the input (a link to it) would replace it, and one
    // that is another output would hold only the one put in place last.
    const std::string_view output_names[] = {cbr_name, chk_name, rejects.name()};
    const logfile::RunFile inputs[] = {{in_name, logfile::id_of(in)}};
    if (const std::optional<logfile::Clash> clash =
            logfile::output_over_input(output_names, inputs, true)) {
        return logfile::warn_words(console, "logcab: cannot write", output_names[clash->output],
                                   "it is the same file as " + std::string(clash->other));
    }

    // The binary log's header tells its mode; a listing has none.
    bool cw = false;
    bool assumed = false;
    logfile::ContactReader contacts(in, o.listing, o.strict);
    if (!contacts.start(o.mode, cw, assumed)) {
        if (in.error() != 0) return report(console, in_name, in.error());
        return logfile::warn(console, "logcab", in_name,
                             "not a binary log (shorter than its header)");
    }

    typename Parts::Check check = make_check<Parts>(o, threads);
    struct stat st;
    const bool regular = ::stat(in_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && st.st_size > 0) {
        // A record is 37 bytes, a listing line about 80.
        const auto size = static_cast<std::size_t>(st.st_size);
        check.reserve(o.listing ? size / 60 : size / logfile::kRecordSize);
    }

    logfile::OutputFile cbr_file;
    if (!cbr_file.open(cbr_name)) return report(console, cbr_name, cbr_file.error());
    logfile::CabrilloWriter cbr(cbr_file);
    write_header(cbr, o, cw);

    // A binary log that is a file is read ahead, a chunk at a time, and
    // shared out over threads; a listing, a pipe, and a run on one
    // processor go one record after another.
    bool input_failed = false;
    bool looped = false;
    if constexpr (Parts::kThreads) {
        const unsigned loop_threads = threads == 0 ? default_check_threads() : threads;
        if (!o.listing && regular && loop_threads > 1) {
            FastRecordLoop loop(o, cw, loop_threads, cbr_file,
                                chunk_records == 0 ? FastRecordLoop::kChunkRecords : chunk_records);
            if (loop.ready()) {
                loop.run(contacts, in, cbr_file, rejects, check);
                input_failed = loop.read_error_met(in);
                looped = true;
            }
        }
    }
    if (!looped) {
        typename Parts::Lines lines(o, cw, cbr_file);
        Contact contact;
        Reject why = Reject::none;
        // A failed write of an output (a full disk) stops the run: nothing
        // more can land, and a log without end would be read for ever.
        while (cbr_file.error() == 0 && !rejects.failed() && contacts.next(contact, why)) {
            if (why != Reject::none) {
                rejects.add(contact.place, logfile::reject_reason(why), contacts.listing_line());
                continue;
            }
            if (const std::optional<std::string_view> reason = lines.put(contact, cbr)) {
                rejects.add(contact.place, *reason, contacts.listing_line());
                continue;
            }
            check.add(contact.place, lines.call(), logfile::band_index(contact.record.band_code),
                      cw ? 0 : 1, contact.seconds);
        }
        input_failed = in.error() != 0;
    }
    cbr.end();

    // A log that could not be read to its end leaves the old files as they
    // were; the outputs land only when all are written, and together.
    if (input_failed) return report(console, in_name, in.error());
    in.close();
    logfile::OutputFile& rej = rejects.file();
    if (rejects.failed()) return report(console, rejects.name(), rej.error());
    if (!cbr_file.flush()) return report(console, cbr_name, cbr_file.error());

    check.finish();
    logfile::OutputFile chk_file;
    if (!chk_file.open(chk_name)) return report(console, chk_name, chk_file.error());
    check.write(chk_file, "Check of " + o.call + " in " + o.contest + ", " + in_name +
                              ", by logcab (contestlog " CONTESTLOG_VERSION ")");
    const bool with_rejects = rejects.count() > 0;
    logfile::OutputFile* const outputs[] = {&cbr_file, &chk_file, &rej};
    if (!logfile::seal_together({outputs, with_rejects ? 3u : 2u})) {
        if (cbr_file.error() != 0) return report(console, cbr_name, cbr_file.error());
        if (chk_file.error() != 0) return report(console, chk_name, chk_file.error());
        return report(console, rejects.name(), rej.error());
    }
    if (!logfile::put_in_place_together({outputs, with_rejects ? 3u : 2u})) {
        if (with_rejects && rej.error() != 0) return report(console, rejects.name(), rej.error());
        if (chk_file.error() != 0) return report(console, chk_name, chk_file.error());
        return report(console, cbr_name, cbr_file.error());
    }

    std::fprintf(console.out,
                 "LOGCAB: %" PRId64 " records, %" PRId64 " written, %" PRId64 " dupes, %" PRId64
                 " uniques, %" PRId64 " rejected",
                 contacts.records(), check.contacts(), check.dupes(), check.uniques(),
                 rejects.count());
    if (assumed)
        std::fwrite(logfile::kModeAssumedNote.data(), 1, logfile::kModeAssumedNote.size(),
                    console.out);
    std::fputc('\n', console.out);
    std::fflush(console.out);
    return 0;
}

}  // namespace

int run(const Options& o, const logfile::Console& console) {
    return run_with<FastParts>(o, console);
}

int run_on_threads(const Options& o, const logfile::Console& console, unsigned threads,
                   std::size_t chunk_records) {
    return run_with<FastParts>(o, console, threads, chunk_records);
}

int run_plain(const Options& o, const logfile::Console& console) {
    return run_with<PlainParts>(o, console);
}

}  // namespace logcab
