#include "qsl/labels.h"

#include <cinttypes>
#include <cstring>
#include <iterator>

#include "logfile/progress.h"
#include "logfile/text_format.h"
#include "qsl/bytes.h"

namespace qsl {

namespace {

constexpr std::string_view kBandText[kBandFlags] = {"160", "80 ", "40 ", "20 ", "15 ", "10 "};
constexpr std::string_view kMonthText[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A note whose band is none of the six (only possible for a record outside
// the six bands) shows this instead of a band.
constexpr std::string_view kNoBandText = "???";

std::string_view band_text(int band) {
    return band >= 0 && band < static_cast<int>(kBandFlags) ? kBandText[band] : kNoBandText;
}

// The date of a note always has nine characters; its time five, or four
// blanks.
std::string_view date_of(const QsoNote& note) {
    return {note.date, 9};
}
std::string_view time_of(const QsoNote& note) {
    return {note.time, note.time[4] != '\0' ? std::size_t{5} : std::size_t{4}};
}

}  // namespace

void choose_mode(RunContext& context, char mode_letter) {
    const bool cw = mode_letter == 'C';
    context.mode_text = cw ? "CW " : "SSB";
    context.report_text = cw ? "599" : "59 ";
}

QsoTime format_qso_time(logfile::TimeValue t) {
    const logfile::UtcTime tm = logfile::utc_breakdown(t);
    QsoTime out{};
    if (t == 0) {
        std::memcpy(out.time, "    ", 4);
    } else {
        logfile::TextCursor time(out.time);
        time.two_digits(tm.hour);
        time.two_digits(tm.min);
        time.put('Z');
    }
    logfile::TextCursor date(out.date);
    date.two_digits(tm.mday);
    date.put('-');
    date.put(kMonthText[tm.mon]);
    date.put('-');
    date.two_digits((tm.year % 100 + 100) % 100);
    return out;
}

QsoTime QsoTimeFormatter::format(logfile::TimeValue t) {
    std::int64_t day = t / 86400;
    std::int64_t second = t % 86400;
    if (second < 0) {
        --day;
        second += 86400;
    }
    QsoTime out{};
    if (day != day_) {
        const QsoTime first = format_qso_time(t);
        std::memcpy(date_, first.date, sizeof date_);
        day_ = day;
    }
    std::memcpy(out.date, date_, sizeof out.date);
    if (t == 0) {
        std::memcpy(out.time, "    ", 4);
    } else {
        logfile::TextCursor time(out.time);
        time.two_digits(static_cast<int>(second / 3600));
        time.two_digits(static_cast<int>(second / 60 % 60));
        time.put('Z');
    }
    return out;
}

bool add_note(RunContext& context, Arena& arena, CallEntry& entry,
              const logfile::QsoRecord& record) {
    QsoNote* note = arena.make<QsoNote>();
    if (!note) return false;
    ++context.label_count;
    const auto band = static_cast<std::int16_t>(record.band_code - 1);

    if (!entry.notes) {
        entry.notes = note;
    } else if (entry.notes->band > band) {
        note->next = entry.notes;
        entry.notes = note;
    } else {
        QsoNote* after = entry.notes;
        while (after->next && after->next->band < band)
            after = after->next;
        note->next = after->next;
        after->next = note;
    }

    const QsoTime qt = context.qso_times.format(record.qso_time);
    std::memcpy(note->date, qt.date, sizeof note->date);
    std::memcpy(note->time, qt.time, sizeof note->time);
    note->band = band;
    return true;
}

// Rows are the lines of a block, columns the number of notes, 1 to 6.
const LabelLayout kLabelLayout = {{
    0, 1, 1, 1, 1, 1,  //
    1, 0, 0, 0, 0, 0,  //
    0, 2, 2, 2, 2, 2,  //
    2, 2, 2, 2, 2, 2,  //
    0, 0, 2, 0, 2, 2,  //
    3, 3, 3, 0, 0, 0,  //
    3, 3, 3, 1, 1, 1,  //
    3, 3, 3, 0, 0, 0,  //
    3, 3, 3, 2, 2, 2,  //
    3, 3, 3, 2, 2, 2,  //
    3, 3, 3, 0, 0, 2,  //
    3, 3, 3, 3, 3, 3,  //
}};

namespace {

// True when the call of the entry holds a line feed (only possible from a
// log record), which DOS text writes as CR LF.
bool call_holds_line_feed(const CallEntry& entry) {
    return (bytes::bytes_equal(bytes::load64(entry.call), '\n') |
            bytes::bytes_equal(bytes::load32(entry.call + 8), '\n')) != 0;
}

// The label blocks of entries, written straight into the label file's
// buffer with their line ends as CR LF.
class LabelWriter {
  public:
    explicit LabelWriter(const RunContext& context)
        : context_(context),
          fixed_width_(context.mode_text.size() + context.report_text.size() <= 8) {
        // The end of a contact line from the blank before its band on, for
        // each band index and for a band outside them.
        for (int band = 0; fixed_width_ && band <= static_cast<int>(kBandFlags); ++band) {
            char* p = ends_[band];
            logfile::TextCursor c(p);
            c.put(' ');
            c.put(band_text(band));
            c.put(' ');
            c.put(context.mode_text);
            c.put(' ');
            c.put(context.report_text);
            c.put("\r\n");
            end_sizes_[band] = static_cast<std::size_t>(c.pos() - p);
        }
    }

    void write(const CallEntry& entry, logfile::OutputFile& out) const {
        std::size_t remaining = 0;
        for (const QsoNote* n = entry.notes; n; n = n->next)
            ++remaining;
        if (!fixed_width_ || call_holds_line_feed(entry)) {
            logfile::DosTextWriter text(out);
            write_as_text(entry, remaining, text);
            return;
        }

        const std::size_t length = call_length(entry.call);
        const QsoNote* current = entry.notes;
        // More notes than a block holds (only from records outside the six
        // bands) go on in further blocks.
        while (remaining > 0) {
            const std::size_t notes =
                remaining < LabelLayout::kMaxNotes ? remaining : LabelLayout::kMaxNotes;
            remaining -= notes;
            char* const start = out.reserve(kBlockRoom);
            char* p = start;
            for (std::size_t row = 0; row < LabelLayout::kLines; ++row) {
                const LabelLayout::Code code = kLabelLayout.code(row, notes);
                if (code == LabelLayout::kBlank || code == LabelLayout::kEnd) {
                    std::memcpy(p, "\r\n", 2);
                    p += 2;
                    if (code == LabelLayout::kEnd) break;
                } else if (code == LabelLayout::kHeading) {
                    std::memcpy(p, kHeading.data(), kHeading.size());
                    p += kHeading.size();
                    // All twelve bytes; those past the call are written over.
                    std::memcpy(p, entry.call, kCallMax);
                    p += length;
                    std::memcpy(p, "\r\n", 2);
                    p += 2;
                } else if (current) {
                    std::memcpy(p, current->date, sizeof current->date);
                    p[9] = ' ';
                    std::memcpy(p + 10, current->time, sizeof current->time);
                    p += current->time[4] != '\0' ? 15 : 14;
                    const int band =
                        current->band >= 0 && current->band < static_cast<int>(kBandFlags)
                            ? current->band
                            : static_cast<int>(kBandFlags);
                    std::memcpy(p, ends_[band], sizeof ends_[band]);
                    p += end_sizes_[band];
                    current = current->next;
                }
            }
            out.commit(static_cast<std::size_t>(p - start));
        }
    }

  private:
    static constexpr std::string_view kHeading = "Confirming QSO with:  ";
    // The longest block: two headings, six contact lines and four blank
    // lines, and the bytes written past its end.
    static constexpr std::size_t kBlockRoom = 320;

    // The same lines through the text writer, which turns every line feed
    // into CR LF.
    void write_as_text(const CallEntry& entry, std::size_t remaining,
                       logfile::DosTextWriter& out) const {
        char line[64];
        const QsoNote* current = entry.notes;
        while (remaining > 0) {
            const std::size_t notes =
                remaining < LabelLayout::kMaxNotes ? remaining : LabelLayout::kMaxNotes;
            remaining -= notes;
            for (std::size_t row = 0; row < LabelLayout::kLines; ++row) {
                const LabelLayout::Code code = kLabelLayout.code(row, notes);
                if (code == LabelLayout::kBlank || code == LabelLayout::kEnd) {
                    out.write("\n");
                    if (code == LabelLayout::kEnd) break;
                } else if (code == LabelLayout::kHeading) {
                    logfile::TextCursor c(line);
                    c.put(kHeading);
                    c.put(call_text(entry));
                    c.put('\n');
                    out.write({line, static_cast<std::size_t>(c.pos() - line)});
                } else if (current) {
                    logfile::TextCursor c(line);
                    c.put(date_of(*current));
                    c.put(' ');
                    c.put(time_of(*current));
                    c.put(' ');
                    c.put(band_text(current->band));
                    c.put(' ');
                    c.put(context_.mode_text);
                    c.put(' ');
                    c.put(context_.report_text);
                    c.put('\n');
                    out.write({line, static_cast<std::size_t>(c.pos() - line)});
                    current = current->next;
                }
            }
        }
    }

    const RunContext& context_;
    const bool fixed_width_;  // the mode and the report fit the line ends below
    char ends_[kBandFlags + 1][16] = {};
    std::size_t end_sizes_[kBandFlags + 1] = {};
};

}  // namespace

void write_entry_labels(const RunContext& context, const CallEntry& entry,
                        logfile::OutputFile& out) {
    LabelWriter(context).write(entry, out);
}

namespace {

// How many entries ahead of the one written its entry and its first, second
// and third note are fetched.
constexpr std::size_t kEntryAhead = 32;
constexpr std::size_t kNoteAhead[] = {24, 16, 8};

}  // namespace

void write_labels(const RunContext& context, const CallList& list, logfile::OutputFile& master_new,
                  logfile::OutputFile& labels, std::FILE* console) {
    const std::string name = context.base_name + ".qsl";
    if (!labels.open(name)) {
        std::fprintf(console, "QSL: unable to open %s file\n", name.c_str());
        return;
    }
    const LabelWriter label_writer(context);
    logfile::DosTextWriter master_text(master_new);

    BandHistogram histogram{};
    std::uint64_t calls_written = 0;
    // The DOS program named master.qsl here, though the lines go to
    // master.new.
    logfile::ProgressLine progress(console, "WRITING master.qsl: ", " calls written");
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The entries and their notes lie all over memory in call order;
        // fetch them ahead: the entry first, then its notes one by one, each
        // once the one before it has arrived.
        if (i + kEntryAhead < count) prefetch_entry(list[i + kEntryAhead]);
        for (std::size_t depth = 0; depth < std::size(kNoteAhead); ++depth) {
            if (i + kNoteAhead[depth] >= count) continue;
            const QsoNote* note = list[i + kNoteAhead[depth]]->notes;
            for (std::size_t k = 0; note && k < depth; ++k)
                note = note->next;
            if (note) __builtin_prefetch(note);
        }
        const CallEntry& entry = *list[i];
        // The flags that are '1', counted eight bytes at a time.
        const std::uint64_t flags = bytes::load_bytes(entry.bands, kBandFlags);
        ++histogram[bytes::count_marked(bytes::bytes_equal(flags, '1') &
                                        bytes::low_bytes(kBandFlags))];

        if (entry.notes) label_writer.write(entry, labels);

        ++calls_written;
        if (calls_written % 100 == 0) progress.show(calls_written);
        // The line ends in CR LF; a line with a line feed inside (only
        // possible in a call from a log record) takes the text writer.
        char* line = master_new.reserve(kMasterLineSize + 1);
        const std::size_t n = format_master_line(entry, line);
        if (n == kMasterLineSize && !call_holds_line_feed(entry) &&
            !(bytes::bytes_equal(flags, '\n') & bytes::low_bytes(kBandFlags))) {
            line[n - 1] = '\r';
            line[n] = '\n';
            master_new.commit(n + 1);
        } else {
            master_text.end_line(line, n);
        }
    }
    progress.finish(calls_written);
    for (std::size_t k = 1; k <= kBandFlags; ++k)
        std::fprintf(console, "Calls worked on %zu bands: %" PRIu64 "\n", k, histogram[k]);
}

}  // namespace qsl
