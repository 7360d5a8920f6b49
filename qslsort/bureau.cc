/*
 * Sorts calls into bundles keyed by country prefix, with a call-area digit where the rules split
 * that country, and reads the table of managers. The bundle_of that takes a call finds its country
 * and area, then hands both to the other bundle_of, which builds the key. Bundles are then
 * compared by group and key alone. The manager table stands apart from the bundles: parse fills it
 * with upper-case calls, and manager_of looks them up as given.
 */
#include "qslsort/bureau.h"

#include <algorithm>

#include "logfile/ascii.h"

namespace qslsort {

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A word of a --via line that can be a call: letters, digits and '/',
// with a letter and a digit among them.
bool is_call(std::string_view word) {
    // all_of holds for an empty word, so the two any_of tests are what refuse it; "DL/W1AW"
    // passes, "QSL" lacks a digit.
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return is_letter(c) || is_digit(c) || c == '/'; }) &&
           std::any_of(word.begin(), word.end(), is_letter) &&
           std::any_of(word.begin(), word.end(), is_digit);
}

// The rank of a bundle's group: home country, the others, unknown.
int group_of(const BureauRules& rules, const Bundle& bundle) {
    // Tested before the home country: with no home set, both pointers are null and an unknown call
    // would rank first.
    if (!bundle.country) return 2;
    return bundle.country == rules.home ? 0 : 1;
}

}  // namespace

char call_area(std::string_view call) {
    bool letter = false;
    for (const char c : call) {
        if (letter && is_digit(c)) return c;
        if (is_letter(c)) letter = true;
    }
    return '\0';
}

Bundle bundle_of(const BureauRules& rules, std::string_view call) {
    const logfile::Country* country = rules.countries->country_of(call);
    const std::string up = logfile::upper_case(call);
    return bundle_of(rules, country, bundle_area(rules, country, logfile::home_call(up)));
}

char bundle_area(const BureauRules& rules, const logfile::Country* country, std::string_view home) {
    // The null test keeps an unknown country from equalling an unset home.
    const bool by_area =
        country && (country == rules.home || std::find(rules.split.begin(), rules.split.end(),
                                                       country) != rules.split.end());
    return by_area ? call_area(home) : '\0';
}

Bundle bundle_of(const BureauRules&, const logfile::Country* country, char area) {
    Bundle bundle;
    bundle.country = country;
    if (!country) {
        bundle.key = kUnknownKey;
        return bundle;
    }
    bundle.key = country->prefix;
    // "K" and '1' give "K1"; a call without an area keeps the bare prefix, which sorts ahead of
    // "K1".
    if (area) bundle.key.push_back(area);
    return bundle;
}

bool goes_before(const BureauRules& rules, const Bundle& a, const Bundle& b) {
    const int group_a = group_of(rules, a);
    const int group_b = group_of(rules, b);
    if (group_a != group_b) return group_a < group_b;
    return a.key < b.key;
}

bool Managers::parse(std::string_view text, std::uint64_t& error_line, std::string& reason) {
    managers_.clear();
    std::uint64_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest of the text is the last line, and removing all of it
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        line = line.substr(0, line.find('#'));

        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            // '\r' counts as a blank, so CRLF files read the same.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        if (words.empty()) continue;
        if (words.size() != 2 || !is_call(words[0]) || !is_call(words[1])) {
            error_line = line_number;
            reason = "not a call and its manager (CALL MANAGER)";
            return false;
        }
        std::string call = logfile::upper_case(words[0]);
        // An existing entry is left as it was, so its line can be reported; repeating the same
        // manager fails too.
        const auto [it, added] = managers_.try_emplace(
            std::move(call), Entry{logfile::upper_case(words[1]), line_number});
        if (!added) {
            error_line = line_number;
            reason = it->first + " has its manager on line " + std::to_string(it->second.line);
            return false;
        }
    }
    return true;
}

const std::string* Managers::manager_of(std::string_view call) const {
    if (managers_.empty()) return nullptr;
    const auto it = managers_.find(call);
    // Points into the table, so it holds only until the next parse clears it.
    return it == managers_.end() ? nullptr : &it->second.manager;
}

}  // namespace qslsort
