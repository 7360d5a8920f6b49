// A strict reader of ADIF text, written apart from the program's writer:
// every length must match its bytes, every field must be one of those the
// program writes, dates and times must be real ones, and each record must
// end in <EOR> with its required fields. Shared by the tests and the fuzz
// target.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace strict_adif {

using Record = std::map<std::string, std::string>;

// read fills this as it goes, so after a failure it may hold the fields and records taken before
// the fault. Use it only when read returned true.
struct File {
    std::string header_text;  // the free text before the first field
    Record header;            // the header's fields
    std::vector<Record> records;
};

// An empty string is refused too, so a tag such as <CALL:> has no valid length.
inline bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Needs digits only and does not check for overflow; the callers here test with all_digits first
// and pass at most four digits.
inline int number(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// The table gives February 29 days and the last condition takes the day back in common years:
// 20240229 passes, 20230229 does not. The month is tested before it indexes the table, so month 00
// never reads in front of it.
inline bool valid_date(std::string_view d) {
    if (d.size() != 8 || !all_digits(d)) return false;
    const int y = number(d.substr(0, 4)), m = number(d.substr(4, 2)), day = number(d.substr(6));
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return y >= 1930 && m >= 1 && m <= 12 && day >= 1 && day <= kDays[m - 1] &&
           !(m == 2 && day == 29 && !leap);
}

// Takes HHMM or HHMMSS: 2359 and 235959 pass, 2400 and a second of 60 do not.
inline bool valid_time(std::string_view t) {
    if ((t.size() != 4 && t.size() != 6) || !all_digits(t)) return false;
    return number(t.substr(0, 2)) < 24 && number(t.substr(2, 2)) < 60 &&
           (t.size() == 4 || number(t.substr(4)) < 60);
}

// Reads text; on the first fault returns false with what is wrong in error.
inline bool read(std::string_view text, File& file, std::string& error) {
    // Serves twice: as the names allowed in the header and as the names that must all be there at
    // <EOH>.
    static const std::set<std::string> kHeaderFields = {"ADIF_VER", "PROGRAMID", "PROGRAMVERSION",
                                                        "CREATED_TIMESTAMP"};
    static const std::set<std::string> kFields = {"CALL",
                                                  "QSO_DATE",
                                                  "TIME_ON",
                                                  "BAND",
                                                  "MODE",
                                                  "RST_SENT",
                                                  "FREQ",
                                                  "STX",
                                                  "SRX",
                                                  "STX_STRING",
                                                  "SRX_STRING",
                                                  "CQZ",
                                                  "ITUZ",
                                                  "STATION_CALLSIGN",
                                                  "OPERATOR",
                                                  "CONTEST_ID",
                                                  "APP_CONTESTLOG_QSO",
                                                  "APP_CONTESTLOG_NUMBER",
                                                  "APP_CONTESTLOG_TEXT",
                                                  "APP_CONTESTLOG_LONG1",
                                                  "APP_CONTESTLOG_LONG2",
                                                  "APP_CONTESTLOG_FLAG1",
                                                  "APP_CONTESTLOG_FLAG2"};
    static const std::set<std::string> kBands = {"160m", "80m", "40m", "20m", "15m", "10m"};
    // Only file is reset here. error must come in empty, since the checks at <EOH> and <EOR> take
    // any text in it for a missing field.
    file = File{};
    // Done over the whole text first, so the names and data quoted in later errors are printable.
    // A tab fails as well, and a byte above 127 fails whether char is signed or not.
    for (char c : text) {
        if ((c < ' ' || c > '~') && c != '\r' && c != '\n') {
            error = "a byte outside printable ASCII";
            return false;
        }
    }
    std::size_t i = text.find('<');
    if (i == std::string_view::npos || i == 0) {
        error = "no header text";
        return false;
    }
    file.header_text = std::string(text.substr(0, i));
    bool in_header = true;
    Record record;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        if (text[i] != '<') {
            error = "text between fields at " + std::to_string(i);
            return false;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            error = "a tag without '>'";
            return false;
        }
        const std::string tag(text.substr(i + 1, close - i - 1));
        i = close + 1;
        if (tag == "EOH" || tag == "EOR") {
            // <EOH> is right only while in the header and <EOR> only after it, so a second <EOH>
            // fails here too.
            if ((tag == "EOH") != in_header) {
                error = "<" + tag + "> out of place";
                return false;
            }
            if (in_header) {
                in_header = false;
                for (const auto& name : kHeaderFields)
                    if (!file.header.count(name)) error = "header without " + name;
                if (!error.empty()) return false;
                continue;
            }
            // The loop does not stop at the first gap, so with several fields missing the error
            // names the last of them. A second <EOR> in a row fails here, as its record is empty.
            for (const char* name : {"CALL", "QSO_DATE", "TIME_ON", "BAND", "MODE"})
                if (!record.count(name)) error = std::string("a record without ") + name;
            if (!error.empty()) return false;
            file.records.push_back(record);
            // Emptied so that the test for repeated fields starts anew with each record.
            record.clear();
            continue;
        }
        const std::size_t colon = tag.find(':');
        // Everything after the first colon must be digits, so a specifier with a type, such as
        // <CALL:5:S>, is refused.
        if (colon == std::string::npos || !all_digits(tag.substr(colon + 1))) {
            error = "a bad data specifier <" + tag + ">";
            return false;
        }
        const std::string name = tag.substr(0, colon);
        const std::size_t length = std::stoul(tag.substr(colon + 1));
        if (i + length > text.size()) {
            error = "a length past the end of the file: " + name;
            return false;
        }
        // Data is cut by its length and not by looking for the next tag, so it may itself hold '<'
        // or '>'.
        const std::string data(text.substr(i, length));
        i += length;
        // Catches a wrong length on either side. For K1ABC, a length of 4 leaves 'C' next; a
        // length of 6 swallows the one blank after it and leaves the '<' of the next tag.
        if (i < text.size() && text[i] != ' ' && text[i] != '\r' && text[i] != '\n') {
            error = "the length of " + name + " does not end its data";
            return false;
        }
        Record& into = in_header ? file.header : record;
        // Names must match in case, and a header name is unknown inside a record and the other way
        // round.
        if (!(in_header ? kHeaderFields : kFields).count(name) || into.count(name)) {
            error = "an unknown or repeated field " + name;
            return false;
        }
        // Line ends pass the byte check at the top because they may stand between fields; inside
        // data they are refused here.
        if (data.find_first_of("\r\n") != std::string::npos) {
            error = "a line end in " + name;
            return false;
        }
        // A timestamp looks like "20240102 030405". The size of 15 is tested first, which makes
        // data[8] valid and leaves exactly six digits for the time, so the form without seconds
        // cannot pass.
        if ((name == "QSO_DATE" && !valid_date(data)) || (name == "TIME_ON" && !valid_time(data)) ||
            (name == "BAND" && !kBands.count(data)) ||
            (name == "CREATED_TIMESTAMP" && (data.size() != 15 || !valid_date(data.substr(0, 8)) ||
                                             data[8] != ' ' || !valid_time(data.substr(9))))) {
            error = "a bad " + name + ": " + data;
            return false;
        }
        into[name] = data;
    }
    // Fields after the last <EOR> are a fault, but a header followed by no records at all is
    // accepted.
    if (in_header || !record.empty()) {
        error = in_header ? "no <EOH>" : "a record without <EOR>";
        return false;
    }
    return true;
}

}  // namespace strict_adif
