#include "qsl/call_table.h"

#include <bit>
#include <cstring>

#include "logfile/coding.h"

namespace qsl {

namespace {

// The fewest slots a table has: one page of them.
constexpr std::size_t kFirstSlots = 512;

// The number of slots that holds n entries at most three quarters full.
std::size_t slots_for(std::size_t n) {
    std::size_t slots = kFirstSlots;
    while (slots / 4 * 3 < n)
        slots *= 2;
    return slots;
}

}  // namespace

CallTable::CallTable() {
    grow(kFirstSlots);
}

void CallTable::release() {
    slots_.reset();
    grow_at_ = 0;
    full_at_ = 0;
}

void CallTable::reserve(std::size_t n) {
    if (slots_ && n > grow_at_) grow(slots_for(n));
}

bool CallTable::make_room(std::size_t n) {
    if (size_ + n <= grow_at_) return true;
    return grow(slots_for(size_ + n)) || size_ + n <= full_at_;
}

CallEntry* CallTable::find_or_add(CallEntry* entry) {
    const std::uint64_t hash = full_call_hash(entry->call);
    std::size_t i = home(hash);
    for (; slots_[i]; i = (i + 1) & mask_) {
        if (!tag_matches(slots_[i], hash)) continue;
        CallEntry* e = entry_of(slots_[i]);
        if (std::memcmp(e->call, entry->call, sizeof entry->call) == 0) return e;
    }
    if (size_ >= full_at_ || !fits(entry)) return nullptr;
    slots_[i] = slot_of(entry, hash);
    ++size_;
    // Without memory for more slots the table fills on up to full_at_:
    // slower, never wrong.
    if (size_ > grow_at_) grow(slots_.size() * 2);
    return entry;
}

void CallTable::place(CallEntry* entry, std::uint64_t hash) {
    std::size_t i = home(hash);
    while (slots_[i])
        i = (i + 1) & mask_;
    slots_[i] = slot_of(entry, hash);
}

// Moves every entry into a fresh array of the given number of slots (a
// power of two, more than there are), reading each entry's call for its
// hash. False, with the table as it was, when there is no memory for the
// array.
bool CallTable::grow(std::size_t slots) {
    MappedArray<Slot> fresh(slots);
    if (!fresh) return false;
    MappedArray<Slot> old = std::move(slots_);
    slots_ = std::move(fresh);
    mask_ = slots - 1;
    shift_ = static_cast<unsigned>(64 - std::countr_zero(slots));
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i]) place(entry_of(old[i]), full_call_hash(entry_of(old[i])->call));
    }
    grow_at_ = slots / 4 * 3;
    full_at_ = slots - slots / 16;
    return true;
}

}  // namespace qsl
