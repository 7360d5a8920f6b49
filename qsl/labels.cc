#include "qsl/labels.h"

#include <cinttypes>
#include <cstring>

#include "logfile/text_format.h"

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

    const QsoTime qt = format_qso_time(record.qso_time);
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

void write_entry_labels(const RunContext& context, const CallEntry& entry,
                        logfile::DosTextWriter& out) {
    std::size_t remaining = 0;
    for (const QsoNote* n = entry.notes; n; n = n->next)
        ++remaining;

    char line[64];
    const QsoNote* current = entry.notes;
    // More notes than a block holds (only from records outside the six
    // bands) go on in further blocks.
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
                c.put("Confirming QSO with:  ");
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
                c.put(context.mode_text);
                c.put(' ');
                c.put(context.report_text);
                c.put('\n');
                out.write({line, static_cast<std::size_t>(c.pos() - line)});
                current = current->next;
            }
        }
    }
}

namespace {

void calls_written_message(std::FILE* console, std::uint64_t count, char end) {
    std::fprintf(console, "WRITING master.qsl: %" PRIu64 " calls written%c", count, end);
    if (end == '\r') std::fflush(console);
}

}  // namespace

void write_labels(const RunContext& context, const CallList& list, logfile::OutputFile& master_new,
                  logfile::OutputFile& labels, std::FILE* console) {
    const std::string name = context.base_name + ".qsl";
    if (!labels.open(name)) {
        std::fprintf(console, "QSL: unable to open %s file\n", name.c_str());
        return;
    }
    logfile::DosTextWriter label_text(labels);
    logfile::DosTextWriter master_text(master_new);

    BandHistogram histogram{};
    std::uint64_t calls_written = 0;
    const std::size_t count = list.size();
    char line[kMasterLineSize];
    for (std::size_t i = 0; i < count; ++i) {
        // The entries and their notes lie all over memory in call order;
        // fetch them ahead.
        if (i + 16 < count) prefetch_entry(list[i + 16]);
        if (i + 8 < count && list[i + 8]->notes) __builtin_prefetch(list[i + 8]->notes);
        const CallEntry& entry = *list[i];
        std::size_t worked = 0;
        for (std::size_t b = 0; b < kBandFlags; ++b)
            worked += entry.bands[b] == '1';
        ++histogram[worked];

        if (entry.notes) write_entry_labels(context, entry, label_text);

        ++calls_written;
        if (calls_written % 100 == 0) calls_written_message(console, calls_written, '\r');
        master_text.write({line, format_master_line(entry, line)});
    }
    calls_written_message(console, calls_written, '\n');
    for (std::size_t k = 1; k <= kBandFlags; ++k)
        std::fprintf(console, "Calls worked on %zu bands: %" PRIu64 "\n", k, histogram[k]);
}

}  // namespace qsl
