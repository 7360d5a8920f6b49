// The merge of a run: the master lines and the log's records kept in the
// bucket store, and once the whole log has been read each bucket in turn
// merged by the rules of merge_rules.h, sorted and handed on to be written.
//
// The contacts of a call are taken in the order of the log, and the calls of
// one bucket have nothing to do with those of another, so taking the buckets
// one by one gives what the rules give taken a line and a record at a time
// over the whole list, and then a stable sort of the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "qsl/arena.h"
#include "qsl/bucket_store.h"
#include "qsl/call_entry.h"
#include "qsl/call_sort.h"
#include "qsl/labels.h"

namespace qsl {

// Where a sink may make what it makes of a bucket's entries on the thread
// that merged them, to be handed on later, in order, on its own thread.
class SinkRoom {
  public:
    virtual ~SinkRoom() = default;
    // Makes what put() would make of the n entries, in their order; false
    // when it cannot (the entries then go through put()). Called on any
    // thread, one room on one thread at a time.
    virtual bool make(CallEntry* const* entries, std::size_t n) = 0;
    // Hands what the last make() made on to the sink, on the sink's thread.
    virtual void hand_on() = 0;
};

// What a merge hands its entries to, in the order of the master list. An
// entry and its notes are valid only during the call.
class CallSink {
  public:
    virtual void put(const CallEntry& entry) = 0;
    // Room for what make() makes of a bucket away from the sink's thread;
    // null for a sink that makes nothing there (or without the memory).
    virtual std::unique_ptr<SinkRoom> make_room() { return nullptr; }

  protected:
    ~CallSink() = default;
};

class Merge {
  public:
    // The master lines are kept in arena. expected_calls, the master lines
    // and records that the run expects (0 when unknown), sets how many
    // buckets the calls are dealt into.
    Merge(RunContext& context, Arena& arena, std::uint64_t expected_calls = 0);
    Merge(const Merge&) = delete;
    Merge& operator=(const Merge&) = delete;

    // Without memory for its buckets a merge is not ready() and must not be
    // used.
    bool ready() const { return store_.ready(); }

    // A master line (its line feed, if any, included): an entry of the
    // list. False when memory runs out, with nothing changed.
    bool add_master_line(std::string_view line);

    // A log record's kRecordSize bytes: counted, and on one of the six
    // bands kept for finish(). False when memory runs out: then the record
    // is counted and nothing else changes. (Only the fields the merge looks
    // at are read: a whole QsoRecord, written and read back at once, would
    // cost a third of the time of reading a log.)
    bool add(const char* record);

    // Merges the records kept, and hands every entry to sink (when there is
    // one) in the order of the sorted list, a bucket at a time, each bucket
    // while it is still in the cache. The memory it needs was taken by the
    // calls before, so it cannot fail. Once, after the last record; the
    // counts are complete after it.
    //
    // With workers, that many threads merge and sort the buckets ahead of
    // the calling thread, which hands them on (as many as can be started,
    // each with room of its own where memory allows). What is handed on,
    // and every count, is the same with any number of workers.
    void finish(CallSink* sink, std::size_t workers = 0);

    std::uint64_t records() const { return records_; }
    std::uint64_t new_calls() const { return new_calls_; }
    std::uint64_t new_bands() const { return new_bands_; }
    // The entries of the list: one per master line and one per new call.
    std::uint64_t calls() const { return master_entries_ + new_calls_; }

    // The parts of the third byte's values that the buckets take: 1, 2, 4,
    // 8 or 16.
    std::size_t third_byte_parts() const { return store_.third_byte_parts(); }

  private:
    // Room for the merge of one bucket: the entries of its master lines, its
    // entries in the order of the list, its sort, its slots, and the entries
    // and notes its contacts may make (one each at most).
    struct Room {
        MappedArray<CallEntry> listed;
        MappedArray<CallEntry*> segment;
        MappedArray<CallSortKey> sort_keys;  // two halves: the keys and room to sort them
        MappedArray<CallEntry*> slots;
        MappedArray<CallEntry> new_entries;
        MappedArray<QsoNote> notes;
        std::size_t largest_bucket = 0;
        std::size_t most_entries = 0;
        std::size_t most_contacts = 0;

        bool holds(std::size_t entries, std::size_t contacts) const {
            return entries + contacts <= largest_bucket && entries <= most_entries &&
                   contacts <= most_contacts;
        }
        // Room for a bucket of the given numbers of entries and contacts;
        // false when no memory is left.
        bool grow(std::size_t entries, std::size_t contacts);
        // Room as large as other's; false when no memory is left.
        bool grow_as(const Room& other);
        void reset();
    };

    // What the merge of a bucket made: its entries, from room.segment[0]
    // on, and its counts.
    struct Merged {
        std::size_t entries = 0;
        std::uint64_t new_calls = 0;
        std::uint64_t new_bands = 0;
    };

    // Makes sure that finish() will have room for a bucket of the given
    // numbers of entries and contacts; false when no memory is left.
    bool make_room_for_bucket(std::size_t entries, std::size_t contacts) {
        return room_.holds(entries, contacts) || room_.grow(entries, contacts);
    }

    // Merges bucket b in room, its notes counted in context, and sorts its
    // entries when sorted is set. Only reads the store: buckets in rooms
    // and contexts of their own may be merged at the same time.
    Merged merge_bucket(std::size_t b, Room& room, RunContext& context, bool sorted) const;
    // Merges a bucket's contacts into the entries from room.segment[0] to
    // room.segment[merged.entries - 1], counting in merged.
    void merge_contacts(std::size_t b, const Bucket& bucket, Room& room, RunContext& context,
                        Merged& merged) const;
    // Hands on the n entries of a room's segment, in their order.
    static void hand_on(const Room& room, std::size_t n, CallSink& sink);
    // finish() with workers, for the given buckets; false, with nothing
    // done, when there is no memory for a second room.
    bool finish_on_threads(const std::vector<std::size_t>& buckets, CallSink& sink,
                           std::size_t workers);
    void count(const Merged& merged) {
        new_calls_ += merged.new_calls;
        new_bands_ += merged.new_bands;
    }

    RunContext& context_;
    BucketStore store_;
    // The room of every bucket in turn (with workers, the room of one of
    // theirs).
    Room room_;

    std::uint64_t master_entries_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t new_calls_ = 0;
    std::uint64_t new_bands_ = 0;
};

}  // namespace qsl
