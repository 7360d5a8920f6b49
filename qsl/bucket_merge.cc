#include "qsl/bucket_merge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "logfile/coding.h"
#include "qsl/call_table.h"
#include "qsl/master_line.h"

namespace qsl {

namespace {

// The chunks of a bucket: the first holds few items, as most buckets stay
// small, and each after it twice as many, up to kLargestChunk.
constexpr std::size_t kFirstChunk = 8;
constexpr std::size_t kLargestChunk = 512;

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

// The sixteenths of a call's third byte: 0 below the digits (a zero byte
// or a '/'), then the digits two at a time, and the letters two or three
// at a time, the last from 'V' on.
constexpr std::array<unsigned char, 256> kThirdByteGroup = [] {
    constexpr unsigned char kStarts[] = {'0', '2', '4', '6', '8', 'A', 'C', 'E',
                                         'G', 'I', 'L', 'N', 'P', 'S', 'V'};
    std::array<unsigned char, 256> group{};
    unsigned char g = 0;
    for (unsigned b = 0; b < 256; ++b) {
        while (g < std::size(kStarts) && b >= kStarts[g])
            ++g;
        group[b] = g;
    }
    return group;
}();

// A call and its flags are stored and read back here in the widths that
// load_call and parse_master_line store them in, eight bytes and four (and
// two), so that every load is served straight from its store. (Loads of other widths
// would wait until the stores had landed.)

// The bytes of a call past its first two.
void store_call_rest(char* rest, const char (&call)[kCallMax + 1]) {
    using namespace logfile::bytes;
    const std::uint64_t head = load64(call);
    const std::uint64_t tail = load32(call + 8);
    store64(rest, head >> 16 | tail << 48);
    rest[8] = static_cast<char>(tail >> 16);
    rest[9] = static_cast<char>(tail >> 24);
}
// A call from its first two bytes (the first one above the second) and the
// rest of its bytes.
void load_call_rest(char (&call)[kCallMax + 1], std::size_t first_two, const char* rest) {
    using namespace logfile::bytes;
    const std::uint64_t low = load64(rest);
    const std::uint64_t high = static_cast<unsigned char>(rest[8]) |
                               std::uint64_t{static_cast<unsigned char>(rest[9])} << 8;
    store64(call, (first_two >> 8 | (first_two & 0xFF) << 8) | low << 16);
    store32(call + 8, static_cast<std::uint32_t>(low >> 48 | high << 16));
    call[kCallMax] = '\0';
}
// The six flags, as parse_master_line stores them.
void copy_flags(char* to, const char* from) {
    using namespace logfile::bytes;
    store32(to, load32(from));
    store16(to + 4, load16(from + 4));
}
void copy_call(char (&to)[kCallMax + 1], const char (&from)[kCallMax + 1]) {
    using namespace logfile::bytes;
    store64(to, load64(from));
    store32(to + 8, load32(from + 8));
    to[kCallMax] = '\0';
}
// Whether two calls are the same (their thirteenth bytes are zero).
bool same_call(const char (&a)[kCallMax + 1], const char (&b)[kCallMax + 1]) {
    using namespace logfile::bytes;
    return load64(a) == load64(b) && load32(a + 8) == load32(b + 8);
}

}  // namespace

template <typename T>
struct BucketMerge::Chunks<T>::Chunk {
    Chunk* next;
    std::size_t capacity;
    T* items() { return reinterpret_cast<T*>(this + 1); }
};

template <typename T>
bool BucketMerge::Chunks<T>::add_chunk(Arena& arena) {
    static_assert(sizeof(Chunk) % alignof(T) == 0);
    const std::size_t capacity = last ? std::min(2 * last->capacity, kLargestChunk) : kFirstChunk;
    auto* chunk = static_cast<Chunk*>(arena.allocate(sizeof(Chunk) + capacity * sizeof(T)));
    if (!chunk) return false;
    chunk->capacity = capacity;
    (last ? last->next : first) = chunk;
    last = chunk;
    next = chunk->items();
    end = next + capacity;
    return true;
}

namespace {

// The items were stored long before they are read, far from the cache: the
// reading fetches the lines ahead of it, and the start of the next chunk.
constexpr std::size_t kReadAhead = 256;  // bytes

}  // namespace

template <typename T>
template <typename F>
void BucketMerge::Chunks<T>::for_each_chunk(F f) const {
    for (Chunk* c = first; c; c = c->next) {
        if (c->next) {
            for (std::size_t b = 0; b < kReadAhead; b += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(c->next) + b);
        }
        T* items = c->items();
        f(items, c == last ? static_cast<std::size_t>(next - items) : c->capacity);
    }
}

template <typename T>
template <typename F>
void BucketMerge::Chunks<T>::for_each(F f) const {
    for_each_chunk([&f](T* items, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            __builtin_prefetch(reinterpret_cast<const char*>(items + i) + kReadAhead);
            f(items[i]);
        }
    });
}

namespace {

// Master lines and records for each part of the third byte's values: the
// number of parts doubles with every doubling of the run past this, up to
// sixteen. (A bucket's entries, contacts, slots and sort then stay within a
// megabyte or two on the workloads of bench/run; fewer parts than that
// leave buckets that miss the cache, more spread the lines and records
// being read over more places in memory.)
constexpr std::uint64_t kCallsPerPart = 2'000'000;

unsigned part_bits_for(std::uint64_t expected_calls) {
    unsigned bits = 0;
    while (bits < 4 && (std::uint64_t{1} << bits) * kCallsPerPart < expected_calls)
        ++bits;
    return bits;
}

}  // namespace

std::size_t BucketMerge::bucket_of(const char (&call)[kCallMax + 1]) const {
    const std::size_t first_two =
        std::size_t{static_cast<unsigned char>(call[0])} << 8 | static_cast<unsigned char>(call[1]);
    const std::size_t part = kThirdByteGroup[static_cast<unsigned char>(call[2])];
    return first_two << part_bits_ | part >> (4 - part_bits_);
}

BucketMerge::BucketMerge(RunContext& context, Arena& arena, std::uint64_t expected_calls)
    : context_(context),
      arena_(arena),
      part_bits_(part_bits_for(expected_calls)),
      directory_(bucket_count()) {
    contact_arena_.emplace();
}

BucketMerge::Bucket* BucketMerge::bucket(std::size_t number) {
    std::uint32_t& index = directory_[number];
    if (index == 0) {
        if (bucket_count_ == buckets_.size() && !buckets_.grow(grown_size(bucket_count_ + 1)))
            return nullptr;
        index = static_cast<std::uint32_t>(++bucket_count_);
    }
    return &buckets_[index - 1];
}

bool BucketMerge::grow_for_bucket(std::size_t entries, std::size_t contacts) {
    if (entries > most_entries_) {
        const std::size_t most = grown_size(entries);
        if (!listed_.grow(most)) return false;
        most_entries_ = most;
    }
    if (entries + contacts > largest_bucket_) {
        const std::size_t largest = grown_size(entries + contacts);
        if (!segment_.grow(largest) || !sort_keys_.grow(2 * largest) ||
            !slots_.grow(slots_for(largest)))
            return false;
        largest_bucket_ = largest;
    }
    if (contacts > most_contacts_) {
        const std::size_t most = grown_size(contacts);
        if (!new_entries_.grow(most) || !notes_.grow(most)) return false;
        most_contacts_ = most;
    }
    return true;
}

bool BucketMerge::add_master_line(std::string_view line) {
    CallEntry parsed{};
    parse_master_line(line, parsed);
    Bucket* b = bucket(bucket_of(parsed.call));
    if (!b || !make_room_for_bucket(b->entries.count + 1, b->contacts.count)) return false;
    MasterEntry* entry = b->entries.append(arena_);
    if (!entry) return false;
    store_call_rest(entry->call_rest, parsed.call);
    copy_flags(entry->bands, parsed.bands);
    ++master_entries_;
    return true;
}

bool BucketMerge::add(const char* record) {
    ++records_;
    const std::int8_t band_code = logfile::record_band_code(record);
    if (logfile::band_index(band_code) < 0) return true;
    char call[kCallMax + 1];
    load_call(call, logfile::record_call(record), false);
    Bucket* b = bucket(bucket_of(call));
    if (!b || !make_room_for_bucket(b->entries.count, b->contacts.count + 1)) return false;
    Contact* contact = b->contacts.append(*contact_arena_);
    if (!contact) return false;
    store_call_rest(contact->call_rest, call);
    contact->band_code = band_code;
    contact->qso_time = logfile::record_qso_time(record);
    return true;
}

void BucketMerge::finish(CallSink* sink) {
    CallEntry** segment = segment_.data();
    const std::size_t buckets = bucket_count();
    for (std::size_t b = 0; b < buckets; ++b) {
        if (directory_[b] == 0) continue;
        const Bucket& bucket = buckets_[directory_[b] - 1];
        // The master lines' entries, unpacked where they stay in the cache.
        std::size_t n = 0;
        bucket.entries.for_each([&](const MasterEntry& m) {
            CallEntry& e = listed_[n];
            e.notes = nullptr;
            load_call_rest(e.call, b >> part_bits_, m.call_rest);
            copy_flags(e.bands, m.bands);
            e.bands[kBandFlags] = '\0';
            segment[n++] = &e;
        });
        const std::size_t listed = n;
        if (bucket.contacts.count > 0) n = merge_contacts(b, bucket, n);
        if (!sink) continue;
        CallSortKey* keys = sort_keys_.data();
        // A master list that this program wrote is in order: then only the
        // bucket's new calls are sorted, and merged in after the entries of
        // the master lines (no new call has the call of one).
        if (listed < n && std::is_sorted(segment, segment + listed, calls_less)) {
            sort_bucket(segment + listed, n - listed, keys, keys + largest_bucket_);
            std::inplace_merge(segment, segment + listed, segment + n, calls_less);
        } else {
            sort_bucket(segment, n, keys, keys + largest_bucket_);
        }
        // In their order the entries lie all over the bucket's room, each
        // with its notes.
        constexpr std::size_t kEntryAhead = 16, kNotesAhead = 8;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kEntryAhead < n) prefetch_entry(segment[i + kEntryAhead]);
            if (i + kNotesAhead < n && segment[i + kNotesAhead]->notes)
                __builtin_prefetch(segment[i + kNotesAhead]->notes);
            sink->put(*segment[i]);
        }
    }
    contact_arena_.reset();
    directory_.reset();
    buckets_.reset();
    listed_.reset();
    segment_.reset();
    sort_keys_.reset();
    slots_.reset();
    new_entries_.reset();
    notes_.reset();
}

// The rules of Merge::add, with a table of the bucket's calls in place of
// the table of all of them.
std::size_t BucketMerge::merge_contacts(std::size_t b, const Bucket& bucket, std::size_t listed) {
    CallEntry** items = segment_.data();
    const std::size_t first_two = b >> part_bits_;
    const std::size_t slot_count = slots_for(listed + bucket.contacts.count);
    const std::size_t mask = slot_count - 1;
    CallEntry** slots = slots_.data();
    std::memset(slots, 0, slot_count * sizeof *slots);
    // The slot that holds the entry of the call with the given hash, or the
    // free slot where it goes.
    auto slot_of = [&](const char(&call)[kCallMax + 1], std::uint64_t hash) -> CallEntry*& {
        std::size_t i = hash & mask;
        while (slots[i] && !same_call(slots[i]->call, call))
            i = (i + 1) & mask;
        return slots[i];
    };
    // The slots, and then the entries, of the calls a few places ahead are
    // fetched while the one in hand is looked up.
    constexpr std::size_t kAhead = 8;
    // A chunk's calls, whole, and their hashes.
    char calls[kLargestChunk][kCallMax + 1];
    std::uint64_t hashes[kLargestChunk];

    // A repeated master line stays unlinked: the first one of its call
    // takes the contacts.
    for (std::size_t i = 0; i < listed; ++i) {
        if (i + kAhead < listed) prefetch_entry(items[i + kAhead]);
        CallEntry*& slot = slot_of(items[i]->call, full_call_hash(items[i]->call));
        if (!slot) slot = items[i];
    }
    // The entries and notes of new contacts take the room of the bucket
    // before, whose entries were handed on already.
    std::size_t n = listed;
    std::size_t new_entries = 0;
    std::size_t notes = 0;
    bucket.contacts.for_each_chunk([&](const Contact* contacts, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            __builtin_prefetch(reinterpret_cast<const char*>(contacts + j) + kReadAhead);
            load_call_rest(calls[j], first_two, contacts[j].call_rest);
            hashes[j] = full_call_hash(calls[j]);
            __builtin_prefetch(slots + (hashes[j] & mask));
        }
        for (std::size_t j = 0; j < count; ++j) {
            if (j + kAhead < count && slots[hashes[j + kAhead] & mask])
                __builtin_prefetch(slots[hashes[j + kAhead] & mask]);
            const Contact& c = contacts[j];
            const char(&call)[kCallMax + 1] = calls[j];
            const auto band = static_cast<std::size_t>(logfile::band_index(c.band_code));
            CallEntry*& slot = slot_of(call, hashes[j]);
            // A new call's entry has every flag '0', and its first contact
            // makes the first note.
            const bool new_call = !slot;
            if (new_call) {
                CallEntry& entry = new_entries_[new_entries++];
                entry = CallEntry{};
                copy_call(entry.call, call);
                std::memset(entry.bands, '0', kBandFlags);
                items[n++] = &entry;
                slot = &entry;
            }
            CallEntry& entry = *slot;
            if (entry.bands[band] != '0') continue;
            entry.bands[band] = '1';
            QsoNote& note = notes_[notes++];
            note = QsoNote{};
            add_note(context_, note, entry, c.band_code, c.qso_time);
            if (!new_call) ++new_bands_;
        }
    });
    new_calls_ += new_entries;
    return n;
}

}  // namespace qsl
