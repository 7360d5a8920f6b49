// The rules of the outgoing QSL bureau: which bundle a call's cards go
// into, the order of the bundles, and the managers that take the cards of
// other stations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logfile/cty.h"

namespace qslsort {

// The key of the bundle of calls that no country matched.
inline constexpr std::string_view kUnknownKey = "?";

struct BureauRules {
    const logfile::CountryFile* countries = nullptr;
    // The countries whose bureaus sort by call area: a bundle for each
    // digit (K1, K2, ...).
    std::vector<const logfile::Country*> split;
    // The station's own country: its bundles, split by district, come
    // first. Null for none.
    const logfile::Country* home = nullptr;
};

// The countries split by default: the USA, Canada and Australia.
inline constexpr std::string_view kDefaultSplit = "K,VE,VK";

struct Bundle {
    std::string key;                            // "DL", "K1", "?"
    const logfile::Country* country = nullptr;  // null for kUnknownKey
};

// The call area of a call: its first digit after a letter ('1' of W1AW,
// '0' of 4X0AC); '\0' for none.
char call_area(std::string_view call);

// The bundle of the call the cards go to: its country's primary prefix,
// and the call area after it in a split or home country.
Bundle bundle_of(const BureauRules& rules, std::string_view call);

// The two halves of bundle_of, for a call whose country is known (null
// for none): the call area that splits its country's bundles ('\0' where
// they are not split), from the call's home call in upper case
// (logfile::home_call); and the bundle of a country and area.
char bundle_area(const BureauRules& rules, const logfile::Country* country, std::string_view home);
Bundle bundle_of(const BureauRules& rules, const logfile::Country* country, char area);

// The place of a bundle among the others: the home country's first, then
// the others in ASCII order of their keys, unknown calls last.
bool goes_before(const BureauRules& rules, const Bundle& a, const Bundle& b);

// The managers of a --via file: lines "CALL MANAGER", blanks between, '#'
// to the end of a line a comment; calls in any case.
class Managers {
  public:
    // False, with the line (from 1) and the reason, for a line that is not
    // two calls, or a call that has a manager on an earlier line.
    bool parse(std::string_view text, std::uint64_t& error_line, std::string& reason);

    // The manager of a call (upper case), null for none.
    const std::string* manager_of(std::string_view call) const;

    bool empty() const { return managers_.empty(); }

  private:
    struct Entry {
        std::string manager;
        std::uint64_t line = 0;
    };
    std::unordered_map<std::string, Entry, logfile::CountryFile::TextHash, std::equal_to<>>
        managers_;
};

}  // namespace qslsort
