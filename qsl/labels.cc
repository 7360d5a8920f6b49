/*
 * Keeps the contacts of a call as a linked list of notes and prints that list as label blocks. A
 * contact comes in through add_note, which links a note into the entry's list by band and has the
 * context's formatter fill in its date and time. LabelWriter walks the list once to count it and
 * once to print it, with kLabelLayout deciding what each row shows. choose_mode belongs before the
 * making of a LabelWriter, whose constructor measures the mode and report texts for its line room.
 */
#include "qsl/labels.h"

#include <algorithm>
#include <cstring>

#include "logfile/text_format.h"

namespace qsl {

namespace {

constexpr std::string_view kMonthText[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The date of a note always has nine characters; its time five, or four
// blanks.
std::string_view date_of(const QsoNote& note) {
    return {note.date, 9};
}
std::string_view time_of(const QsoNote& note) {
    // The Z of HHMMZ stands at index 4, where a time of four blanks keeps its zero byte, so that
    // byte tells the two lengths apart.
    return {note.time, note.time[4] != '\0' ? std::size_t{5} : std::size_t{4}};
}

// HHMMZ of the second of the day of t, or four blanks for a t of 0, into a
// zeroed text.
[[gnu::always_inline]] inline void put_time(char (&time)[6], logfile::TimeValue t,
                                            const logfile::DaySplit& split) {
    if (t == 0) {
        std::memcpy(time, "    ", 4);
        return;
    }
    logfile::TextCursor cursor(time);
    cursor.two_digits(split.hour());
    cursor.two_digits(split.minute());
    cursor.put('Z');
}

}  // namespace

std::string_view band_text(int band) {
    return band >= 0 && band < static_cast<int>(kBandFlags) ? logfile::label_band_name(band + 1)
                                                            : logfile::kUnknownBandName;
}

// Both choices give texts of three characters, so contact lines keep the same columns in either
// mode.
void choose_mode(RunContext& context, char mode_letter) {
    const bool cw = mode_letter == 'C';
    context.mode_text = cw ? "CW " : "SSB";
    context.report_text = cw ? "599" : "59 ";
}

QsoTime format_qso_time(logfile::TimeValue t) {
    const logfile::UtcTime tm = logfile::utc_breakdown(t);
    QsoTime out{};
    put_time(out.time, t, logfile::split_day(t));
    logfile::TextCursor date(out.date);
    date.two_digits(tm.mday);
    date.put('-');
    date.put(kMonthText[tm.mon]);
    date.put('-');
    // The remainder of a negative year is negative: -1 becomes 99 here, while 0 goes through 100
    // back to 0.
    date.two_digits((tm.year % 100 + 100) % 100);
    return out;
}

QsoTime QsoTimeFormatter::format(logfile::TimeValue t) {
    QsoTime out{};
    format(t, out.date, out.time);
    return out;
}

void QsoTimeFormatter::format(logfile::TimeValue t, char (&date)[10], char (&time)[6]) {
    const logfile::DaySplit split = logfile::split_day(t);
    // Only the date comes from the day's text; the time of day differs between contacts of one
    // day, so it is put from t itself.
    std::memcpy(date, dates_.of(t, format_qso_time).date, sizeof date);
    put_time(time, t, split);
}

bool add_note(RunContext& context, Arena& arena, CallEntry& entry,
              const logfile::QsoRecord& record) {
    QsoNote* note = arena.make<QsoNote>();
    if (!note) return false;
    add_note(context, *note, entry, record.band_code, record.qso_time);
    return true;
}

void add_note(RunContext& context, QsoNote& note, CallEntry& entry, std::int8_t band_code,
              logfile::TimeValue qso_time) {
    ++context.label_count;
    const auto band = static_cast<std::int16_t>(band_code - 1);

    if (!entry.notes) {
        // next is not set here, so the list ends properly only because the note came zeroed.
        entry.notes = &note;
    } else if (entry.notes->band > band) {
        note.next = entry.notes;
        entry.notes = &note;
    } else {
        QsoNote* after = entry.notes;
        // Band 3 added to 0, 2, 4 stops at 2 and goes in before 4. Among notes of its own band a
        // new one comes first, except that it goes behind one at the head of the list.
        while (after->next && after->next->band < band)
            after = after->next;
        note.next = after->next;
        after->next = &note;
    }

    context.qso_times.format(qso_time, note.date, note.time);
    note.band = band;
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

// The 16 are nine characters of date, five of time and a space after each; the 3 are the spaces
// around the mode and the line feed.
LabelWriter::LabelWriter(const RunContext& context)
    : context_(context),
      line_max_(std::max(logfile::kLabelHeading.size() + kCallMax,
                         16 + std::max(logfile::kBandTextWidth, logfile::kUnknownBandName.size())) +
                context.mode_text.size() + context.report_text.size() + 3) {}

void LabelWriter::write(const CallEntry& entry, logfile::DosTextWriter& out) const {
    std::size_t remaining = 0;
    for (const QsoNote* n = entry.notes; n; n = n->next)
        ++remaining;
    const QsoNote* current = entry.notes;
    // Only the heading's call may hold a line feed of its own.
    const bool call_line_feed = holds_line_feed(entry);
    // More notes than a block holds (only from records outside the six
    // bands) go on in further blocks.
    while (remaining > 0) {
        // Eight notes make a block of six and then one of two; current carries on from block to
        // block.
        const std::size_t notes = std::min(remaining, LabelLayout::kMaxNotes);
        remaining -= notes;
        for (std::size_t row = 0; row < LabelLayout::kLines; ++row) {
            // One note reads its column as blank, heading, blank, contact, blank, end: six lines.
            // Four notes take all twelve, with two contacts under each of two headings.
            const LabelLayout::Code code = kLabelLayout.code(row, notes);
            if (code == LabelLayout::kQso && !current) continue;
            char* const line = out.begin_line(line_max_);
            logfile::TextCursor c(line);
            if (code == LabelLayout::kHeading) {
                c.put(logfile::kLabelHeading);
                c.put(call_text(entry));
            } else if (code == LabelLayout::kQso) {
                c.put(date_of(*current));
                c.put(' ');
                c.put(time_of(*current));
                c.put(' ');
                c.left(band_text(current->band), logfile::kBandTextWidth);
                c.put(' ');
                c.put(context_.mode_text);
                c.put(' ');
                c.put(context_.report_text);
                current = current->next;
            }
            c.put('\n');
            const auto size = static_cast<std::size_t>(c.pos() - line);
            if (code == LabelLayout::kHeading && call_line_feed) {
                out.end_line(line, size);
            } else {
                out.end_single_line(line, size);
            }
            // The end row has been written as a blank line by now, so leaving here keeps the
            // block's full height.
            if (code == LabelLayout::kEnd) break;
        }
    }
}

void write_entry_labels(const RunContext& context, const CallEntry& entry,
                        logfile::OutputFile& out) {
    logfile::DosTextWriter text(out);
    LabelWriter(context).write(entry, text);
}

}  // namespace qsl
