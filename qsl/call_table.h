// qsl's record of each call sign, the table that finds it, the list that
// gathers the entries for writing, and the line format of the master list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qsl {

struct QsoNote;

inline constexpr std::size_t kCallMax = 12;   // characters kept of a call
inline constexpr std::size_t kBandFlags = 6;  // 160, 80, 40, 20, 15 and 10 m

// One call sign. Created zeroed; the call is zero-filled after its text, so
// two entries hold the same call exactly when their call arrays are equal.
struct CallEntry {
    CallEntry* next;             // next entry of the same table chain
    QsoNote* notes;              // contacts of this log to confirm, by band
    char bands[kBandFlags + 1];  // '1' confirmed, '0' open (or any other
                                 // character read from the master list)
    char call[kCallMax + 1];
    std::uint32_t hash;  // full_call_hash of call, set by find_or_add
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

// Fetches both cache lines an entry may lie across.
inline void prefetch_entry(const CallEntry* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + sizeof(CallEntry) - 1);
}

// The chain of a call among the CallTable's first kChains chains: the low
// two bits of every character shifted into 16 bits, modulo 2111.
unsigned call_hash(std::string_view call);

// A hash of the whole call array, for chains past the first kChains.
std::uint32_t full_call_hash(const char (&call)[kCallMax + 1]);

// Every call known in the run, each entry linked at the head of its chain.
//
// Up to kGrowAt entries the table keeps kChains chains chosen by call_hash.
// Beyond that it rehashes with full_call_hash into a power-of-two number of
// chains that grows with the entries, so that a lookup stays short with a
// million calls. Which entry find_or_add returns never depends on the
// chains: it is the one linked entry with the same call.
class CallTable {
  public:
    static constexpr std::size_t kChains = 2111;
    static constexpr std::size_t kGrowAt = kChains * 8;

    CallTable();
    CallTable(const CallTable&) = delete;
    CallTable& operator=(const CallTable&) = delete;
    ~CallTable();

    // The linked entry whose call equals entry's, or entry itself, now
    // linked at the head of its chain. entry->hash is set either way.
    CallEntry* find_or_add(CallEntry* entry);

    // Hints for a lookup of call to come: fetch its chain's head into the
    // cache, then (once that has arrived) the first entry of the chain.
    void prefetch_chain(const char (&call)[kCallMax + 1]) const {
        __builtin_prefetch(heads_ + chain_index(call));
    }
    void prefetch_first(const char (&call)[kCallMax + 1]) const {
        if (const CallEntry* e = heads_[chain_index(call)]) prefetch_entry(e);
    }
    // Then, a little later, the notes of that entry.
    void prefetch_notes(const char (&call)[kCallMax + 1]) const {
        const CallEntry* e = heads_[chain_index(call)];
        if (e && e->notes) __builtin_prefetch(e->notes);
    }

    std::size_t size() const { return size_; }
    std::size_t chain_count() const { return chain_count_; }
    const CallEntry* chain_head(std::size_t chain) const { return heads_[chain]; }

  private:
    std::size_t chain_index(const char (&call)[kCallMax + 1]) const {
        return rehashed_ ? full_call_hash(call) & (chain_count_ - 1)
                         : call_hash({call, call_length(call)});
    }
    void grow();

    CallEntry** heads_ = nullptr;
    std::size_t chain_count_ = 0;
    std::size_t size_ = 0;
    bool rehashed_ = false;  // chains chosen by full_call_hash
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

// Sorts the list in the order of compare_calls. The order of entries with
// equal calls is not fixed.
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
