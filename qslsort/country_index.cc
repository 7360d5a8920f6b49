#include "qslsort/country_index.h"

#include <algorithm>
#include <stdexcept>

#include "logfile/ascii.h"
#include "qslsort/parallel.h"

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

CountryIndex::CountryIndex(const logfile::CountryFile& file, unsigned threads)
    : countries_(&file.countries()), parts_(kParts), longest_(file.longest_prefix_size()) {
    Crew crew(threads);
    build(file, crew);
}

void CountryIndex::build(const logfile::CountryFile& file, Crew& crew) {
    // Every text once, with its hash: the whole calls, then each prefix
    // and those of its starts that the prefix before it has not
    // given already.
    struct Text {
        std::string_view text;
        std::uint64_t hash;
        std::uint32_t country;
        enum Kind : std::uint8_t { kExact, kStart, kPrefix } kind;
    };
    std::vector<Text> texts;
    std::size_t all = file.exact_calls().size();
    for (const logfile::CountryFile::Entry& prefix : file.prefixes())
        all += prefix.text.size();
    texts.reserve(all);
    exact_hashes_.assign(kExactMask + 1, 0);
    for (const logfile::CountryFile::Entry& call : file.exact_calls()) {
        const std::uint64_t h = hash_of(call.text);
        exact_hashes_[(h >> 6) & kExactMask] |= std::uint64_t(1) << (h & 63);
        texts.push_back({call.text, h, static_cast<std::uint32_t>(call.country), Text::kExact});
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
            texts.push_back({prefix.substr(0, n), finished(h),
                             static_cast<std::uint32_t>(entry.country),
                             n == prefix.size() ? Text::kPrefix : Text::kStart});
        }
        before = prefix;
    }
    // The texts by part, each part's in the order above.
    std::size_t starts[kParts + 1] = {};
    for (const Text& t : texts)
        ++starts[part_of(t.hash) + 1];
    for (std::size_t p = 0; p < kParts; ++p)
        starts[p + 1] += starts[p];
    std::vector<Text> by_part(texts.size());
    {
        std::size_t next[kParts];
        std::copy(starts, starts + kParts, next);
        for (const Text& t : texts)
            by_part[next[part_of(t.hash)]++] = t;
    }
    crew.for_each(kParts, [&](std::size_t p) {
        Part& part = parts_[p];
        const std::size_t count = starts[p + 1] - starts[p];
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        part.slots.resize(size);
        part.mask = size - 1;
        std::size_t bytes = 0;
        for (std::size_t i = starts[p]; i < starts[p + 1]; ++i)
            bytes += by_part[i].text.size();
        part.texts.reserve(bytes);
        for (std::size_t i = starts[p]; i < starts[p + 1]; ++i) {
            const Text& t = by_part[i];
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
