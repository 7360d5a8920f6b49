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
#include <string_view>

#include "qsl/arena.h"
#include "qsl/bucket_store.h"
#include "qsl/call_entry.h"
#include "qsl/call_sort.h"
#include "qsl/labels.h"

namespace qsl {

// What a merge hands its entries to, in the order of the master list. An
// entry and its notes are valid only during the call.
class CallSink {
  public:
    virtual void put(const CallEntry& entry) = 0;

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
    void finish(CallSink* sink);

    std::uint64_t records() const { return records_; }
    std::uint64_t new_calls() const { return new_calls_; }
    std::uint64_t new_bands() const { return new_bands_; }
    // The entries of the list: one per master line and one per new call.
    std::uint64_t calls() const { return master_entries_ + new_calls_; }

    // The parts of the third byte's values that the buckets take: 1, 2, 4,
    // 8 or 16.
    std::size_t third_byte_parts() const { return store_.third_byte_parts(); }

  private:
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

    RunContext& context_;
    BucketStore store_;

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
