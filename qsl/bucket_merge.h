// The speed layer of the merge: the calls of master.qsl and the contacts of
// the log dealt into buckets by the first bytes of their calls, sixteen
// bytes each, and once the whole log has been read each bucket in turn
// merged, sorted and handed on to be written.
//
// One table over all the calls of a run missed the cache at nearly every
// line and record: a slot, an entry and a note, each somewhere in some
// 70 MB, and again when the sorted calls were written. A bucket's entries,
// contacts, slots, sort and notes fit in the cache together, and the room
// they take is used again by the next bucket.
//
// What comes out is what Merge and sort_calls give for the same lines and
// records: the same entries with the same flags and notes, in the same
// order, and the same counts. The contacts of a call are taken in the order
// of the log, and the calls of one bucket have nothing to do with those of
// another, so taking the buckets one by one changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "logfile/record.h"
#include "logfile/utc.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"
#include "qsl/call_list.h"
#include "qsl/labels.h"

namespace qsl {

// What a merge hands its entries to, in the order sort_calls would put them
// in. An entry and its notes are valid only during the call.
class CallSink {
  public:
    virtual void put(const CallEntry& entry) = 0;

  protected:
    ~CallSink() = default;
};

class BucketMerge {
  public:
    // The buckets' master lines are kept in arena. expected_calls, the
    // master lines and records that the run expects (0 when unknown), sets
    // how many buckets the calls are dealt into.
    BucketMerge(RunContext& context, Arena& arena, std::uint64_t expected_calls = 0);
    BucketMerge(const BucketMerge&) = delete;
    BucketMerge& operator=(const BucketMerge&) = delete;

    // Without memory for its buckets a merge is not ready() and must not be
    // used.
    bool ready() const { return static_cast<bool>(directory_); }

    // A master line, as Merge::add_master_line takes it. False when memory
    // runs out, with nothing changed.
    bool add_master_line(std::string_view line);

    // A log record's kRecordSize bytes: counted, and on one of the six
    // bands kept for finish(). False when memory runs out: then the record
    // is counted and nothing else changes, as when Merge::add runs out.
    // (Only the fields the merge looks at are read: a whole QsoRecord,
    // written and read back at once, cost a third of the time of reading a
    // log.)
    bool add(const char* record);

    // Merges the records kept as Merge::add merges them one by one, and
    // hands every entry to sink (when there is one) in the order of the
    // sorted list, a bucket at a time, each bucket while it is still in the
    // cache. The memory it needs was taken by the calls before, so it cannot
    // fail. Once, after the last record; the counts are complete after it.
    void finish(CallSink* sink);

    std::uint64_t records() const { return records_; }
    std::uint64_t new_calls() const { return new_calls_; }
    std::uint64_t new_bands() const { return new_bands_; }
    // The entries of the list: one per master line and one per new call.
    std::uint64_t calls() const { return master_entries_ + new_calls_; }

    // How many buckets there may be, and which one a call goes to: by its
    // first two bytes and, in a big run, by a part of the values of its
    // third (up to a sixteenth: two or three digits or letters), so that
    // the buckets lie in the order of the calls, and a bucket still fits in
    // the cache. A run of fewer calls takes fewer buckets, and spreads its
    // lines and records over fewer places in memory.
    std::size_t bucket_count() const { return std::size_t{1} << (16 + part_bits_); }
    std::size_t bucket_of(const char (&call)[kCallMax + 1]) const;
    // The parts of the third byte's values that the buckets take: 1, 2, 4,
    // 8 or 16.
    std::size_t third_byte_parts() const { return std::size_t{1} << part_bits_; }

  private:
    // A bucket keeps its calls without their first two bytes, which are the
    // bucket's: the rest of a call is its next ten bytes.
    static constexpr std::size_t kCallRest = kCallMax - 2;

    // A master line's entry as its bucket keeps it, in 16 bytes where a
    // CallEntry takes 32.
    struct MasterEntry {
        char call_rest[kCallRest];
        char bands[kBandFlags];
    };

    // A record kept: what Merge::add looks at, in 16 bytes.
    struct Contact {
        char call_rest[kCallRest];
        std::int8_t band_code;
        logfile::TimeValue qso_time;
    };

    // Items of a bucket, in the order they came, in chunks that grow from
    // a few items to some hundreds.
    static constexpr std::size_t kPrefetchAhead = 64;  // bytes
    template <typename T>
    struct Chunks {
        struct Chunk;
        Chunk* first = nullptr;
        Chunk* last = nullptr;
        T* next = nullptr;  // the free room of the last chunk
        T* end = nullptr;
        std::size_t count = 0;

        // Room for one more item at the end, zeroed; null when no memory
        // is left.
        T* append(Arena& arena) {
            if (next == end && !add_chunk(arena)) return nullptr;
            ++count;
            // The items of a bucket are stored far apart in time, long after
            // their cache line was last seen: the line of the items after
            // this one is fetched now, so that storing them does not wait.
            __builtin_prefetch(reinterpret_cast<const char*>(next) + kPrefetchAhead, 1);
            return next++;
        }
        bool add_chunk(Arena& arena);
        // f(item) for each item, f(items, n) for each chunk's items.
        template <typename F>
        void for_each(F f) const;
        template <typename F>
        void for_each_chunk(F f) const;
    };

    struct Bucket {
        Chunks<MasterEntry> entries;  // of master lines, in their order
        Chunks<Contact> contacts;     // in the order of the log
    };

    // Makes sure that finish() will have room for a bucket of the given
    // numbers of entries and contacts; false when no memory is left.
    bool make_room_for_bucket(std::size_t entries, std::size_t contacts) {
        return (entries + contacts <= largest_bucket_ && entries <= most_entries_ &&
                contacts <= most_contacts_) ||
               grow_for_bucket(entries, contacts);
    }
    bool grow_for_bucket(std::size_t entries, std::size_t contacts);

    // Merges a bucket's contacts into the entries from segment_[0] to
    // segment_[listed - 1] and returns the number of entries then.
    std::size_t merge_contacts(std::size_t b, const Bucket& bucket, std::size_t listed);

    // The bucket of a call's bucket number, made when it is first asked
    // for; null when no memory is left. Valid until the next one is made.
    Bucket* bucket(std::size_t number);

    RunContext& context_;
    Arena& arena_;
    unsigned part_bits_;                    // 0 to 4: the bits of the third byte's part
    MappedArray<std::uint32_t> directory_;  // by bucket number: 0, or a bucket's index + 1
    MappedArray<Bucket> buckets_;
    std::size_t bucket_count_ = 0;
    std::optional<Arena> contact_arena_;  // given back by finish()

    // Room for the largest bucket, used by one bucket after another: the
    // entries of its master lines, its entries in the order of the list, its
    // sort, its slots, and the entries and notes its contacts may make (one
    // each at most).
    MappedArray<CallEntry> listed_;
    MappedArray<CallEntry*> segment_;
    MappedArray<CallSortKey> sort_keys_;  // two halves: the keys and room to sort them
    MappedArray<CallEntry*> slots_;
    MappedArray<CallEntry> new_entries_;
    MappedArray<QsoNote> notes_;
    std::size_t largest_bucket_ = 0;
    std::size_t most_entries_ = 0;
    std::size_t most_contacts_ = 0;

    std::uint64_t master_entries_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t new_calls_ = 0;
    std::uint64_t new_bands_ = 0;
};

}  // namespace qsl
