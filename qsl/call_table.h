// The table that finds the entry of a call: every call known in the run,
// each linked once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logfile/coding.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"

namespace qsl {

// A hash of the whole call array of an entry.
inline std::uint64_t full_call_hash(const char (&call)[kCallMax + 1]) {
    // The thirteenth byte is always zero.
    const std::uint64_t a = logfile::bytes::load64(call);
    const std::uint64_t b = logfile::bytes::load32(call + 8);
    std::uint64_t h = a * 0x9E3779B97F4A7C15u ^ (b + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return h;
}

// An open-addressed array of slots chosen by full_call_hash that doubles
// whenever it is three quarters full. A slot of eight bytes holds the
// entry's address and 16 more bits of its hash, so a lookup reads one cache
// line of slots (rarely two) and almost never touches an entry whose call
// differs. What find_or_add returns is the one linked entry with the same
// call. The slots come from map_zeroed, so a lack of memory is an answer
// (make_room() false), never an exception.
class CallTable {
  public:
    // Without memory for its first slots a table is not ready() and must
    // not be used.
    CallTable();
    CallTable(const CallTable&) = delete;
    CallTable& operator=(const CallTable&) = delete;

    bool ready() const { return static_cast<bool>(slots_); }

    // Gives the slots back; the table is not ready() from then on. The
    // entries stay where they are.
    void release();

    // Makes room for n entries in all, where memory allows, so that a run
    // that knows its size roughly need not grow the table on the way.
    void reserve(std::size_t n);

    // True when n more entries can be linked. False only when the slots are
    // nearly full and no memory is left to grow them.
    bool make_room(std::size_t n = 1);

    // The linked entry whose call equals entry's, or entry itself, now
    // linked. Null, with nothing linked, only when make_room() would have
    // been false.
    CallEntry* find_or_add(CallEntry* entry);

    std::size_t size() const { return size_; }
    std::size_t slot_count() const { return slots_.size(); }

  private:
    // A slot is 0 when free; else it holds the low 16 bits of the entry's
    // full_call_hash above the entry's address in units of 8 bytes, plus 1.
    // Every address of a user program on the systems we run on fits (they
    // lie below 2^51); an entry that did not would find no room.
    using Slot = std::uint64_t;
    static constexpr unsigned kAddressBits = 48;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
    static constexpr std::size_t kSlotsPerLine = 64 / sizeof(Slot);

    static bool fits(const CallEntry* e) {
        const auto address = reinterpret_cast<std::uintptr_t>(e);
        return address % 8 == 0 && (address >> 3) < kAddressMask;
    }
    static Slot slot_of(const CallEntry* e, std::uint64_t hash) {
        return hash << kAddressBits | ((reinterpret_cast<std::uintptr_t>(e) >> 3) + 1);
    }
    static CallEntry* entry_of(Slot slot) {
        return reinterpret_cast<CallEntry*>(((slot & kAddressMask) - 1) << 3);
    }
    static bool tag_matches(Slot slot, std::uint64_t hash) {
        return slot >> kAddressBits == (hash & 0xFFFF);
    }

    std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    bool grow(std::size_t slots);
    void place(CallEntry* entry, std::uint64_t hash);

    MappedArray<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 63;
    std::size_t grow_at_ = 0;  // more entries than this: double the slots
    std::size_t full_at_ = 0;  // no more entries than this, whatever happens
    std::size_t size_ = 0;
};

}  // namespace qsl
