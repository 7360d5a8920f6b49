#include "qslsort/country_index.h"

#include <algorithm>
#include <stdexcept>

#include "logfile/ascii.h"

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
    exact_hashes_.assign(kExactMask + 1, 0);
    for (const auto& [call, country] : file.exact_calls()) {
        add(call).exact = static_cast<std::uint32_t>(country);
        const std::size_t h = hash_of(call);
        exact_hashes_[(h >> 6) & kExactMask] |= std::uint64_t(1) << (h & 63);
    }
    for (const auto& [prefix, country] : file.prefixes()) {
        add(prefix).prefix = static_cast<std::uint32_t>(country);
        for (std::size_t n = 1; n <= prefix.size(); ++n)
            add(std::string_view(prefix).substr(0, n)).starts_prefix = true;
    }
}

const CountryIndex::Slot* CountryIndex::find(std::string_view text, std::size_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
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
        const std::string_view start = home.substr(0, n + 1);
        const Slot* slot = find(start, hash_of(start));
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

const CountryIndex::Slot* CountryIndex::find_exact(std::string_view call) const {
    const std::size_t h = hash_of(call);
    if (!(exact_hashes_[(h >> 6) & kExactMask] >> (h & 63) & 1)) return nullptr;
    const Slot* slot = find(call, h);
    return slot && slot->exact != kNoCountry ? slot : nullptr;
}

const logfile::Country* CountryIndex::country_of(std::string_view call) {
    // Calls are mostly in upper case already.
    std::string upper;
    std::string_view up = call;
    if (std::any_of(call.begin(), call.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        upper = logfile::upper_case(call);
        up = upper;
    }
    return country_of(up, logfile::home_call(up));
}

const logfile::Country* CountryIndex::country_of(std::string_view up, std::string_view home) {
    if (const Slot* slot = find_exact(up)) return &(*countries_)[slot->exact];
    if (home.size() != up.size()) {
        if (const Slot* slot = find_exact(home)) return &(*countries_)[slot->exact];
    }
    return longest_prefix(home);
}

}  // namespace qslsort
