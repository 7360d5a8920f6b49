#include "qsl/merge.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "logfile/master_list.h"
#include "logfile/record.h"
#include "qsl/merge_rules.h"

namespace qsl {

namespace {

// The slots of a bucket's table: a power of two, at most half full.
std::size_t slots_for(std::size_t n) {
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    return slots;
}

}  // namespace

Merge::Merge(RunContext& context, Arena& arena, std::uint64_t expected_calls)
    : context_(context), store_(arena, expected_calls) {}

bool Merge::Room::grow(std::size_t entries, std::size_t contacts) {
    if (entries > most_entries) {
        const std::size_t most = grown_size(entries);
        if (!listed.grow(most)) return false;
        most_entries = most;
    }
    if (entries + contacts > largest_bucket) {
        const std::size_t largest = grown_size(entries + contacts);
        if (!segment.grow(largest) || !sort_keys.grow(2 * largest) ||
            !slots.grow(slots_for(largest)))
            return false;
        largest_bucket = largest;
    }
    if (contacts > most_contacts) {
        const std::size_t most = grown_size(contacts);
        if (!new_entries.grow(most) || !notes.grow(most)) return false;
        most_contacts = most;
    }
    return true;
}

bool Merge::Room::grow_as(const Room& other) {
    if (!listed.grow(other.most_entries) || !segment.grow(other.largest_bucket) ||
        !sort_keys.grow(2 * other.largest_bucket) || !slots.grow(slots_for(other.largest_bucket)) ||
        !new_entries.grow(other.most_contacts) || !notes.grow(other.most_contacts))
        return false;
    largest_bucket = other.largest_bucket;
    most_entries = other.most_entries;
    most_contacts = other.most_contacts;
    return true;
}

void Merge::Room::reset() {
    listed.reset();
    segment.reset();
    sort_keys.reset();
    slots.reset();
    new_entries.reset();
    notes.reset();
}

bool Merge::add_master_line(std::string_view line) {
    CallEntry parsed{};
    logfile::parse_master_line(line, parsed.call, parsed.bands);
    Bucket* b = store_.bucket(store_.bucket_of(parsed.call));
    if (!b || !make_room_for_bucket(b->entries.count + 1, b->contacts.count)) return false;
    StoredEntry* entry = store_.append_entry(*b);
    if (!entry) return false;
    store_call_rest(entry->call_rest, parsed.call);
    copy_flags(entry->bands, parsed.bands);
    ++master_entries_;
    return true;
}

bool Merge::add(const char* record) {
    ++records_;
    const std::int8_t band_code = logfile::record_band_code(record);
    if (logfile::band_index(band_code) < 0) return true;
    char call[kCallMax + 1];
    logfile::load_master_call(call, logfile::record_call(record), false);
    Bucket* b = store_.bucket(store_.bucket_of(call));
    if (!b || !make_room_for_bucket(b->entries.count, b->contacts.count + 1)) return false;
    StoredContact* contact = store_.append_contact(*b);
    if (!contact) return false;
    store_call_rest(contact->call_rest, call);
    contact->band_code = band_code;
    contact->qso_time = logfile::record_qso_time(record);
    return true;
}

void Merge::finish(CallSink* sink, std::size_t workers) {
    if (sink && workers > 0) {
        std::vector<std::size_t> buckets;
        try {
            for (std::size_t b = 0; b < store_.bucket_count(); ++b) {
                if (store_.find(b)) buckets.push_back(b);
            }
        } catch (const std::bad_alloc&) {
            buckets.clear();
            workers = 0;
        }
        if (workers > 0 && !finish_on_threads(buckets, *sink, workers)) workers = 0;
    }
    if (!sink || workers == 0) {
        for (std::size_t b = 0; b < store_.bucket_count(); ++b) {
            if (!store_.find(b)) continue;
            const Merged merged = merge_bucket(b, room_, context_, sink != nullptr);
            count(merged);
            if (sink) hand_on(room_, merged.entries, *sink);
        }
    }
    store_.release();
    room_.reset();
}

Merge::Merged Merge::merge_bucket(std::size_t b, Room& room, RunContext& context,
                                  bool sorted) const {
    const Bucket& bucket = *store_.find(b);
    CallEntry** segment = room.segment.data();
    Merged merged;
    // The master lines' entries, unpacked where they stay in the cache.
    std::size_t n = 0;
    bucket.entries.for_each([&](const StoredEntry& m) {
        CallEntry& e = room.listed[n];
        e.notes = nullptr;
        load_call_rest(e.call, store_.first_two_of(b), m.call_rest);
        copy_flags(e.bands, m.bands);
        e.bands[kBandFlags] = '\0';
        segment[n++] = &e;
    });
    const std::size_t listed = n;
    merged.entries = n;
    if (bucket.contacts.count > 0) merge_contacts(b, bucket, room, context, merged);
    n = merged.entries;
    if (!sorted) return merged;
    CallSortKey* keys = room.sort_keys.data();
    // A master list that this program wrote is in order: then only the
    // bucket's new calls are sorted, and merged in after the entries of
    // the master lines (no new call has the call of one).
    if (listed < n && std::is_sorted(segment, segment + listed, calls_less)) {
        sort_bucket(segment + listed, n - listed, keys, keys + room.largest_bucket);
        std::inplace_merge(segment, segment + listed, segment + n, calls_less);
    } else {
        sort_bucket(segment, n, keys, keys + room.largest_bucket);
    }
    return merged;
}

void Merge::hand_on(const Room& room, std::size_t n, CallSink& sink) {
    CallEntry* const* segment = room.segment.data();
    // In their order the entries lie all over the bucket's room, each with
    // its notes.
    constexpr std::size_t kEntryAhead = 16, kNotesAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kEntryAhead < n) prefetch_entry(segment[i + kEntryAhead]);
        if (i + kNotesAhead < n && segment[i + kNotesAhead]->notes)
            __builtin_prefetch(segment[i + kNotesAhead]->notes);
        sink.put(*segment[i]);
    }
}

// The rules of merge_rules.h, with a table of the bucket's calls in place of
// a table of all of them.
void Merge::merge_contacts(std::size_t b, const Bucket& bucket, Room& room, RunContext& context,
                           Merged& merged) const {
    CallEntry** items = room.segment.data();
    const std::size_t listed = merged.entries;
    const std::size_t first_two = store_.first_two_of(b);
    const std::size_t slot_count = slots_for(listed + bucket.contacts.count);
    const std::size_t mask = slot_count - 1;
    CallEntry** slots = room.slots.data();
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
    auto new_note = [&]() -> QsoNote& { return room.notes[notes++]; };
    bucket.contacts.for_each_chunk([&](const StoredContact* contacts, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            __builtin_prefetch(reinterpret_cast<const char*>(contacts + j) + kReadAhead);
            load_call_rest(calls[j], first_two, contacts[j].call_rest);
            hashes[j] = full_call_hash(calls[j]);
            __builtin_prefetch(slots + (hashes[j] & mask));
        }
        for (std::size_t j = 0; j < count; ++j) {
            if (j + kAhead < count && slots[hashes[j + kAhead] & mask])
                __builtin_prefetch(slots[hashes[j + kAhead] & mask]);
            const StoredContact& c = contacts[j];
            CallEntry*& slot = slot_of(calls[j], hashes[j]);
            const bool new_call = !slot;
            if (new_call) {
                CallEntry& entry = room.new_entries[new_entries++];
                start_new_call(entry, calls[j]);
                items[n++] = &entry;
                slot = &entry;
            }
            if (take_contact(context, *slot, c.band_code, c.qso_time, new_note) && !new_call)
                ++merged.new_bands;
        }
    });
    merged.new_calls = new_entries;
    merged.entries = n;
}

}  // namespace qsl
