// The contacts of a log as the programs that write it in a format of the
// field read them: the records of a binary log NAME.bin, or the data lines
// of its listing NAME.res, each judged by the rules of contact_rules.h, and
// the list NAME.rej of those that are not written, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logfile/contact_rules.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
#include "logfile/log_io.h"
#include "logfile/record.h"
#include "logfile/utc.h"

namespace logfile {

// A record that is a contact, with its date and time.
struct Contact {
    QsoRecord record;        // the band code is 1 to 6
    std::int64_t place = 0;  // its place in the log, from 1
    char qso_date[8] = {};   // YYYYMMDD
    char time_on[6] = {};    // HHMMSS, or HHMM from a listing
    std::size_t time_size = 6;
    // Seconds since 1970 (UTC): the record's time value, or for a listing
    // line the minute its date and time give.
    std::int64_t seconds = 0;
};

// The mode of a run's contacts: as --mode gives it, or the log's.
enum class ContactMode { from_log, cw, ssb };

// A --mode value: CW or SSB, in any case. False for anything else.
bool parse_contact_mode(std::string_view text, ContactMode& mode);

// What a run says when it took its contacts for SSB for want of a mode.
inline constexpr std::string_view kModeAssumedNote =
    "; mode SSB assumed (the log has no mode: see --mode)";

// The date and time of a contact from a time value (a binary log's record,
// or a listing line's first column): no_time for 0, early_date before 1930,
// where ADIF dates begin. The text of each day is made once, for the run
// of records on it.
class ContactTime {
  public:
    Reject set(std::int32_t t, Contact& c);

  private:
    struct Day {
        bool early = false;
        char date[8] = {};
    };
    DayText<Day> days_;
};

// A binary log's record judged by the rules of a contact, in their order:
// its band, its time (which then gives c its date, time and seconds), its
// call. Reject::none for a contact.
Reject judge_record(const QsoRecord& record, bool strict, ContactTime& time, Contact& c);

// Reads the contacts of a log one after another: the records of a binary
// log (after its header), or the data lines of a listing (those that begin
// with a digit; a line longer than the tokenizer reads is one record, cut).
class ContactReader {
  public:
    ContactReader(InputFile& in, bool listing, bool strict);
    ContactReader(const ContactReader&) = delete;
    ContactReader& operator=(const ContactReader&) = delete;

    // Reads a binary log's header (a listing has none) and settles the
    // contacts' mode: given, else the header's ('C' is CW, any other letter
    // SSB); without a letter, or from a listing, SSB is assumed. False when
    // the log is shorter than its header (or on a read error: the file's
    // error() tells which).
    bool start(ContactMode given, bool& cw, bool& assumed);

    // The next record: false at the end (or on a read error). Its place is
    // the count of records so far; why tells whether it is a contact, which
    // then is in contact.
    bool next(Contact& contact, Reject& why);

    // The listing line of the record next() gave last, with its line feed
    // (or without one for a listing's last line), for NAME.rej: the line as
    // logdump writes it for a record, the line itself for a listing. Valid
    // until the next call of next().
    std::string_view listing_line();

    std::int64_t records() const { return records_; }

    // For a run that judges a binary log's records elsewhere (on threads of
    // its own, by judge_record): up to count whole records after the
    // header, as their bytes, read as next() reads them; fewer only at the
    // end of the log or on a read error. They count in records() as next()'s
    // do, their places following on.
    std::size_t next_records(char* out, std::size_t count);

    // Once a binary log's file shows a read error: the place of the first
    // record the failed read was to give. A run that reads ahead of its writing
    // tells by it whether a reader that reads as it goes would have met
    // the error before a failed write ended its run.
    std::int64_t failed_read_place() const;

  private:
    InputFile& in_;
    bool listing_;
    bool strict_;
    std::optional<LogReader> log_;
    std::optional<DosTextReader> text_;
    bool rest_of_long_line_ = false;
    std::int64_t records_ = 0;
    ContactTime time_;
    QsoRecord record_;       // the binary log's last record
    std::string_view line_;  // the listing's last line
    ListingFormatter formatter_;
    char formatted_[kMaxListingLine];
};

// NAME.rej, made at the first record that is not written: for each, its
// place and the reason, then its listing line, indented.
class RejectFile {
  public:
    explicit RejectFile(std::string name) : name_(std::move(name)) {}

    void add(std::int64_t place, std::string_view reason, std::string_view listing_line);

    std::int64_t count() const { return count_; }
    // A failed open or write: no later record can land.
    bool failed() const { return file_.error() != 0; }
    OutputFile& file() { return file_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    OutputFile file_;
    std::int64_t count_ = 0;
};

}  // namespace logfile
