/*
 * Judges bands, calls and listing dates, and works out the values that --map options take from a
 * record. parse_mapping turns one option into a Mapping; mapped_value then applies it to a record,
 * drawing the number through source_number and, for FREQ, checking it through mapped_hertz. Values
 * are written to the caller's buffer without a closing zero byte, and the returned size is their
 * only end mark. Size 0 means that the record has no value for that target.
 */
#include "logfile/contact_rules.h"
#include "logfile/ascii.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "logfile/bands.h"
#include "logfile/utc.h"

namespace logfile {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of a text of 1 to 9 digits and nothing else; -1 otherwise.
std::int64_t digits_value(std::string_view text) {
    // Nine digits stay far from overflow even after the largest unit: 999999999 * 1000 fits easily
    // in 64 bits. As no sign is accepted, -1 cannot be mistaken for a value.
    if (text.empty() || text.size() > 9) return -1;
    std::int64_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Only trailing spaces go. A leading space stays, and digits_value then refuses the text as a
// number.
std::string_view trim_end(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::size_t put_integer(std::int64_t v, char* out) {
    // The result's error code is not looked at, so out must have room for kMaxMappedValue
    // characters and that size must hold the longest number.
    const auto r = std::to_chars(out, out + kMaxMappedValue, v);
    return static_cast<std::size_t>(r.ptr - out);
}

// v * hertz_per_unit hertz in MHz, with as many decimals as the unit needs.
std::size_t put_megahertz(std::int64_t hertz, std::int64_t hertz_per_unit, char* out) {
    // Each factor of ten in the unit drops one decimal: 1 Hz gives 6, 10 Hz 5, 100 Hz 4 and 1 kHz
    // 3.
    int decimals = 6;
    for (std::int64_t u = hertz_per_unit; u >= 10; u /= 10)
        --decimals;
    std::size_t n = put_integer(hertz / 1000000, out);
    out[n++] = '.';
    std::int64_t rest = hertz % 1000000;
    for (int i = 6; i > decimals; --i)
        rest /= 10;
    // Filled from the last digit back, which keeps leading zeros. 14025000 Hz in kHz units leaves
    // a rest of 25, written as "025" to give "14.025". The hertz must not be negative.
    for (int i = decimals - 1; i >= 0; --i) {
        out[n + static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return n + static_cast<std::size_t>(decimals);
}

// The caller makes sure that at + 1 lies inside the text. The -1 for a character that is no digit
// falls outside the caller's ranges for month, day, hour and minute, so it needs no test of its
// own.
int two_digits(std::string_view s, std::size_t at) {
    if (!is_digit(s[at]) || !is_digit(s[at + 1])) return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

}  // namespace

std::string_view reject_reason(Reject reject) {
    switch (reject) {
        case Reject::none:
            return "";
        case Reject::band_all:
            return "band ALL (code 0)";
        case Reject::band_unknown:
            return "no such band";
        case Reject::no_time:
            return "time 0";
        case Reject::early_date:
            return "date before 1930";
        case Reject::no_date_time:
            return "no valid date and time";
        case Reject::missing_columns:
            return "columns missing";
        case Reject::long_line:
            return "line too long";
        case Reject::empty_call:
            return "empty call";
        case Reject::odd_call:
            return "call with a byte outside printable ASCII";
        case Reject::refused_call:
            return "call refused by --strict";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // that checks switches can point out a new reason without a text.
    return "";
}

Reject check_band(std::int8_t band_code) {
    // Code 0 has a reason of its own, so it is tested before the lookup.
    if (band_code == 0) return Reject::band_all;
    return logfile::band_index(band_code) < 0 ? Reject::band_unknown : Reject::none;
}

Reject check_call(std::string_view call, bool strict) {
    if (call.empty()) return Reject::empty_call;
    bool letter = false, digit = false, other = false;
    for (char c : call) {
        // Bytes from 0x80 up are caught either way: they are negative where char is signed and
        // above '~' where it is not. This test holds without strict too.
        if (c < ' ' || c > '~') return Reject::odd_call;
        letter |= is_letter(c);
        digit |= is_digit(c);
        other |= !is_letter(c) && !is_digit(c) && c != '/';
    }
    // Strict wants a letter and a digit, nothing besides letters, digits and '/', and no '/' at
    // either end. "AB1/P" passes; "ABC", "AB-1" and "AB1/" are refused.
    if (strict && (other || !letter || !digit || call.front() == '/' || call.back() == '/'))
        return Reject::refused_call;
    return Reject::none;
}

// Both outputs are written only after every test has passed, so false leaves them as they were.
// They receive 8 and 4 characters, with no closing zero byte.
bool listing_date_time(std::string_view date, std::string_view time, char* qso_date,
                       char* time_on) {
    // The size is tested first, which keeps the fixed positions below inside the text.
    if (date.size() < 8 || date.size() > 9 || date[2] != '/' || date[5] != '/') return false;
    const int month = two_digits(date, 0);
    const int day = two_digits(date, 3);
    int years = 0;
    // The year is a count from 1900 in two or three digits: "85" is 1985 and "105" is 2005.
    for (char c : date.substr(6)) {
        if (!is_digit(c)) return false;
        years = years * 10 + (c - '0');
    }
    const int year = 1900 + years;
    // The month has to be in range before days_in_month is asked about it.
    if (month < 1 || month > 12 || day < 1 || year < 1930) return false;
    if (day > logfile::days_in_month(year, month)) return false;

    if (time.size() != 4) return false;
    const int hour = two_digits(time, 0);
    const int minute = two_digits(time, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;

    // Four pairs of digits: 2005-03-09 is split into 20, 05, 03 and 09.
    const int parts[] = {year / 100, year % 100, month, day};
    for (int i = 0; i < 4; ++i) {
        qso_date[2 * i] = static_cast<char>('0' + parts[i] / 10);
        qso_date[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    std::memcpy(time_on, time.data(), 4);
    return true;
}

std::string_view target_name(Target target) {
    // Indexed by the enumerator's value, so the names must stay in the order of Target.
    // parse_mapping searches the same table, and a wrong order would misname targets in both
    // directions.
    static constexpr std::string_view kNames[kTargetCount] = {
        "FREQ", "STX", "SRX", "STX_STRING", "SRX_STRING", "CQZ", "ITUZ"};
    return kNames[static_cast<int>(target)];
}

// For the text field -1 stands for a text that is not a plain number; flags give 1 or 0.
std::int64_t source_number(Source source, const logfile::QsoRecord& r) {
    switch (source) {
        case Source::number:
            return r.number;
        case Source::text:
            return digits_value(trim_end(r.short_text_text()));
        case Source::long1:
            return r.first_long;
        case Source::long2:
            return r.second_long;
        case Source::flag1:
            return r.first_flag() ? 1 : 0;
        case Source::flag2:
            return r.second_flag() ? 1 : 0;
    }
    return 0;
}

std::size_t mapped_value(const Mapping& m, const logfile::QsoRecord& r, char* out) {
    // The value as a number (-1 for a text that is not one) and as a text.
    const std::int64_t number = source_number(m.source, r);
    const bool from_text = m.source == Source::text;
    const std::string_view text = from_text ? trim_end(r.short_text_text()) : std::string_view();

    switch (m.target) {
        case Target::stx:
        case Target::srx:
            // A negative number, which includes a text that is not one, gives no value.
            return number >= 0 ? put_integer(number, out) : 0;
        case Target::cqz:
            return number >= 1 && number <= 40 ? put_integer(number, out) : 0;
        case Target::ituz:
            return number >= 1 && number <= 90 ? put_integer(number, out) : 0;
        case Target::stx_string:
        case Target::srx_string:
            // A numeric field goes out in decimal, with its sign if it is negative. Only the text
            // field is copied as it stands, so it need not be a number here.
            if (!from_text) return put_integer(number, out);
            // One byte outside printable ASCII drops the whole text; nothing is replaced or cut
            // out.
            for (char c : text)
                if (c < ' ' || c > '~') return 0;
            std::memcpy(out, text.data(), text.size());
            return text.size();
        case Target::freq: {
            const std::int64_t hertz = mapped_hertz(m, r);
            return hertz < 0 ? 0 : put_megahertz(hertz, m.hertz_per_unit, out);
        }
    }
    return 0;
}

// The hertz for a FREQ mapping, or -1 when the field holds no number or the result lies outside
// the record's own band; both band edges count as inside. Other mappings carry a unit of 0, which
// would turn any number into 0 hertz.
std::int64_t mapped_hertz(const Mapping& m, const logfile::QsoRecord& r) {
    const std::int64_t number = source_number(m.source, r);
    if (number < 0) return -1;
    const std::int64_t hertz = number * m.hertz_per_unit;
    const logfile::BandEdges edges = logfile::adif_band_edges(r.band_code);
    return hertz < edges.low || hertz > edges.high ? -1 : hertz;
}

// An unknown name leaves source unchanged. Names match in any case, because the argument is folded
// to upper case to fit the table.
bool source_of_name(std::string_view name, Source& source) {
    static constexpr std::pair<std::string_view, Source> kSources[] = {
        {"NUMBER", Source::number}, {"TEXT", Source::text},   {"LONG1", Source::long1},
        {"LONG2", Source::long2},   {"FLAG1", Source::flag1}, {"FLAG2", Source::flag2}};
    const std::string field = upper_case(name);
    for (const auto& [n, s] : kSources) {
        if (field == n) {
            source = s;
            return true;
        }
    }
    return false;
}

// On false, error holds the message and m may be half filled: the source is stored before the
// target is looked up. Use m only after true.
bool parse_mapping(std::string_view text, Mapping& m, std::string& error) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        error = "--map takes FIELD=TARGET[:UNIT]";
        return false;
    }
    // Folded together with the unit, so both tables below are in upper case. "long1=freq:khz"
    // gives target "FREQ", unit "KHZ" and 1000 hertz per unit.
    std::string target = upper_case(text.substr(eq + 1));
    std::string unit;
    if (const std::size_t colon = target.find(':'); colon != std::string::npos) {
        unit = target.substr(colon + 1);
        target.resize(colon);
    }
    if (!source_of_name(text.substr(0, eq), m.source)) {
        error = "--map: no field " + std::string(text.substr(0, eq)) +
                " (number, text, long1, long2, flag1, flag2)";
        return false;
    }
    bool found = false;
    for (int t = 0; t < kTargetCount; ++t)
        if (target == target_name(static_cast<Target>(t)))
            m.target = static_cast<Target>(t), found = true;
    if (!found) {
        error =
            "--map: no target " + target + " (SRX, STX, SRX_STRING, STX_STRING, CQZ, ITUZ, FREQ)";
        return false;
    }
    // 0 also marks a unit that was not found, so FREQ with a missing or unknown unit ends in the
    // error below. The other targets keep the 0.
    m.hertz_per_unit = 0;
    if (m.target == Target::freq) {
        static constexpr std::pair<std::string_view, std::int64_t> kUnits[] = {
            {"HZ", 1}, {"10HZ", 10}, {"100HZ", 100}, {"KHZ", 1000}};
        for (const auto& [name, hertz] : kUnits)
            if (unit == name) m.hertz_per_unit = hertz;
        if (m.hertz_per_unit == 0) {
            error = "--map: FREQ takes a unit: FREQ:hz, FREQ:10hz, FREQ:100hz or FREQ:khz";
            return false;
        }
    } else if (!unit.empty()) {
        // A unit on another target is refused and not passed over, as it would have no effect on
        // the value.
        error = "--map: only FREQ takes a unit";
        return false;
    }
    return true;
}

}  // namespace logfile
