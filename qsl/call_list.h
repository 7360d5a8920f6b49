// The entries to write to master.new, and their order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qsl/call_entry.h"

namespace qsl {

// The entries in the order they were gathered. It may hold several entries
// with the same call (repeated master lines). Its memory comes from malloc,
// so that a lack is reported, not thrown.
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

// An entry as the sort sees it: the first eight bytes of its call, most
// significant first, so that they order as the calls do, and the entry.
struct CallSortKey {
    std::uint64_t prefix;
    CallEntry* entry;
};

// Sorts the n entries of items, whose calls all begin with the same two
// bytes, as sort_calls sorts a list; keys and scratch have room for n keys
// each.
void sort_bucket(CallEntry** items, std::size_t n, CallSortKey* keys, CallSortKey* scratch);

// Sorts the list in the order of compare_calls. Entries with equal calls
// keep the order they had in the list, except when memory is short: then
// their order is not fixed.
void sort_calls(CallList& list);

}  // namespace qsl
