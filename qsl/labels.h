// QSL card labels: the contacts of a call to be confirmed, kept as notes in
// band order during the merge, the layout of a call's labels and the writer
// of the label file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "logfile/bands.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "logfile/record.h"
#include "logfile/utc.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"

namespace qsl {

// The date and time texts of a contact.
struct QsoTime {
    char date[10];
    char time[6];
};

// DD-Mon-YY from the UTC breakdown of t (the year as two digits, so 2000
// gives 00), and HHMMZ, or four blanks when t is 0. A negative t is broken
// down backwards from 1970 by the same calendar.
QsoTime format_qso_time(logfile::TimeValue t);

// The same texts, the date broken down once per day: the contacts of a log
// come in the order of time, many to a day.
class QsoTimeFormatter {
  public:
    QsoTime format(logfile::TimeValue t);
    // The same straight into the two texts' places (zeroed), where a copy of
    // the whole would be read back before its last bytes were stored.
    void format(logfile::TimeValue t, char (&date)[10], char (&time)[6]);

  private:
    logfile::DayText<QsoTime> dates_;
};

// What the notes and the label writer share: the mode and report printed
// on every contact line (chosen from the log's header), and the number of
// notes made.
struct RunContext {
    std::string_view mode_text = "SSB";
    std::string_view report_text = "59 ";
    std::uint64_t label_count = 0;
    QsoTimeFormatter qso_times;  // for the notes
};

// The mode and report of a log whose header holds mode_letter: "CW " and
// "599" for 'C', "SSB" and "59 " for anything else.
void choose_mode(RunContext& context, char mode_letter);

// One contact to confirm on a label.
struct QsoNote {
    QsoNote* next;
    char date[10];      // DD-Mon-YY and a zero byte
    char time[6];       // HHMMZ and a zero byte, or four blanks for time value 0
    std::int16_t band;  // band index: 0 = 160 m to 5 = 10 m
};

// Adds a note for the record's contact to the entry's notes, after every note
// of a lower band and before every note of a higher one, and counts it in
// label_count. False, with nothing changed, when no memory is left.
bool add_note(RunContext& context, Arena& arena, CallEntry& entry,
              const logfile::QsoRecord& record);
// The same in a zeroed note given, for a contact on the band of band_code
// at qso_time.
void add_note(RunContext& context, QsoNote& note, CallEntry& entry, std::int8_t band_code,
              logfile::TimeValue qso_time);

// The label's band text of the band table for a note's band index; a note
// whose band is none of the six (only possible for a record outside the six
// bands) shows the band table's text for an unknown band.
std::string_view band_text(int band);

// The lines of a call's labels, for 1 to 6 notes: a code for each line of
// the block, row after row, one column per number of notes. A block is one
// label or two.
struct LabelLayout {
    enum Code : std::uint8_t {
        kBlank = 0,    // a blank line
        kHeading = 1,  // logfile::kLabelHeading and the call
        kQso = 2,      // the next note's contact line
        kEnd = 3,      // a blank line, and the block is complete
    };
    static constexpr std::size_t kLines = 2 * logfile::kLabelLines;
    static constexpr std::size_t kMaxNotes = 6;

    std::array<std::uint8_t, kLines * kMaxNotes> codes;

    Code code(std::size_t line, std::size_t notes) const {
        return static_cast<Code>(codes[line * kMaxNotes + (notes - 1)]);
    }
};

extern const LabelLayout kLabelLayout;

// Writes the label blocks of entries as DOS text.
class LabelWriter {
  public:
    explicit LabelWriter(const RunContext& context);

    // The label lines of one entry (none when it has no notes).
    void write(const CallEntry& entry, logfile::DosTextWriter& out) const;

  private:
    const RunContext& context_;
    std::size_t line_max_;  // the longest line of a block, line feed included
};

// The same for one entry, straight to out.
void write_entry_labels(const RunContext& context, const CallEntry& entry,
                        logfile::OutputFile& out);

}  // namespace qsl
