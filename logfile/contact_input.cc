/*
 * Turns a binary log or its text listing into one stream of contacts, each with a Reject that says
 * whether it counts. A binary record passes through judge_record; a listing line is filtered,
 * split into columns and then held to the same band and call checks. For a binary log start() has
 * to come before next(), because it reads the header that precedes the records. Rejected records
 * are counted too, so a place refers to the log and not to the output.
 */
#include "logfile/contact_input.h"

#include "logfile/ascii.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "logfile/adif.h"
#include "logfile/bands.h"
#include "logfile/listing_tokens.h"

namespace logfile {

namespace {

// The characters are not tested here: the caller must pass digits only, as listing_date_time
// leaves them.
int digits(const char* s, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_since_1970(std::int64_t year, int month, int day) {
    // January and February count as the end of the year before, so that a leap day falls on the
    // last day of the shifted year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // Days since 1 March: March becomes month 0 and January month 10, so 1 January gives (153 * 10
    // + 2) / 5 = 306.
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days. 1970-01-01 is era 4, year 369, day 306: 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

// A refused time returns before anything is written, so c then keeps its former date, time and
// seconds.
Reject ContactTime::set(std::int32_t t, Contact& c) {
    if (t == 0) return Reject::no_time;
    const Day& day = days_.of(t, [](TimeValue v) {
        const UtcTime tm = utc_breakdown(v);
        Day made;
        // The year counts from 1900, so 29 is early and 30 is not.
        made.early = tm.year + 1900 < 1930;
        format_adif_date(tm, made.date);
        return made;
    });
    if (day.early) return Reject::early_date;
    std::memcpy(c.qso_date, day.date, sizeof day.date);
    const DaySplit split = split_day(t);
    UtcTime tm;
    tm.hour = split.hour();
    tm.min = split.minute();
    tm.sec = split.second_of_minute();
    format_adif_time(tm, c.time_on);
    c.time_size = 6;
    c.seconds = t;
    return Reject::none;
}

// The first failing check gives the reason and ends the judging. After a bad band c is untouched;
// after a bad call it already holds the date and time. c.record is left to the caller.
Reject judge_record(const QsoRecord& record, bool strict, ContactTime& time, Contact& c) {
    Reject why = check_band(record.band_code);
    if (why == Reject::none) why = time.set(record.qso_time, c);
    if (why == Reject::none) why = check_call(record.call_text(), strict);
    return why;
}

ContactReader::ContactReader(InputFile& in, bool listing, bool strict)
    : in_(in), listing_(listing), strict_(strict) {
    // Just one of the two readers exists, picked by listing_ for the object's whole life. Whatever
    // uses log_ is for binary logs only.
    if (listing_) {
        text_.emplace(in_);
    } else {
        log_.emplace(in_);
    }
}

bool parse_contact_mode(std::string_view text, ContactMode& mode) {
    const std::string word = upper_case(text);
    if (word == "CW") {
        mode = ContactMode::cw;
    } else if (word == "SSB") {
        mode = ContactMode::ssb;
    } else {
        return false;
    }
    return true;
}

bool ContactReader::start(ContactMode given, bool& cw, bool& assumed) {
    // A mode given by the caller settles both results, yet the binary header is still read below,
    // since the records start after it.
    cw = given == ContactMode::cw;
    assumed = given == ContactMode::from_log && listing_;
    if (listing_) return true;
    LogHeader header;
    if (!log_->read_header(header)) return false;
    if (given == ContactMode::from_log) {
        cw = header.mode_letter == 'C';
        assumed = header.mode_letter == 0;
    }
    return true;
}

bool ContactReader::next(Contact& c, Reject& why) {
    if (!listing_) {
        if (!log_->next(record_)) return false;
        // Counted before the judging, so a rejected record takes up a place as well.
        c.place = ++records_;
        why = judge_record(record_, strict_, time_, c);
        c.record = record_;
        return true;
    }
    for (;;) {
        if (!text_->read_line(line_, kMaxTokenLine)) return false;
        // A piece that fills the limit without a line feed was cut. A shorter one without a line
        // feed is the last line of the listing and counts as whole.
        const bool whole = line_.back() == '\n' || line_.size() < kMaxTokenLine;
        const bool continued = rest_of_long_line_;
        // Updated before the skip below, so that a line cut into three or more pieces is followed
        // to its end. Otherwise a later piece that begins with a digit would pass for a record.
        rest_of_long_line_ = !whole;
        if (continued || line_[0] < '0' || line_[0] > '9') continue;
        c.place = ++records_;
        if (!whole) {
            why = Reject::long_line;
            return true;
        }
        break;
    }
    // A data line of the listing, by the columns and field rules that
    // logpack packs it with; the date and time are taken as the listing
    // writes them.
    const ListingColumns columns = split_listing_line(line_);
    if (!columns.complete()) {
        why = Reject::missing_columns;
        return true;
    }
    record_from_columns(columns, c.record);
    c.record.band_code = static_cast<std::int8_t>(band_code_of_name(columns.band));
    c.record.trailer = -1;
    // The time first: a blank time text moves every later column one place.
    if (columns.dated) {
        if (!listing_date_time(columns.first, columns.time, c.qso_date, c.time_on)) {
            why = Reject::no_date_time;
            return true;
        }
        // The listing gives HHMM only. The last two bytes of time_on are not set, so readers must
        // go by time_size.
        c.time_size = 4;
        const std::int64_t day = days_since_1970(digits(c.qso_date, 4), digits(c.qso_date + 4, 2),
                                                 digits(c.qso_date + 6, 2));
        // 1970-01-02 00:01 gives 1 * 86400 + 0 + 60 = 86460.
        c.seconds =
            day * kSecondsPerDay + digits(c.time_on, 2) * 3600 + digits(c.time_on + 2, 2) * 60;
    } else {
        why = time_.set(read_number(columns.first), c);
        if (why != Reject::none) return true;
    }
    // The time was judged before the band here, the reverse of judge_record, so a line with both
    // faults is reported for its time.
    why = check_band(c.record.band_code);
    if (why == Reject::none) why = check_call(c.record.call_text(), strict_);
    return true;
}

// For a binary log only. record_ does not change, so listing_line() does not describe the records
// read here.
std::size_t ContactReader::next_records(char* out, std::size_t count) {
    const std::size_t n = log_->read_records(out, count);
    records_ += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t ContactReader::failed_read_place() const {
    const auto per_read = static_cast<std::int64_t>(log_->records_per_read());
    // Rounds down to the start of a read. With 100 records per read, both 200 and 250 records so
    // far give place 201.
    return records_ - records_ % per_read + 1;
}

std::string_view ContactReader::listing_line() {
    if (listing_) return line_;
    return {formatted_, formatter_.format(record_, records_, formatted_)};
}

void RejectFile::add(std::int64_t place, std::string_view reason, std::string_view listing_line) {
    ++count_;
    // The open is tried only while no error is recorded, so a failed open is not repeated with
    // each record. count_ goes on rising all the same.
    if (!file_.is_open() && file_.error() == 0 && !file_.open(name_)) return;
    if (!file_.is_open()) return;
    char head[64];
    const int n = std::snprintf(head, sizeof head, "record %" PRId64 ": ", place);
    DosTextWriter text(file_);
    text.write({head, static_cast<std::size_t>(n)});
    text.write(reason);
    text.write("\n    ");
    text.write(listing_line);
    // A listing's last line may lack its line feed; adding one keeps the next entry on a line of
    // its own.
    if (listing_line.empty() || listing_line.back() != '\n') text.write("\n");
}

}  // namespace logfile
