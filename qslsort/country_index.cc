#include "qslsort/country_index.h"

#include <algorithm>
#include <stdexcept>

#include "logfile/ascii.h"

namespace qslsort {

namespace {

// FNV-1a, then its high bits folded in; hash_of(text) is
// finished(hashed(kFnvStart, text)), so that the starts of a text are
// hashed in one pass over it.
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325u;

std::uint64_t hashed(std::uint64_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
}

std::uint64_t finished(std::uint64_t h) {
    return h ^ (h >> 29);
}

std::uint64_t hash_of(std::string_view text) {
    std::uint64_t h = kFnvStart;
    for (const char c : text)
        h = hashed(h, c);
    return finished(h);
}

}  // namespace

CountryIndex::CountryIndex(const logfile::CountryFile& file)
    : countries_(&file.countries()), longest_(file.longest_prefix_size()) {
    // Every text once: the whole calls, then each prefix and those of its
    // starts that the prefix before it has not given already. The table
    // is made for all of them, as if no start were shared.
    std::size_t most = file.exact_calls().size();
    for (const logfile::CountryFile::Entry& prefix : file.prefixes())
        most += prefix.text.size();
    std::size_t size = 16;
    while (2 * size < 3 * most)
        size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    exact_hashes_.assign(kExactMask + 1, 0);
    for (const logfile::CountryFile::Entry& call : file.exact_calls()) {
        const std::uint64_t h = hash_of(call.text);
        exact_hashes_[(h >> 6) & kExactMask] |= std::uint64_t(1) << (h & 63);
        add(call.text, h).exact = static_cast<std::uint32_t>(call.country);
    }
    std::string_view before;
    for (const logfile::CountryFile::Entry& entry : file.prefixes()) {
        const std::string_view prefix = entry.text;
        std::size_t shared = 0;
        while (shared < prefix.size() && shared < before.size() && prefix[shared] == before[shared])
            ++shared;
        std::uint64_t h = kFnvStart;
        for (std::size_t n = 1; n <= prefix.size(); ++n) {
            h = hashed(h, prefix[n - 1]);
            if (n <= shared && n < prefix.size()) continue;
            Slot& slot = add(prefix.substr(0, n), finished(h));
            slot.starts_prefix = true;
            if (n == prefix.size()) slot.prefix = static_cast<std::uint32_t>(entry.country);
        }
        before = prefix;
    }
}

const CountryIndex::Slot* CountryIndex::find(std::string_view text, std::uint64_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (!slot.text) return nullptr;
        if (std::string_view(slot.text, slot.size) == text) return &slot;
    }
}

CountryIndex::Slot& CountryIndex::add(std::string_view text, std::uint64_t hash) {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (!slot.text) {
            if (text.size() > UINT32_MAX) throw std::length_error("country index too large");
            slot.text = text.data();
            slot.size = static_cast<std::uint32_t>(text.size());
            return slot;
        }
        if (std::string_view(slot.text, slot.size) == text) return slot;
    }
}

const logfile::Country* CountryIndex::longest_prefix(std::string_view home,
                                                     LastAnswer& last) const {
    if (last.known && home.starts_with(last.decided) &&
        (!last.whole || home.size() == last.decided.size()))
        return last.answer;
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
    last.decided.assign(home.substr(0, std::min(home.size(), n + 1)));
    last.whole = ran_out;
    last.known = true;
    last.answer = answer;
    return answer;
}

const CountryIndex::Slot* CountryIndex::find_exact(std::string_view call) const {
    const std::uint64_t h = hash_of(call);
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
    return country_of(up, logfile::home_call(up), last_);
}

const logfile::Country* CountryIndex::country_of(std::string_view up, std::string_view home,
                                                 LastAnswer& last) const {
    if (const Slot* slot = find_exact(up)) return &(*countries_)[slot->exact];
    if (home.size() != up.size()) {
        if (const Slot* slot = find_exact(home)) return &(*countries_)[slot->exact];
    }
    return longest_prefix(home, last);
}

}  // namespace qslsort
