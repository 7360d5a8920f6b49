// A strict reader of Cabrillo 3.0, written apart from logcab's writer:
// CR LF line ends, START-OF-LOG: 3.0 first and END-OF-LOG: last, the
// header's tags in the order of the format with the values it allows, and
// every QSO line at its columns (frequency, mode, date, time, the two calls,
// reports and exchanges, and in the CQ WW layout the transmitter), each
// field a real one. Shared by the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace strict_cabrillo {

struct Qso {
    int freq = 0;  // kHz
    std::string mode, date, time, sent_call, sent_report, sent_exchange, call, received_report,
        received_exchange, transmitter;
};

struct File {
    // The tags before the first QSO line, in their order; a tag given more
    // than once (ADDRESS, SOAPBOX) appears as often.
    std::vector<std::pair<std::string, std::string>> header;
    std::vector<Qso> qsos;
    bool cqww = false;  // every QSO line has the transmitter column
};

namespace detail {

inline bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

inline int number(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

inline bool real_date(std::string_view d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    if (!digits(d.substr(0, 4)) || !digits(d.substr(5, 2)) || !digits(d.substr(8, 2))) return false;
    const int y = number(d.substr(0, 4)), m = number(d.substr(5, 2)), day = number(d.substr(8));
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || day < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A word of a column: printable ASCII without blanks.
inline bool word(std::string_view s) {
    for (char c : s)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// The allowed values of each category tag, and the tags of the header in
// their order (CREATED-BY and the texts may be left out; the categories
// too).
inline const std::map<std::string, std::vector<std::string>>& categories() {
    static const std::map<std::string, std::vector<std::string>> kValues = {
        {"CATEGORY-OPERATOR", {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
        {"CATEGORY-BAND",
         {"ALL", "160M", "80M", "40M",  "20M",  "15M",  "10M",   "6M",         "4M",
          "2M",  "222",  "432", "902",  "1.2G", "2.3G", "3.4G",  "5.7G",       "10G",
          "24G", "47G",  "75G", "122G", "134G", "241G", "LIGHT", "VHF-3-BAND", "VHF-FM-ONLY"}},
        {"CATEGORY-MODE", {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"}},
        {"CATEGORY-POWER", {"HIGH", "LOW", "QRP"}},
        {"CATEGORY-STATION",
         {"DISTRIBUTED", "FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED", "ROVER-UNLIMITED",
          "EXPEDITION", "HQ", "SCHOOL", "EXPLORER"}},
        {"CATEGORY-TRANSMITTER", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
        {"CATEGORY-ASSISTED", {"ASSISTED", "NON-ASSISTED"}},
    };
    return kValues;
}

inline const std::vector<std::string>& tag_order() {
    static const std::vector<std::string> kOrder = {"START-OF-LOG",
                                                    "CREATED-BY",
                                                    "CONTEST",
                                                    "CALLSIGN",
                                                    "CATEGORY-OPERATOR",
                                                    "CATEGORY-BAND",
                                                    "CATEGORY-MODE",
                                                    "CATEGORY-POWER",
                                                    "CATEGORY-STATION",
                                                    "CATEGORY-TRANSMITTER",
                                                    "CATEGORY-ASSISTED",
                                                    "OPERATORS",
                                                    "NAME",
                                                    "ADDRESS",
                                                    "CLUB",
                                                    "EMAIL",
                                                    "LOCATION",
                                                    "SOAPBOX",
                                                    "CLAIMED-SCORE"};
    return kOrder;
}

// A QSO line's text after "QSO:": the columns, each a blank and then its
// field, left-aligned; the blanks at the end of the line may be left out.
inline bool read_qso(std::string_view line, bool& cqww, Qso& q, std::string& error) {
    static const std::size_t kWidths[] = {5, 2, 10, 4, 13, 3, 6, 13, 3, 6, 1};
    std::string_view rest = line.substr(4);
    std::string fields[11];
    std::size_t count = 0;
    for (; count < 11; ++count) {
        if (rest.empty()) break;
        if (rest[0] != ' ') {
            error = "no blank before column " + std::to_string(count + 1);
            return false;
        }
        std::string_view f = rest.substr(1, kWidths[count]);
        rest.remove_prefix(std::min(rest.size(), kWidths[count] + 1));
        while (!f.empty() && f.back() == ' ')
            f.remove_suffix(1);
        // An exchange of two parts has them in its column with one blank
        // between.
        const bool exchange = count == 6 || count == 9;
        const std::size_t blank = f.find(' ');
        const bool ok =
            exchange && blank != std::string_view::npos && blank > 0
                ? word(f.substr(0, blank)) && word(f.substr(blank + 1)) && blank + 1 < f.size()
                : word(f);
        if (!ok) {
            error = "column " + std::to_string(count + 1) + " is not a word at its place";
            return false;
        }
        fields[count] = std::string(f);
    }
    if (!rest.empty()) {
        error = "text after the last column";
        return false;
    }
    // The columns up to the exchange received must be there; the
    // exchange itself may be blank, the transmitter tells the layout.
    cqww = !fields[10].empty();
    for (std::size_t i = 0; i < 9; ++i) {
        if (fields[i].empty()) {
            error = "column " + std::to_string(i + 1) + " is empty";
            return false;
        }
    }
    if (!digits(fields[0])) {
        error = "the frequency is not a number";
        return false;
    }
    q.freq = number(fields[0]);
    q.mode = fields[1];
    if (q.mode != "CW" && q.mode != "PH" && q.mode != "FM" && q.mode != "RY" && q.mode != "DG") {
        error = "no such mode: " + q.mode;
        return false;
    }
    q.date = fields[2];
    if (!real_date(q.date)) {
        error = "no such date: " + q.date;
        return false;
    }
    q.time = fields[3];
    if (q.time.size() != 4 || !digits(q.time) || number(q.time.substr(0, 2)) > 23 ||
        number(q.time.substr(2)) > 59) {
        error = "no such time: " + q.time;
        return false;
    }
    q.sent_call = fields[4];
    q.sent_report = fields[5];
    q.sent_exchange = fields[6];
    q.call = fields[7];
    q.received_report = fields[8];
    q.received_exchange = fields[9];
    q.transmitter = fields[10];
    for (const std::string* report : {&q.sent_report, &q.received_report}) {
        if (!digits(*report) || (report->size() != 2 && report->size() != 3)) {
            error = "no such report: " + *report;
            return false;
        }
    }
    if (cqww && q.transmitter != "0" && q.transmitter != "1") {
        error = "no such transmitter: " + q.transmitter;
        return false;
    }
    return true;
}

}  // namespace detail

// Reads text into file: false, with the reason and the line in error, for
// text that is not such a file.
inline bool read(std::string_view text, File& file, std::string& error) {
    file = File{};
    std::size_t line_number = 0;
    std::size_t order = 0;  // the place in tag_order() of the last tag
    bool ended = false, any_qso = false;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_number) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return fail("no CR LF at the end");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        for (char c : line)
            if (c < ' ' || c > '~') return fail("a byte outside printable ASCII");
        if (ended) return fail("a line after END-OF-LOG:");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("no tag");
        const std::string tag(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        if (line_number == 1) {
            if (tag != "START-OF-LOG" || value != "3.0") return fail("not START-OF-LOG: 3.0");
            file.header.emplace_back(tag, std::string(value));
            continue;
        }
        if (tag == "END-OF-LOG") {
            if (!value.empty()) return fail("END-OF-LOG: with a value");
            ended = true;
            continue;
        }
        if (tag == "QSO") {
            Qso q;
            bool cqww = false;
            std::string why;
            if (!detail::read_qso(line, cqww, q, why)) return fail(why);
            if (any_qso && cqww != file.cqww) return fail("QSO lines of two layouts");
            file.cqww = cqww;
            any_qso = true;
            file.qsos.push_back(q);
            continue;
        }
        if (any_qso) return fail("a tag after the QSO lines: " + tag);
        const std::vector<std::string>& tags = detail::tag_order();
        std::size_t at = 0;
        while (at < tags.size() && tags[at] != tag)
            ++at;
        if (at == tags.size()) return fail("no such tag: " + tag);
        const bool repeatable = tag == "ADDRESS" || tag == "SOAPBOX";
        if (at < order || (at == order && !repeatable)) return fail("a tag out of order: " + tag);
        order = at;
        if (value.empty() || value.size() > 75) return fail("an empty or long value of " + tag);
        if (tag == "ADDRESS") {
            int lines = 0;
            for (const auto& [t, v] : file.header)
                lines += t == "ADDRESS" ? 1 : 0;
            if (lines == 6 || value.size() > 45) return fail("more than 6 ADDRESS lines of 45");
        }
        const auto& categories = detail::categories();
        if (const auto it = categories.find(tag); it != categories.end()) {
            bool allowed = false;
            for (const std::string& v : it->second)
                allowed = allowed || v == value;
            if (!allowed) return fail("no such value of " + tag + ": " + std::string(value));
        }
        if (tag == "CLAIMED-SCORE" && !detail::digits(value)) return fail("a score not a number");
        file.header.emplace_back(tag, std::string(value));
    }
    if (!ended) return fail("no END-OF-LOG:");
    for (const char* required : {"CONTEST", "CALLSIGN"}) {
        bool found = false;
        for (const auto& [t, v] : file.header)
            found = found || t == required;
        if (!found) {
            error = std::string("no ") + required;
            return false;
        }
    }
    return true;
}

}  // namespace strict_cabrillo
