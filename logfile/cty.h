// The country file of the contest and DX world, cty.dat: a record per
// entity, "NAME: CQ: ITU: CONT: LAT: LON: TZ: PREFIX:", then its prefixes
// on indented lines, separated by commas and ended by ';'. A prefix that
// begins with '=' is a whole call; the zones, places, continent and time
// that may follow a prefix in (), [], <>, {} and ~~ do not change its
// country and are passed over. A primary prefix marked '*' is an entity
// of another list than DXCC's: it is left out, so that its calls fall to
// the country they belong to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace logfile {

struct Country {
    std::string name;    // "Fed. Rep. of Germany"
    std::string prefix;  // the primary prefix, "DL", "3D2/c"
};

class CountryFile {
  public:
    CountryFile() = default;
    // Its entries point into its own text: it moves, it is not copied.
    CountryFile(const CountryFile&) = delete;
    CountryFile& operator=(const CountryFile&) = delete;
    CountryFile(CountryFile&&) = default;
    CountryFile& operator=(CountryFile&&) = default;

    // Reads the text of a country file (CRs dropped). False, with the
    // line (from 1, 0 for the file as a whole) and the reason, for a text
    // that is not one.
    bool parse(std::string_view text, std::uint64_t& error_line, std::string& reason);

    const std::vector<Country>& countries() const { return countries_; }

    // The country of a call as written (any case): its exact entry, else
    // that of its home call (home_call), else the longest prefix that
    // begins the home call. Null when none matches.
    const Country* country_of(std::string_view call) const;

    // The country of a text taken as a prefix (for a country named on the
    // command line): the country whose primary prefix it is, else its
    // longest prefix. Null when none.
    const Country* country_of_prefix(std::string_view prefix) const;

    std::size_t entries() const { return exact_.list.size() + prefixes_.list.size(); }

    // A hash of texts that looks up by string_view (for maps beside this).
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    // A whole call or a prefix, in upper case, and the place of its
    // country in countries(). exact_calls() and prefixes() are each in the
    // order of the file, one entry per text (the first entity to give a
    // text keeps it); for an index built beside this one.
    struct Entry {
        std::string_view text;  // into the file's text, which this keeps
        std::size_t country = 0;
    };
    const std::vector<Entry>& exact_calls() const { return exact_.list; }
    const std::vector<Entry>& prefixes() const { return prefixes_.list; }
    std::size_t longest_prefix_size() const { return longest_; }

  private:
    const Country* exact(std::string_view call) const;
    const Country* longest_prefix(std::string_view call) const;

    std::vector<Country> countries_;
    std::vector<char> text_;  // the file's text, its prefixes put in upper case
    // Entries and a table of them by text: open addressing, linear
    // probing, a slot holding the place of an entry plus one (0 is free),
    // at most half the slots used.
    struct Entries {
        std::vector<Entry> list;
        std::vector<std::uint32_t> slots;

        // Empty, with room for expected entries.
        void clear(std::size_t expected);
        // Adds an entry unless its text is there already (false then).
        bool add(Entry entry);
        const Entry* find(std::string_view text) const;

      private:
        const Entry* find(std::string_view text, std::size_t hash) const;
        void put(std::size_t place, std::size_t hash);
    };
    Entries exact_;
    Entries prefixes_;
    std::size_t longest_ = 0;  // the length of the longest prefix
};

// The part of a portable call that names the station's home: of the parts
// between '/', the one that looks like a call (a letter and a digit), the
// longest, the first of equals; the modifiers (P, M, MM, AM, QRP) and the
// call areas (digits) hold no letter and digit both and are passed over.
// DL1ABC/P, EA8/DL1ABC and W1AW/4 give DL1ABC, DL1ABC and W1AW. A call
// without '/' is its own home call; one whose parts none looks like a call
// gives its first part.
std::string_view home_call(std::string_view call);

}  // namespace logfile
