#include "qsl/call_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "logfile/text_format.h"

namespace qsl {

void set_call(CallEntry& entry, std::string_view text) {
    std::size_t n = std::min(text.size(), kCallMax);
    if (const void* zero = std::memchr(text.data(), 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
    std::memcpy(entry.call, text.data(), n);
    std::memset(entry.call + n, 0, sizeof entry.call - n);
}

unsigned call_hash(std::string_view call) {
    unsigned h = 0;
    for (char c : call)
        h = ((h << 2) + (static_cast<unsigned char>(c) & 3u)) & 0xFFFFu;
    return h % static_cast<unsigned>(CallTable::kChains);
}

std::uint32_t full_call_hash(const char (&call)[kCallMax + 1]) {
    std::uint64_t a, b32 = 0;
    std::memcpy(&a, call, 8);
    std::memcpy(&b32, call + 8, 4);
    std::uint64_t h = a * 0x9E3779B97F4A7C15u ^ (b32 + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h);
}

namespace {

CallEntry** new_heads(std::size_t n) {
    return static_cast<CallEntry**>(std::calloc(n, sizeof(CallEntry*)));
}

}  // namespace

CallTable::CallTable() : heads_(new_heads(kChains)), chain_count_(kChains) {
    if (!heads_) throw std::bad_alloc();
}

CallTable::~CallTable() {
    std::free(heads_);
}

CallEntry* CallTable::find_or_add(CallEntry* entry) {
    const std::uint32_t hash = full_call_hash(entry->call);
    entry->hash = hash;
    CallEntry** head =
        heads_ + (rehashed_ ? hash & (chain_count_ - 1) : call_hash(call_text(*entry)));
    for (CallEntry* e = *head; e; e = e->next) {
        if (e->hash == hash && std::memcmp(e->call, entry->call, sizeof entry->call) == 0) return e;
    }
    entry->next = *head;
    *head = entry;
    ++size_;
    if (size_ > (rehashed_ ? chain_count_ : kGrowAt)) grow();
    return entry;
}

// Relinks every entry into twice as many chains (at the first growth, the
// power of two above the entry count), by full_call_hash. Without memory for
// the new chains the table stays as it is: slower, never wrong.
void CallTable::grow() {
    std::size_t n = rehashed_ ? chain_count_ * 2 : 1;
    while (n < size_)
        n *= 2;
    CallEntry** heads = new_heads(n);
    if (!heads) return;
    for (std::size_t i = 0; i < chain_count_; ++i) {
        CallEntry* e = heads_[i];
        while (e) {
            CallEntry* next = e->next;
            CallEntry** head = heads + (e->hash & (n - 1));
            e->next = *head;
            *head = e;
            e = next;
        }
    }
    std::free(heads_);
    heads_ = heads;
    chain_count_ = n;
    rehashed_ = true;
}

CallList::~CallList() {
    std::free(items_);
}

bool CallList::make_room() {
    if (size_ < capacity_) return true;
    const std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    void* items = std::realloc(items_, capacity * sizeof(CallEntry*));
    if (!items) return false;
    items_ = static_cast<CallEntry**>(items);
    capacity_ = capacity;
    return true;
}

int compare_calls(const CallEntry* a, const CallEntry* b) {
    // Calls are zero-filled after their text and hold no zero byte, so the
    // arrays compare as the texts do.
    return std::memcmp(a->call, b->call, sizeof a->call);
}

namespace {

// The first eight characters of a call as a number that orders as they do,
// and the entry; only entries with equal first characters are looked at.
struct SortKey {
    std::uint64_t prefix;
    CallEntry* entry;
};

std::uint64_t call_prefix(const CallEntry& e) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(e.call[i]);
    return v;
}

bool key_less(const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::memcmp(a.entry->call + 8, b.entry->call + 8, sizeof a.entry->call - 8) < 0;
}

}  // namespace

void sort_calls(CallList& list) {
    const std::size_t n = list.size();
    // The keys go straight into buckets by the first two characters; each
    // bucket is then small enough to sort in the cache.
    constexpr std::size_t kBuckets = 1 << 16;
    auto* keys = static_cast<SortKey*>(std::malloc(n * sizeof(SortKey) + 1));
    auto* starts = static_cast<std::size_t*>(std::calloc(kBuckets + 1, sizeof(std::size_t)));
    if (!keys || !starts) {
        std::free(keys);
        std::free(starts);
        // Short of memory (the run goes on after running out): sort the
        // pointers in place, looking at the calls at every comparison.
        std::sort(list.begin(), list.end(),
                  [](const CallEntry* a, const CallEntry* b) { return compare_calls(a, b) < 0; });
        return;
    }
    auto bucket = [](std::uint64_t prefix) { return static_cast<std::size_t>(prefix >> 48); };
    for (const CallEntry* e : list)
        ++starts[bucket(call_prefix(*e)) + 1];
    for (std::size_t b = 1; b <= kBuckets; ++b)
        starts[b] += starts[b - 1];
    // starts[b] moves on to the end of bucket b while it is filled.
    for (CallEntry* e : list) {
        const std::uint64_t prefix = call_prefix(*e);
        keys[starts[bucket(prefix)]++] = {prefix, e};
    }
    std::size_t begin = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const std::size_t end = starts[b];
        if (end - begin > 1) std::sort(keys + begin, keys + end, key_less);
        begin = end;
    }
    for (std::size_t i = 0; i < n; ++i)
        list.begin()[i] = keys[i].entry;
    std::free(starts);
    std::free(keys);
}

void parse_master_line(std::string_view line, CallEntry& entry) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    const std::size_t blank = line.find(' ');
    set_call(entry, line.substr(0, blank));
    for (std::size_t i = 0; i < kBandFlags; ++i) {
        const std::size_t column = kMasterCallColumns + i;
        const char c = column < line.size() ? line[column] : '\0';
        entry.bands[i] = c != '\0' ? c : '0';
    }
    entry.bands[kBandFlags] = '\0';
}

std::size_t format_master_line(const CallEntry& entry, char* out) {
    logfile::TextCursor line(out);
    line.left_exact(call_text(entry), kMasterCallColumns);
    // Flags read from a master line are always six characters; "%6.6s"
    // would right-align fewer.
    std::size_t flags = 0;
    while (flags < kBandFlags && entry.bands[flags] != '\0')
        ++flags;
    line.right({entry.bands, flags}, kBandFlags);
    line.put('\n');
    return static_cast<std::size_t>(line.pos() - out);
}

}  // namespace qsl
