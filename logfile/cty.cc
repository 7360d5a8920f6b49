/*
 * Turns the text of a country file into two hash tables, one of whole calls and one of prefixes,
 * and finds the country of a call in them. parse copies the text, steps between entity heads and
 * their prefix lists, and puts the kept prefixes in upper case inside that copy, which the table
 * entries then view. An entry names its country by its index in countries_. Lookups put the call
 * in upper case too, then try the whole call, its home part and shorter and shorter beginnings of
 * that part. Before any parse they find nothing, and a new parse invalidates pointers and views
 * handed out earlier.
 */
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

std::string_view view(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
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
// "PREFIX" of letters, digits and '/'. Its length, or 0 with the reason.
std::size_t prefix_size(std::string_view item, std::string& reason) {
    std::size_t i = 0;
    if (!item.empty() && item[0] == '=') ++i;
    const std::size_t start = i;
    while (i < item.size() && (is_letter(item[i]) || is_digit(item[i]) || item[i] == '/'))
        ++i;
    if (i == start) {
        reason = "'" + std::string(item) + "' is not a prefix";
        return 0;
    }
    // The size is fixed before the overrides are checked and counts a leading '='.
    // "=DL1ABC(14)[28]" gives 7; the loop then only makes sure that every override is closed and
    // that nothing else follows.
    const std::size_t size = i;
    while (i < item.size()) {
        const char end = closing(item[i]);
        // The search starts after the opening mark because '~' closes itself: from i it would find
        // the same character again.
        const std::size_t close = end ? item.find(end, i + 1) : std::string_view::npos;
        if (!end || close == std::string_view::npos) {
            reason = "'" + std::string(item) + "' is not a prefix and its overrides";
            return 0;
        }
        i = close + 1;
    }
    return size;
}

}  // namespace

bool CountryFile::parse(std::string_view file, std::uint64_t& error_line, std::string& reason) {
    countries_.clear();
    // The views in the tables point into this buffer, so it must not be resized once the first
    // entry is added.
    text_.assign(file.begin(), file.end());
    // About one whole call for every 16 bytes of the real file, and one
    // prefix for every 40 (only a first guess: the tables grow).
    exact_.clear(file.size() / 16);
    prefixes_.clear(file.size() / 40);
    longest_ = 0;

    std::uint64_t line_number = 0;
    std::uint64_t head_line = 0;  // of the entity whose prefixes are read, 0 between entities
    bool kept = false;            // that entity is on the DXCC list
    const auto fail = [&](std::uint64_t line, std::string why) {
        error_line = line;
        reason = std::move(why);
        return false;
    };
    // An item of the list, ended by ',', ';' or the end of its line: its
    // prefix is the entity's, put in upper case where it stands.
    const auto add_item = [&](char* begin, char* end) {
        // Blanks around an item, such as the indent of its line, fall away here. An empty item is
        // no error, so a line may end in ',' and the list go on in the next one.
        const std::string_view item = trimmed(view(begin, end));
        if (item.empty()) return true;
        const std::size_t size = prefix_size(item, reason);
        if (size == 0) return fail(line_number, reason);
        // The items of an entity that is left out are still checked for their form, but none
        // reaches the tables.
        if (!kept) return true;
        // The view is read-only, so its offset from begin gives the writable place of the same
        // character.
        char* const prefix = begin + (item.data() - begin);
        for (std::size_t i = 0; i < size; ++i)
            prefix[i] = upper_case(prefix[i]);
        // The head line pushed its country last, so the list being read belongs to the last one.
        // An index stays right when countries_ grows; a pointer would not.
        const std::size_t country = countries_.size() - 1;
        if (prefix[0] == '=') {
            // The '=' only chooses the table and is cut from the key, so a call is looked up as it
            // is written.
            const std::string_view call(prefix + 1, size - 1);
            exact_.add({call, country});
        } else {
            const std::string_view text(prefix, size);
            prefixes_.add({text, country});
            longest_ = std::max(longest_, size);
        }
        return true;
    };

    char* next = text_.data();
    char* const text_end = next + text_.size();
    while (next != text_end) {
        char* const line_begin = next;
        char* line_end = std::find(line_begin, text_end, '\n');
        next = line_end == text_end ? text_end : line_end + 1;
        ++line_number;
        if (line_end != line_begin && line_end[-1] == '\r') --line_end;
        const std::string_view line = view(line_begin, line_end);

        if (head_line == 0) {
            if (trimmed(line).empty()) continue;
            // Each of the eight fields must end in its own ':', the primary prefix too, so only
            // blanks may remain after the loop.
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
            // An empty primary counts as kept, so that remove_prefix is not run on an empty view;
            // the next check then refuses it, as it does a lone '*'.
            kept = primary.empty() || primary[0] != '*';
            if (!kept) primary.remove_prefix(1);
            if (primary.empty()) return fail(line_number, "an entity without a primary prefix");
            if (kept) countries_.push_back({std::string(fields[0]), std::string(primary)});
            head_line = line_number;
            continue;
        }

        // A ':' here means that the head of another entity came before the ';' of this one. The
        // message names the line where the open entity began.
        if (line.find(':') != std::string_view::npos)
            return fail(line_number, "the prefixes of the entity of line " +
                                         std::to_string(head_line) + " end without ';'");
        // The items between ',' and ';'; a prefix does not go on over the
        // end of a line.
        char* item = line_begin;
        for (;;) {
            char* const mark =
                std::find_if(item, line_end, [](char c) { return c == ',' || c == ';'; });
            if (!add_item(item, mark)) return false;
            // The line ended without ';': head_line stays set, and the next line is read as more
            // of the same list.
            if (mark == line_end) break;
            if (*mark == ';') {
                if (!trimmed(view(mark + 1, line_end)).empty())
                    return fail(line_number, "text after the ';' that ends an entity");
                head_line = 0;
                break;
            }
            item = mark + 1;
        }
    }
    if (head_line != 0)
        return fail(line_number, "the prefixes of the entity of line " + std::to_string(head_line) +
                                     " end without ';'");
    if (countries_.empty()) return fail(0, "no entity of the DXCC list in the file");
    return true;
}

namespace {

// FNV-1a, for the short texts of the entries.
std::size_t hash_of(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325u;
    // The cast keeps bytes above 127 from being sign-extended, which would change the upper bits
    // of h.
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    // The tables use only the low bits of the hash, so the high half is folded into them.
    return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

void CountryFile::Entries::clear(std::size_t expected) {
    list.clear();
    list.reserve(expected);
    // The slot count stays a power of two, since put and find wrap with size - 1 as a mask. 100
    // expected entries give 256 slots, the first doubling of 64 that reaches 200.
    std::size_t size = 64;
    while (size < 2 * expected)
        size *= 2;
    slots.assign(size, 0);
}

// Needs a free slot, and a text that is not in the table yet: it takes the first free slot without
// comparing texts.
void CountryFile::Entries::put(std::size_t place, std::size_t hash) {
    std::size_t i = hash & (slots.size() - 1);
    while (slots[i] != 0)
        i = (i + 1) & (slots.size() - 1);
    slots[i] = static_cast<std::uint32_t>(place + 1);
}

bool CountryFile::Entries::add(Entry entry) {
    const std::size_t hash = hash_of(entry.text);
    if (find(entry.text, hash)) return false;
    // With 64 slots the 33rd entry doubles the table, as 66 > 64. The free half also ends the
    // probing in find, which stops only at a match or a 0. clear must run before the first add,
    // because doubling zero slots gives none.
    if (2 * (list.size() + 1) > slots.size()) {
        // Twice the slots, the entries put in again.
        slots.assign(2 * slots.size(), 0);
        for (std::size_t place = 0; place < list.size(); ++place)
            put(place, hash_of(list[place].text));
    }
    list.push_back(entry);
    // The hash taken before a growth still holds, as put applies the mask of the present size.
    put(list.size() - 1, hash);
    return true;
}

const CountryFile::Entry* CountryFile::Entries::find(std::string_view text,
                                                     std::size_t hash) const {
    if (slots.empty()) return nullptr;
    for (std::size_t i = hash & (slots.size() - 1); slots[i] != 0;
         i = (i + 1) & (slots.size() - 1)) {
        const Entry& entry = list[slots[i] - 1];
        if (entry.text == text) return &entry;
    }
    return nullptr;
}

const CountryFile::Entry* CountryFile::Entries::find(std::string_view text) const {
    return find(text, hash_of(text));
}

const Country* CountryFile::exact(std::string_view call) const {
    const Entry* entry = exact_.find(call);
    return entry ? &countries_[entry->country] : nullptr;
}

const Country* CountryFile::longest_prefix(std::string_view call) const {
    // No key longer than the longest stored prefix can match. With longest_ at 4, DL1ABC is tried
    // as DL1A, DL1, DL and D, and the first hit is the longest match.
    std::string_view key = call.substr(0, std::min(call.size(), longest_));
    while (!key.empty()) {
        if (const Entry* entry = prefixes_.find(key)) return &countries_[entry->country];
        key.remove_suffix(1);
    }
    return nullptr;
}

const Country* CountryFile::country_of(std::string_view call) const {
    const std::string up = upper_case(call);
    if (const Country* country = exact(up)) return country;
    const std::string_view home = home_call(up);
    // The home call is a part of up, so equal sizes mean the same text, which was just looked up.
    if (home.size() != up.size()) {
        if (const Country* country = exact(home)) return country;
    }
    return longest_prefix(home);
}

const Country* CountryFile::country_of_prefix(std::string_view prefix) const {
    const std::string up = upper_case(prefix);
    for (const Country& country : countries_) {
        // Primary prefixes are stored as the file writes them, "3D2/c" for one, so both sides are
        // compared in upper case.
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
        // Only a longer part replaces the one found, so the first of equals stays. In EA8/DL1ABC,
        // EA8 has a letter and a digit and is taken first, then gives way to DL1ABC.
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
