// The bucket store of the merge: the calls of master.qsl and the contacts of
// the log dealt into buckets by the first bytes of their calls, sixteen
// bytes each, kept until the whole log has been read.
//
// One table over all the calls of a run misses the cache at nearly every
// line and record: a slot, an entry and a note, each somewhere in some
// 70 MB, and again when the sorted calls are written. A bucket's entries,
// contacts, slots, sort and notes fit in the cache together, and the room
// they take is used again by the next bucket.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "logfile/coding.h"
#include "logfile/utc.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"

namespace qsl {

// The sixteenths of a call's third byte: 0 below the digits (a zero byte
// or a '/'), then the digits two at a time, and the letters two or three
// at a time, the last from 'V' on.
inline constexpr std::array<unsigned char, 256> kThirdByteGroup = [] {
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

// A bucket keeps its calls without their first two bytes, which are the
// bucket's: the rest of a call is its next ten bytes.
inline constexpr std::size_t kCallRest = kCallMax - 2;

// A call and its flags are stored and read back here in the widths that
// load_master_call and parse_master_line store them in, eight bytes and
// four (and two), so that every load is served straight from its store.
// (Loads of other widths would wait until the stores had landed.)

// The bytes of a call past its first two.
inline void store_call_rest(char* rest, const char (&call)[kCallMax + 1]) {
    using namespace logfile::bytes;
    const std::uint64_t head = load64(call);
    const std::uint64_t tail = load32(call + 8);
    store64(rest, head >> 16 | tail << 48);
    rest[8] = static_cast<char>(tail >> 16);
    rest[9] = static_cast<char>(tail >> 24);
}
// A call from its first two bytes (the first one above the second) and the
// rest of its bytes.
inline void load_call_rest(char (&call)[kCallMax + 1], std::size_t first_two, const char* rest) {
    using namespace logfile::bytes;
    const std::uint64_t low = load64(rest);
    const std::uint64_t high = static_cast<unsigned char>(rest[8]) |
                               std::uint64_t{static_cast<unsigned char>(rest[9])} << 8;
    store64(call, (first_two >> 8 | (first_two & 0xFF) << 8) | low << 16);
    store32(call + 8, static_cast<std::uint32_t>(low >> 48 | high << 16));
    call[kCallMax] = '\0';
}
// The six flags, as parse_master_line stores them.
inline void copy_flags(char* to, const char* from) {
    using namespace logfile::bytes;
    store32(to, load32(from));
    store16(to + 4, load16(from + 4));
}
// Whether two calls are the same (their thirteenth bytes are zero).
inline bool same_call(const char (&a)[kCallMax + 1], const char (&b)[kCallMax + 1]) {
    using namespace logfile::bytes;
    return load64(a) == load64(b) && load32(a + 8) == load32(b + 8);
}

// A master line's entry as its bucket keeps it, in 16 bytes where a
// CallEntry takes 32.
struct StoredEntry {
    char call_rest[kCallRest];
    char bands[kBandFlags];
};

// A record kept: what the merge looks at, in 16 bytes.
struct StoredContact {
    char call_rest[kCallRest];
    std::int8_t band_code;
    logfile::TimeValue qso_time;
};

// The chunks of a bucket: the first holds few items, as most buckets stay
// small, and each after it twice as many, up to kLargestChunk.
inline constexpr std::size_t kFirstChunk = 8;
inline constexpr std::size_t kLargestChunk = 512;

// The items were stored long before they are read, far from the cache: the
// reading fetches the lines ahead of it, and the start of the next chunk.
inline constexpr std::size_t kReadAhead = 256;  // bytes

// Items of a bucket, in the order they came, in chunks that grow from a few
// items to some hundreds.
template <typename T>
struct Chunks {
    struct Chunk {
        Chunk* next;
        std::size_t capacity;
        T* items() { return reinterpret_cast<T*>(this + 1); }
    };
    static constexpr std::size_t kPrefetchAhead = 64;  // bytes

    Chunk* first = nullptr;
    Chunk* last = nullptr;
    T* next = nullptr;  // the free room of the last chunk
    T* end = nullptr;
    std::size_t count = 0;

    // Room for one more item at the end, zeroed; null when no memory is
    // left.
    T* append(Arena& arena) {
        if (next == end && !add_chunk(arena)) return nullptr;
        ++count;
        // The items of a bucket are stored far apart in time, long after
        // their cache line was last seen: the line of the items after this
        // one is fetched now, so that storing them does not wait.
        __builtin_prefetch(reinterpret_cast<const char*>(next) + kPrefetchAhead, 1);
        return next++;
    }

    bool add_chunk(Arena& arena) {
        static_assert(sizeof(Chunk) % alignof(T) == 0);
        const std::size_t capacity =
            last ? std::min(2 * last->capacity, kLargestChunk) : kFirstChunk;
        auto* chunk = static_cast<Chunk*>(arena.allocate(sizeof(Chunk) + capacity * sizeof(T)));
        if (!chunk) return false;
        chunk->capacity = capacity;
        (last ? last->next : first) = chunk;
        last = chunk;
        next = chunk->items();
        end = next + capacity;
        return true;
    }

    // f(items, n) for each chunk's items.
    template <typename F>
    void for_each_chunk(F f) const {
        for (Chunk* c = first; c; c = c->next) {
            if (c->next) {
                for (std::size_t b = 0; b < kReadAhead; b += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(c->next) + b);
            }
            T* items = c->items();
            f(items, c == last ? static_cast<std::size_t>(next - items) : c->capacity);
        }
    }
    // f(item) for each item.
    template <typename F>
    void for_each(F f) const {
        for_each_chunk([&f](T* items, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                __builtin_prefetch(reinterpret_cast<const char*>(items + i) + kReadAhead);
                f(items[i]);
            }
        });
    }
};

struct Bucket {
    Chunks<StoredEntry> entries;     // of master lines, in their order
    Chunks<StoredContact> contacts;  // in the order of the log
};

// The buckets of a run, found by bucket number through a directory.
class BucketStore {
  public:
    // The master lines' entries are kept in arena, the contacts in an arena
    // of the store's own that release() gives back. expected_calls, the
    // master lines and records that the run expects (0 when unknown), sets
    // how many buckets the calls are dealt into.
    BucketStore(Arena& arena, std::uint64_t expected_calls);
    BucketStore(const BucketStore&) = delete;
    BucketStore& operator=(const BucketStore&) = delete;

    // Without memory for its directory a store is not ready() and must not
    // be used.
    bool ready() const { return static_cast<bool>(directory_); }

    // How many buckets there may be, and which one a call goes to: by its
    // first two bytes and, in a big run, by a part of the values of its
    // third (up to a sixteenth: two or three digits or letters), so that
    // the buckets lie in the order of the calls, and a bucket still fits in
    // the cache. A run of fewer calls takes fewer buckets, and spreads its
    // lines and records over fewer places in memory.
    std::size_t bucket_count() const { return std::size_t{1} << (16 + part_bits_); }
    std::size_t bucket_of(const char (&call)[kCallMax + 1]) const {
        const std::size_t first_two = std::size_t{static_cast<unsigned char>(call[0])} << 8 |
                                      static_cast<unsigned char>(call[1]);
        const std::size_t part = kThirdByteGroup[static_cast<unsigned char>(call[2])];
        return first_two << part_bits_ | part >> (4 - part_bits_);
    }
    // The parts of the third byte's values that the buckets take: 1, 2, 4,
    // 8 or 16.
    std::size_t third_byte_parts() const { return std::size_t{1} << part_bits_; }
    // The first two bytes of the calls of a bucket, the first one above the
    // second.
    std::size_t first_two_of(std::size_t number) const { return number >> part_bits_; }

    // The bucket of a bucket number, made when it is first asked for; null
    // when no memory is left. Valid until the next one is made.
    Bucket* bucket(std::size_t number) {
        std::uint32_t& index = directory_[number];
        if (index == 0 && !new_bucket(index)) return nullptr;
        return &buckets_[index - 1];
    }
    // The bucket of a bucket number, or null when none was made.
    const Bucket* find(std::size_t number) const {
        const std::uint32_t index = directory_[number];
        return index == 0 ? nullptr : &buckets_[index - 1];
    }

    StoredEntry* append_entry(Bucket& b) { return b.entries.append(arena_); }
    StoredContact* append_contact(Bucket& b) { return b.contacts.append(*contact_arena_); }

    // Gives back the buckets, their contacts and the directory; the store is
    // not ready() from then on.
    void release();

  private:
    bool new_bucket(std::uint32_t& index);

    Arena& arena_;
    unsigned part_bits_;                    // 0 to 4: the bits of the third byte's part
    MappedArray<std::uint32_t> directory_;  // by bucket number: 0, or a bucket's index + 1
    MappedArray<Bucket> buckets_;
    std::size_t bucket_count_ = 0;
    std::optional<Arena> contact_arena_;
};

// Kept arrays grow to a power of two, so that each grows rarely.
inline std::size_t grown_size(std::size_t n) {
    std::size_t size = 1024;
    while (size < n)
        size *= 2;
    return size;
}

}  // namespace qsl
