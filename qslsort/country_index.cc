#include "qslsort/country_index.h"

#include <algorithm>
#include <stdexcept>

namespace qslsort {

namespace {

std::size_t hash_of(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

CountryIndex::CountryIndex(const logfile::CountryFile& file)
    : countries_(&file.countries()), longest_(file.longest_prefix_size()) {
    std::size_t texts = file.exact_calls().size();
    for (const auto& [prefix, country] : file.prefixes())
        texts += prefix.size();
    std::size_t size = 16;
    while (size < 2 * texts)
        size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (const auto& [call, country] : file.exact_calls())
        add(call).exact = static_cast<std::uint32_t>(country);
    for (const auto& [prefix, country] : file.prefixes()) {
        add(prefix).prefix = static_cast<std::uint32_t>(country);
        for (std::size_t n = 1; n <= prefix.size(); ++n)
            add(std::string_view(prefix).substr(0, n)).starts_prefix = true;
    }
}

const CountryIndex::Slot* CountryIndex::find(std::string_view text) const {
    for (std::size_t i = hash_of(text) & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (!slot.used) return nullptr;
        if (slot.size == text.size() && texts_.compare(slot.at, slot.size, text) == 0) return &slot;
    }
}

CountryIndex::Slot& CountryIndex::add(std::string_view text) {
    for (std::size_t i = hash_of(text) & mask_;; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (!slot.used) {
            if (texts_.size() + text.size() > UINT32_MAX)
                throw std::length_error("country index too large");
            slot.used = true;
            slot.at = static_cast<std::uint32_t>(texts_.size());
            slot.size = static_cast<std::uint32_t>(text.size());
            texts_.append(text);
            return slot;
        }
        if (slot.size == text.size() && texts_.compare(slot.at, slot.size, text) == 0) return slot;
    }
}

const logfile::Country* CountryIndex::longest_prefix(std::string_view home) {
    if (known_ && home.starts_with(decided_) && (!whole_ || home.size() == decided_.size()))
        return answer_;
    const std::size_t limit = std::min(home.size(), longest_);
    const logfile::Country* answer = nullptr;
    std::size_t n = 0;
    while (n < limit) {
        const Slot* slot = find(home.substr(0, n + 1));
        if (!slot || !slot->starts_prefix) break;
        ++n;
        if (slot->prefix != kNoCountry) answer = &(*countries_)[slot->prefix];
    }
    // The search read the first n letters and stopped at the next: a miss,
    // the longest prefix's length, or the end of a shorter call.
    const bool ran_out = n == home.size() && n < longest_;
    decided_.assign(home.substr(0, std::min(home.size(), n + 1)));
    whole_ = ran_out;
    known_ = true;
    answer_ = answer;
    return answer;
}

const logfile::Country* CountryIndex::country_of(std::string_view call) {
    std::string up(call);
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (const Slot* slot = find(up); slot && slot->exact != kNoCountry)
        return &(*countries_)[slot->exact];
    const std::string_view home = logfile::home_call(up);
    if (home.size() != up.size()) {
        if (const Slot* slot = find(home); slot && slot->exact != kNoCountry)
            return &(*countries_)[slot->exact];
    }
    return longest_prefix(home);
}

}  // namespace qslsort
