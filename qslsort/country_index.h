// The country of a call as CountryFile::country_of gives it, found faster
// for a run over many calls: one hash table holds the whole calls, the
// prefixes and every start of a prefix, so that the search for the
// longest prefix goes up from one letter and stops at the first text that
// begins no prefix; and the last search's answer is kept for the next call
// that begins with the letters that decided it, as the calls of a label
// file mostly come in order. The table holds views of the file's own
// texts (the file must outlive it) and is only read once it is built:
// threads share it, each with its own last answer. CountryFile stays the
// rule; this is its shortcut, tested against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/cty.h"

namespace qslsort {

class CountryIndex {
  public:
    explicit CountryIndex(const logfile::CountryFile& file);

    // The last prefix search of one thread: its answer holds for every
    // home call that begins with decided (and, when whole is set, is no
    // longer).
    struct LastAnswer {
        std::string decided;
        bool whole = false;
        bool known = false;
        const logfile::Country* answer = nullptr;
    };

    // What file.country_of(call) gives.
    const logfile::Country* country_of(std::string_view call);
    // The same for a call in upper case and its home call
    // (logfile::home_call), where the caller has them already, with the
    // last answer of the caller's thread.
    const logfile::Country* country_of(std::string_view up, std::string_view home,
                                       LastAnswer& last) const;

  private:
    static constexpr std::uint32_t kNoCountry = UINT32_MAX;

    // A text of the file: a slot with no text is free.
    struct Slot {
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::uint32_t exact = kNoCountry;   // the country of the whole call
        std::uint32_t prefix = kNoCountry;  // the country of the prefix
        bool starts_prefix = false;         // it is a prefix or the start of one
    };

    const Slot* find(std::string_view text, std::uint64_t hash) const;
    const Slot* find_exact(std::string_view call) const;
    Slot& add(std::string_view text, std::uint64_t hash);
    const logfile::Country* longest_prefix(std::string_view home, LastAnswer& last) const;

    const std::vector<logfile::Country>* countries_ = nullptr;
    std::vector<Slot> slots_;  // a power of two of them, at most two thirds used
    std::size_t mask_ = 0;
    // A bit for the hash of each exact call, so that most calls, which are
    // none, are told so without a look into the slots (2^18 bits, 32 KiB).
    static constexpr std::size_t kExactMask = (std::size_t(1) << 12) - 1;
    std::vector<std::uint64_t> exact_hashes_;
    std::size_t longest_ = 0;
    LastAnswer last_;  // of country_of(call)
};

}  // namespace qslsort
