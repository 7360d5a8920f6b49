#include "qslsort/country_index.h"

#include <algorithm>
#include <stdexcept>

#include "logfile/ascii.h"
#include "qslsort/parallel.h"

namespace qslsort {

namespace {

std::uint64_t hash_of(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return h ^ (h >> 29);
}

}  // namespace

CountryIndex::CountryIndex(const logfile::CountryFile& file, unsigned threads)
    : countries_(&file.countries()), parts_(kParts), longest_(file.longest_prefix_size()) {
    // Every text once, with its hash: the whole calls, then each prefix
    // and its starts.
    struct Text {
        std::string_view text;
        std::uint64_t hash;
        std::uint32_t country;
        enum Kind : std::uint8_t { kExact, kStart, kPrefix } kind;
    };
    std::vector<Text> texts;
    std::size_t all = file.exact_calls().size();
    for (const auto& [prefix, country] : file.prefixes())
        all += prefix.size();
    texts.reserve(all);
    exact_hashes_.assign(kExactMask + 1, 0);
    for (const auto& [call, country] : file.exact_calls()) {
        const std::uint64_t h = hash_of(call);
        exact_hashes_[(h >> 6) & kExactMask] |= std::uint64_t(1) << (h & 63);
        texts.push_back({call, h, static_cast<std::uint32_t>(country), Text::kExact});
    }
    for (const auto& [prefix, country] : file.prefixes()) {
        for (std::size_t n = 1; n <= prefix.size(); ++n) {
            const std::string_view start = std::string_view(prefix).substr(0, n);
            texts.push_back({start, hash_of(start), static_cast<std::uint32_t>(country),
                             n == prefix.size() ? Text::kPrefix : Text::kStart});
        }
    }
    // Each part takes the texts whose hash falls in it, in the same order
    // whatever the number of threads.
    parallel_for(threads, kParts, [&](std::size_t p) {
        Part& part = parts_[p];
        std::size_t count = 0;
        for (const Text& t : texts)
            count += part_of(t.hash) == p;
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        part.slots.resize(size);
        part.mask = size - 1;
        for (const Text& t : texts) {
            if (part_of(t.hash) != p) continue;
            Slot& slot = add(part, t.text, t.hash);
            if (t.kind == Text::kExact) {
                slot.exact = t.country;
            } else {
                slot.starts_prefix = true;
                if (t.kind == Text::kPrefix) slot.prefix = t.country;
            }
        }
    });
}

const CountryIndex::Slot* CountryIndex::find(std::string_view text, std::uint64_t hash) const {
    const Part& part = parts_[part_of(hash)];
    for (std::size_t i = hash & part.mask;; i = (i + 1) & part.mask) {
        const Slot& slot = part.slots[i];
        if (!slot.used) return nullptr;
        if (slot.size == text.size() && part.texts.compare(slot.at, slot.size, text) == 0)
            return &slot;
    }
}

CountryIndex::Slot& CountryIndex::add(Part& part, std::string_view text, std::uint64_t hash) {
    for (std::size_t i = hash & part.mask;; i = (i + 1) & part.mask) {
        Slot& slot = part.slots[i];
        if (!slot.used) {
            if (part.texts.size() + text.size() > UINT32_MAX)
                throw std::length_error("country index too large");
            slot.used = true;
            slot.at = static_cast<std::uint32_t>(part.texts.size());
            slot.size = static_cast<std::uint32_t>(text.size());
            part.texts.append(text);
            return slot;
        }
        if (slot.size == text.size() && part.texts.compare(slot.at, slot.size, text) == 0)
            return slot;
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
