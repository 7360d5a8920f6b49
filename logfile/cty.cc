#include "logfile/cty.h"
#include "logfile/ascii.h"

#include <algorithm>
#include <cstdint>

namespace logfile {

namespace {

constexpr std::size_t kHeadFields = 8;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool looks_like_call(std::string_view part) {
    return std::any_of(part.begin(), part.end(), is_letter) &&
           std::any_of(part.begin(), part.end(), is_digit);
}

// The closing mark of an override that follows a prefix.
char closing(char c) {
    switch (c) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '<':
            return '>';
        case '{':
            return '}';
        case '~':
            return '~';
        default:
            return '\0';
    }
}

// One prefix of an entity's list, its overrides left out: "=CALL" or
// "PREFIX" of letters, digits and '/'. False with the reason otherwise.
bool prefix_text(std::string_view item, std::string& prefix, std::string& reason) {
    prefix.clear();
    std::size_t i = 0;
    if (!item.empty() && item[0] == '=') {
        prefix.push_back('=');
        ++i;
    }
    for (; i < item.size() && (is_letter(item[i]) || is_digit(item[i]) || item[i] == '/'); ++i)
        prefix.push_back(upper_case(item[i]));
    if (prefix.empty() || prefix == "=") {
        reason = "'" + std::string(item) + "' is not a prefix";
        return false;
    }
    while (i < item.size()) {
        const char end = closing(item[i]);
        const std::size_t close = end ? item.find(end, i + 1) : std::string_view::npos;
        if (!end || close == std::string_view::npos) {
            reason = "'" + std::string(item) + "' is not a prefix and its overrides";
            return false;
        }
        i = close + 1;
    }
    return true;
}

}  // namespace

bool CountryFile::parse(std::string_view text, std::uint64_t& error_line, std::string& reason) {
    countries_.clear();
    exact_.clear();
    prefixes_.clear();
    longest_ = 0;

    std::uint64_t line_number = 0;
    std::uint64_t head_line = 0;  // of the entity whose prefixes are read, 0 between entities
    bool kept = false;            // that entity is on the DXCC list
    std::string item;             // a prefix read in part, up to its ','
    std::uint64_t item_line = 0;
    std::string prefix;
    const auto fail = [&](std::uint64_t line, std::string why) {
        error_line = line;
        reason = std::move(why);
        return false;
    };
    // An item of the list, ended by ',' or ';': its prefix is the entity's
    // (the first entity to give a prefix keeps it).
    const auto add_item = [&]() {
        const std::string_view it = trimmed(item);
        if (it.empty()) return true;
        if (!prefix_text(it, prefix, reason)) return fail(item_line, reason);
        if (kept) {
            const std::size_t country = countries_.size() - 1;
            if (prefix[0] == '=') {
                exact_.emplace(prefix.substr(1), country);
            } else {
                prefixes_.emplace(prefix, country);
                longest_ = std::max(longest_, prefix.size());
            }
        }
        item.clear();
        return true;
    };

    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (head_line == 0) {
            if (trimmed(line).empty()) continue;
            std::string_view fields[kHeadFields];
            std::string_view rest = line;
            for (std::string_view& field : fields) {
                const std::size_t colon = rest.find(':');
                if (colon == std::string_view::npos)
                    return fail(line_number,
                                "not the first line of an entity "
                                "(NAME: CQ: ITU: CONT: LAT: LON: TZ: PREFIX:)");
                field = trimmed(rest.substr(0, colon));
                rest.remove_prefix(colon + 1);
            }
            if (!trimmed(rest).empty())
                return fail(line_number, "text after the primary prefix of an entity");
            std::string_view primary = fields[kHeadFields - 1];
            if (fields[0].empty()) return fail(line_number, "an entity without a name");
            kept = primary.empty() || primary[0] != '*';
            if (!kept) primary.remove_prefix(1);
            if (primary.empty()) return fail(line_number, "an entity without a primary prefix");
            if (kept) countries_.push_back({std::string(fields[0]), std::string(primary)});
            head_line = line_number;
            continue;
        }

        if (line.find(':') != std::string_view::npos)
            return fail(line_number, "the prefixes of the entity of line " +
                                         std::to_string(head_line) + " end without ';'");
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == ',' || c == ';') {
                if (!add_item()) return false;
                if (c == ';') {
                    if (!trimmed(line.substr(i + 1)).empty())
                        return fail(line_number, "text after the ';' that ends an entity");
                    head_line = 0;
                    break;
                }
            } else {
                if (trimmed(item).empty()) item_line = line_number;
                item.push_back(c);
            }
        }
        // A prefix does not go on over the end of a line.
        if (head_line != 0 && !trimmed(item).empty() && !add_item()) return false;
        item.clear();
    }
    if (head_line != 0)
        return fail(line_number, "the prefixes of the entity of line " + std::to_string(head_line) +
                                     " end without ';'");
    if (countries_.empty()) return fail(0, "no entity of the DXCC list in the file");
    return true;
}

const Country* CountryFile::exact(std::string_view call) const {
    const auto it = exact_.find(call);
    return it == exact_.end() ? nullptr : &countries_[it->second];
}

const Country* CountryFile::longest_prefix(std::string_view call) const {
    std::string_view key = call.substr(0, std::min(call.size(), longest_));
    while (!key.empty()) {
        const auto it = prefixes_.find(key);
        if (it != prefixes_.end()) return &countries_[it->second];
        key.remove_suffix(1);
    }
    return nullptr;
}

const Country* CountryFile::country_of(std::string_view call) const {
    const std::string up = upper_case(call);
    if (const Country* country = exact(up)) return country;
    const std::string_view home = home_call(up);
    if (home.size() != up.size()) {
        if (const Country* country = exact(home)) return country;
    }
    return longest_prefix(home);
}

const Country* CountryFile::country_of_prefix(std::string_view prefix) const {
    const std::string up = upper_case(prefix);
    for (const Country& country : countries_) {
        if (upper_case(country.prefix) == up) return &country;
    }
    return longest_prefix(up);
}

std::string_view home_call(std::string_view call) {
    std::string_view home;
    bool found = false;
    std::string_view rest = call;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (looks_like_call(part) && (!found || part.size() > home.size())) {
            home = part;
            found = true;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (found) return home;
    return call.substr(0, call.find('/'));
}

}  // namespace logfile
