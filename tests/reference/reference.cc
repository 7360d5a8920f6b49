/*
 * Master lines become entries, records then set band flags and add notes to them, and the writers
 * turn the finished entries into text. merge builds the Result that master_file, label_file and
 * band_histogram read without changing it. A band's index is also its place in the flags string
 * and in the label's table of band names, so these must keep one order. Text is put together with
 * bare '\n' and gets its CR in dos as the last step.
 */
#include "reference.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "logfile/utc.h"

namespace reference {

namespace {

constexpr std::size_t kCallMax = 12;
constexpr std::size_t kCallColumns = 14;
constexpr std::size_t kFlags = 6;

// The casts matter where char is signed: byte 0x80 would otherwise sort before 'A'. A call that is
// the start of another comes first, K1A before K1AB.
bool call_less(const Entry& a, const Entry& b) {
    return std::lexicographical_compare(
        a.call.begin(), a.call.end(), b.call.begin(), b.call.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

// Every '\n' as CR LF.
std::string dos(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string two_digits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

MasterLine parse_master_line(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    MasterLine m;
    for (std::size_t i = 0; i < line.size() && m.call.size() < kCallMax; ++i) {
        if (line[i] == ' ' || line[i] == '\0') break;
        m.call += line[i];
    }
    // Flags are read by position, wherever the call ended, so a bare "K1ABC" gives "000000". A
    // blank here stays a blank, which merge takes for a known band.
    for (std::size_t i = kCallColumns; i < kCallColumns + kFlags; ++i)
        m.flags += i < line.size() && line[i] != '\0' ? line[i] : '0';
    return m;
}

Result merge(const std::vector<std::string>& master_lines,
             const std::vector<logfile::QsoRecord>& records) {
    Result result;
    std::vector<Entry>& list = result.entries;
    std::map<std::string, std::size_t> first;  // a call's first entry in the list
    for (const std::string& line : master_lines) {
        MasterLine m = parse_master_line(line);
        // emplace leaves an earlier index in place for a repeated call, while the repeated line
        // still gets its own entry below. Indices are kept, not pointers, because the list grows.
        first.emplace(m.call, list.size());
        list.push_back({m.call, m.flags, {}});
    }
    for (const logfile::QsoRecord& r : records) {
        ++result.records;
        const int band = logfile::band_index(r.band_code);
        if (band < 0) continue;
        std::string call(r.call.data(), r.call.size());
        call = call.substr(0, call.find('\0')).substr(0, kCallMax);
        auto [at, is_new] = first.emplace(call, list.size());
        if (is_new) {
            list.push_back({call, std::string(kFlags, '0'), {}});
            ++result.new_calls;
        }
        // Taken only after the push_back above, which may move the entries.
        Entry& e = list[at->second];
        const auto flag = static_cast<std::size_t>(band);
        if (e.flags[flag] != '0') continue;
        e.flags[flag] = '1';
        e.notes.push_back({band, r.qso_time});
        ++result.labels;
        // A new call's first band counts as the call, its later ones as new bands: 20 m and 15 m
        // for a new call give new_calls 1, new_bands 1, labels 2. So labels is the sum of the two.
        if (!is_new) ++result.new_bands;
    }
    for (Entry& e : list)
        std::stable_sort(e.notes.begin(), e.notes.end(),
                         [](const Note& a, const Note& b) { return a.band < b.band; });
    // Must follow the last use of first, whose indices this sort makes stale.
    std::stable_sort(list.begin(), list.end(), call_less);
    return result;
}

std::string date_and_time(std::int32_t t) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const logfile::UtcTime tm = logfile::utc_breakdown(t);
    // Adding 100 keeps the year's two digits from going negative: -1 % 100 is -1 and becomes 99.
    std::string text = two_digits(tm.mday) + "-" + kMonths[tm.mon] + "-" +
                       two_digits((tm.year % 100 + 100) % 100) + " ";
    text += t == 0 ? "    " : two_digits(tm.hour) + two_digits(tm.min) + "Z";
    return text;
}

std::string master_file(const Result& result) {
    std::string text;
    for (const Entry& e : result.entries) {
        std::string call = e.call;
        call.resize(kCallColumns, ' ');
        text += call + e.flags + "\n";
    }
    return dos(text);
}

std::string label_file(const Result& result, char mode_letter) {
    static const char* const kBands[] = {"160", "80 ", "40 ", "20 ", "15 ", "10 "};
    const std::string rest = mode_letter == 'C' ? " CW  599\n" : " SSB 59 \n";
    std::string text;
    for (const Entry& e : result.entries) {
        // A label of six lines holds three contacts at most; a call of four
        // to six takes two labels, the first with the larger half.
        const std::size_t n = e.notes.size();
        std::vector<std::size_t> labels;
        if (n > 3) {
            // Five notes give 3 and 2, four give 2 and 2; next runs on across both labels.
            labels = {(n + 1) / 2, n / 2};
        } else if (n > 0) {
            labels = {n};
        }
        std::size_t next = 0;
        for (const std::size_t k : labels) {
            std::vector<std::string> lines;
            if (k == 1) lines.push_back("\n");
            lines.push_back("Confirming QSO with:  " + e.call + "\n");
            lines.push_back("\n");
            for (std::size_t i = 0; i < k; ++i, ++next)
                lines.push_back(date_and_time(e.notes[next].qso_time) + " " +
                                kBands[e.notes[next].band] + rest);
            // One contact has four lines so far, counting the blank on top, and gets two more;
            // three contacts have five and get one.
            while (lines.size() < 6)
                lines.push_back("\n");
            for (const std::string& line : lines)
                text += line;
        }
    }
    return dos(text);
}

std::vector<std::uint64_t> band_histogram(const Result& result) {
    std::vector<std::uint64_t> counts(kFlags + 1);
    for (const Entry& e : result.entries)
        ++counts[static_cast<std::size_t>(std::count(e.flags.begin(), e.flags.end(), '1'))];
    return counts;
}

}  // namespace reference
