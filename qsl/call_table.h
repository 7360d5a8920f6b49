// qsl's record of each call sign, the table that finds it, the list that
// gathers the entries for writing, and the line format of the master list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "qsl/arena.h"

namespace qsl {

struct QsoNote;

inline constexpr std::size_t kCallMax = 12;   // characters kept of a call
inline constexpr std::size_t kBandFlags = 6;  // 160, 80, 40, 20, 15 and 10 m

// One call sign. Created zeroed; the call is zero-filled after its text, so
// two entries hold the same call exactly when their call arrays are equal.
struct CallEntry {
    CallEntry* next;             // next entry of the same chain (while the table is small)
    QsoNote* notes;              // contacts of this log to confirm, by band
    char bands[kBandFlags + 1];  // '1' confirmed, '0' open (or any other
                                 // character read from the master list)
    char call[kCallMax + 1];
};

// The length of a call held as entries hold it, and the call text.
inline std::size_t call_length(const char (&call)[kCallMax + 1]) {
    std::size_t n = 0;
    while (n < kCallMax && call[n] != '\0')
        ++n;
    return n;
}
inline std::string_view call_text(const CallEntry& entry) {
    return {entry.call, call_length(entry.call)};
}
// Stores the first kCallMax characters of text (up to a zero byte in it) as
// the entry's call, zero-filling the rest of the array.
void set_call(CallEntry& entry, std::string_view text);

// The same from kCallMax bytes that can all be read: the call ends at the
// first zero byte, or with stop_at_blank also at the first blank, and holds
// at most kCallMax characters.
void load_call(char (&call)[kCallMax + 1], const char* text, bool stop_at_blank);

// Fetches both cache lines an entry may lie across.
inline void prefetch_entry(const CallEntry* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + sizeof(CallEntry) - 1);
}

// The chain of a call among the CallTable's first kChains chains: the low
// two bits of every character shifted into 16 bits, modulo 2111.
unsigned call_hash(std::string_view call);

// A hash of the whole call array, for the table past its first kChains
// chains.
std::uint64_t full_call_hash(const char (&call)[kCallMax + 1]);

// Every call known in the run, each linked once.
//
// Up to kGrowAt entries the table keeps kChains chains chosen by call_hash,
// each entry at the head of its chain when it is linked. Beyond that it
// moves the entries into an open-addressed array of slots chosen by
// full_call_hash that doubles whenever it is three quarters full. A slot of
// eight bytes holds the entry's address and 16 more bits of its hash, so a
// lookup reads one cache line of slots (rarely two) and almost never
// touches an entry whose call differs. Which entry find_or_add returns
// never depends on how the entries are held: it is the one linked entry
// with the same call.
class CallTable {
  public:
    static constexpr std::size_t kChains = 2111;
    static constexpr std::size_t kGrowAt = kChains * 8;

    // Without memory for its chains a table is not ready() and must not be
    // used.
    CallTable();
    CallTable(const CallTable&) = delete;
    CallTable& operator=(const CallTable&) = delete;
    ~CallTable();

    bool ready() const { return heads_ != nullptr; }

    // Makes room for n entries in all, where memory allows, so that a run
    // that knows its size roughly need not grow the table on the way. A
    // table of fewer than kGrowAt entries keeps its chains.
    void reserve(std::size_t n);

    // True when n more entries can be linked. False only when the slots are
    // nearly full and no memory is left to grow them.
    bool make_room(std::size_t n = 1);

    // The linked entry whose call equals entry's, or entry itself, now
    // linked. Null, with nothing linked, only when make_room() would have
    // been false.
    CallEntry* find_or_add(CallEntry* entry);

    // Hints for a lookup to come of a call with the given full_call_hash:
    // fetch the slots where it lies, and, once they have arrived, the entry
    // they name for that hash (null when there is none, or while the table
    // is small and has no slots; now and then the entry of another call
    // whose 16 bits agree). Neither changes anything.
    void prefetch(std::uint64_t hash) const {
        if (!slots_) return;
        const std::size_t i = home(hash);
        __builtin_prefetch(slots_.data() + i);
        // A probe that starts in the last slot of a cache line goes on in
        // the next one.
        if ((i & (kSlotsPerLine - 1)) == kSlotsPerLine - 1)
            __builtin_prefetch(slots_.data() + ((i + 1) & mask_));
    }
    const CallEntry* peek(std::uint64_t hash) const {
        if (!slots_) return nullptr;
        for (std::size_t i = home(hash); slots_[i]; i = (i + 1) & mask_) {
            if (tag_matches(slots_[i], hash)) return entry_of(slots_[i]);
        }
        return nullptr;
    }

    std::size_t size() const { return size_; }
    // While the table is small: its kChains chains.
    bool chained() const { return !slots_; }
    const CallEntry* chain_head(std::size_t chain) const { return heads_[chain]; }
    // Once it is not: the number of slots.
    std::size_t slot_count() const { return slots_.size(); }

  private:
    // A slot is 0 when free; else it holds the low 16 bits of the entry's
    // full_call_hash above the entry's address in units of 8 bytes, plus 1.
    // Every address of a user program on the systems we run on fits (they
    // lie below 2^51); an entry that did not would send the table back to
    // its chains for good.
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
    void link_in_chain(CallEntry* entry);
    void back_to_chains();

    CallEntry** heads_ = nullptr;  // the chains, all empty while the slots are in use
    bool chains_only_ = false;     // an entry could not be held in a slot
    MappedArray<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 63;
    std::size_t grow_at_ = 0;  // more entries than this: double the slots
    std::size_t full_at_ = 0;  // no more entries than this, whatever happens
    std::size_t size_ = 0;
};

// The entries to write to master.new, in the order they were gathered. It
// may hold several entries with the same call (repeated master lines).
class CallList {
  public:
    CallList() = default;
    CallList(const CallList&) = delete;
    CallList& operator=(const CallList&) = delete;
    ~CallList();

    // Makes room for one more entry; false when no memory is left.
    bool make_room();
    // Appends an entry; make_room must have succeeded before.
    void push(CallEntry* entry) { items_[size_++] = entry; }
    bool append(CallEntry* entry) {
        if (!make_room()) return false;
        push(entry);
        return true;
    }

    std::size_t size() const { return size_; }
    CallEntry* operator[](std::size_t i) const { return items_[i]; }
    CallEntry** begin() { return items_; }
    CallEntry** end() { return items_ + size_; }
    CallEntry* const* begin() const { return items_; }
    CallEntry* const* end() const { return items_ + size_; }

  private:
    CallEntry** items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The order of the master list: the calls compared as unsigned bytes, the
// first difference deciding, a text before every longer text it begins.
int compare_calls(const CallEntry* a, const CallEntry* b);

// Sorts the list in the order of compare_calls. Entries with equal calls
// keep the order they had in the list, except when memory is short: then
// their order is not fixed.
void sort_calls(CallList& list);

// A master line holds the call in columns 1 to 14 and the six band flags in
// columns 15 to 20: "%-14.14s%6.6s\n".
inline constexpr std::size_t kMasterCallColumns = 14;
inline constexpr std::size_t kMasterLineSize = kMasterCallColumns + kBandFlags + 1;
// Master lines are read 79 characters at a time; the rest of a longer line
// reads as the next line.
inline constexpr std::size_t kMasterReadMax = 79;

// Fills the call and the bands of a zeroed entry from one master line (its
// line feed, if any, included). The call ends at the first blank, at a zero
// byte or at the end of the line, and keeps at most kCallMax characters.
// The flags are the characters of columns 15 to 20; where the line holds
// none (a short line, a zero byte) the flag is '0'.
void parse_master_line(std::string_view line, CallEntry& entry);

// Writes the entry's master line, line feed included, to out (room for
// kMasterLineSize bytes) and returns its length.
std::size_t format_master_line(const CallEntry& entry, char* out);

}  // namespace qsl
