#include "qsl/bucket_merge.h"

#include <algorithm>
#include <cstring>

#include "logfile/coding.h"
#include "qsl/call_table.h"
#include "qsl/master_line.h"

namespace qsl {

namespace {

// The chunks of a bucket: the first holds few items, as most buckets stay
// small, and each after it twice as many, up to kLargestChunk.
constexpr std::uint32_t kFirstChunk = 8;
constexpr std::uint32_t kLargestChunk = 512;

// The slots of a bucket's table: a power of two, at most half full.
std::size_t slots_for(std::size_t n) {
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    return slots;
}

// Kept arrays grow to a power of two, so that each grows rarely.
std::size_t grown_size(std::size_t n) {
    std::size_t size = 1024;
    while (size < n)
        size *= 2;
    return size;
}

}  // namespace

template <typename T>
struct BucketMerge::Chunks<T>::Chunk {
    Chunk* next;
    std::uint32_t size;
    std::uint32_t capacity;
    T* items() { return reinterpret_cast<T*>(this + 1); }
};

template <typename T>
T* BucketMerge::Chunks<T>::append(Arena& arena) {
    static_assert(sizeof(Chunk) % alignof(T) == 0);
    if (!last || last->size == last->capacity) {
        const std::uint32_t capacity =
            last ? std::min(2 * last->capacity, kLargestChunk) : kFirstChunk;
        auto* chunk = static_cast<Chunk*>(arena.allocate(sizeof(Chunk) + capacity * sizeof(T)));
        if (!chunk) return nullptr;
        chunk->capacity = capacity;
        (last ? last->next : first) = chunk;
        last = chunk;
    }
    ++count;
    return last->items() + last->size++;
}

template <typename T>
template <typename F>
void BucketMerge::Chunks<T>::for_each(F f) const {
    for (Chunk* c = first; c; c = c->next) {
        for (std::uint32_t i = 0; i < c->size; ++i)
            f(c->items()[i]);
    }
}

BucketMerge::BucketMerge(RunContext& context, Arena& arena, CallList& list)
    : context_(context), arena_(arena), list_(list), buckets_(kBuckets) {
    contact_arena_.emplace();
}

bool BucketMerge::make_room_for_bucket(std::size_t n) {
    if (n <= largest_bucket_) return true;
    const std::size_t largest = grown_size(n);
    if (!slots_.grow(slots_for(largest)) || !sort_keys_.grow(2 * largest)) return false;
    largest_bucket_ = largest;
    return true;
}

bool BucketMerge::make_room_for_contact() {
    const std::size_t n = contacts_ + 1;
    if (n > new_entries_.size() &&
        (!new_entries_.grow(grown_size(n)) || !notes_.grow(grown_size(n))))
        return false;
    return list_.reserve(master_entries_ + n);
}

bool BucketMerge::add_master_line(std::string_view line) {
    CallEntry parsed{};
    parse_master_line(line, parsed);
    Bucket& bucket = buckets_[bucket_of(parsed.call)];
    if (!list_.reserve(master_entries_ + contacts_ + 1) ||
        !make_room_for_bucket(bucket.entries.count + bucket.contacts.count + 1))
        return false;
    CallEntry* entry = bucket.entries.append(arena_);
    if (!entry) return false;
    *entry = parsed;
    ++master_entries_;
    return true;
}

bool BucketMerge::add(const logfile::QsoRecord& record) {
    ++records_;
    if (logfile::band_index(record.band_code) < 0) return true;
    char call[kCallMax + 1];
    load_call(call, record.call.data(), false);
    Bucket& bucket = buckets_[bucket_of(call)];
    if (!make_room_for_contact() ||
        !make_room_for_bucket(bucket.entries.count + bucket.contacts.count + 1))
        return false;
    Contact* contact = bucket.contacts.append(*contact_arena_);
    if (!contact) return false;
    std::memcpy(contact->call, call, sizeof call);
    contact->band_code = record.band_code;
    contact->qso_time = record.qso_time;
    ++contacts_;
    return true;
}

void BucketMerge::finish() {
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const Bucket& bucket = buckets_[b];
        if (bucket.entries.count == 0 && bucket.contacts.count == 0) continue;
        const std::size_t begin = list_.size();
        bucket.entries.for_each([this](CallEntry& e) { list_.push(&e); });
        if (bucket.contacts.count > 0) merge_contacts(bucket, begin);
        sort_bucket(list_.begin() + begin, list_.size() - begin, sort_keys_.data(),
                    sort_keys_.data() + largest_bucket_);
    }
    contact_arena_.reset();
    buckets_.reset();
    slots_.reset();
    sort_keys_.reset();
}

// The rules of Merge::add, with a table of the bucket's calls in place of
// the table of all of them.
void BucketMerge::merge_contacts(const Bucket& bucket, std::size_t begin) {
    CallEntry** items = list_.begin() + begin;
    const std::size_t slot_count = slots_for(list_.size() - begin + bucket.contacts.count);
    const std::size_t mask = slot_count - 1;
    std::uint32_t* slots = slots_.data();
    std::memset(slots, 0, slot_count * sizeof *slots);
    // The slot that holds the call (its place in the bucket, plus one), or
    // the free slot where it goes.
    auto slot_of = [&](const char (&call)[kCallMax + 1]) -> std::uint32_t& {
        std::size_t i = full_call_hash(call) & mask;
        while (slots[i] != 0 && std::memcmp(items[slots[i] - 1]->call, call, sizeof call) != 0)
            i = (i + 1) & mask;
        return slots[i];
    };
    // A repeated master line stays unlinked: the first one of its call
    // takes the contacts.
    const std::size_t listed = list_.size() - begin;
    for (std::size_t i = 0; i < listed; ++i) {
        std::uint32_t& slot = slot_of(items[i]->call);
        if (slot == 0) slot = static_cast<std::uint32_t>(i + 1);
    }
    bucket.contacts.for_each([&](const Contact& c) {
        const auto band = static_cast<std::size_t>(logfile::band_index(c.band_code));
        std::uint32_t& slot = slot_of(c.call);
        if (slot == 0) {
            CallEntry& entry = new_entries_[new_calls_++];
            std::memcpy(entry.call, c.call, sizeof entry.call);
            std::memset(entry.bands, '0', kBandFlags);
            entry.bands[band] = '1';
            add_note(context_, notes_[notes_used_++], entry, c.band_code, c.qso_time);
            slot = static_cast<std::uint32_t>(list_.size() - begin + 1);
            list_.push(&entry);
            return;
        }
        CallEntry& entry = *items[slot - 1];
        if (entry.bands[band] != '0') return;
        entry.bands[band] = '1';
        add_note(context_, notes_[notes_used_++], entry, c.band_code, c.qso_time);
        ++new_bands_;
    });
}

}  // namespace qsl
