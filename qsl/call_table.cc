#include "qsl/call_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "logfile/text_format.h"
#include "qsl/bytes.h"

namespace qsl {

void set_call(CallEntry& entry, std::string_view text) {
    std::size_t n = std::min(text.size(), kCallMax);
    if (const void* zero = std::memchr(text.data(), 0, n))
        n = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
    std::memcpy(entry.call, text.data(), n);
    std::memset(entry.call + n, 0, sizeof entry.call - n);
}

void load_call(char (&call)[kCallMax + 1], const char* text, bool stop_at_blank) {
    using namespace bytes;
    std::uint64_t head = load64(text);
    std::uint64_t tail = load32(text + 8);
    std::uint64_t stops = zero_bytes(head);
    if (stop_at_blank) stops |= bytes_equal(head, ' ');
    if (stops) {
        head &= low_bytes(first_marked(stops));
        tail = 0;
    } else {
        // The four bytes above the tail's read as zero and stop it there.
        stops = zero_bytes(tail);
        if (stop_at_blank) stops |= bytes_equal(tail, ' ');
        tail &= low_bytes(first_marked(stops));
    }
    store64(call, head);
    store32(call + 8, static_cast<std::uint32_t>(tail));
    call[kCallMax] = '\0';
}

unsigned call_hash(std::string_view call) {
    unsigned h = 0;
    for (char c : call)
        h = ((h << 2) + (static_cast<unsigned char>(c) & 3u)) & 0xFFFFu;
    return h % static_cast<unsigned>(CallTable::kChains);
}

std::uint64_t full_call_hash(const char (&call)[kCallMax + 1]) {
    // The thirteenth byte is always zero.
    const std::uint64_t a = bytes::load64(call);
    const std::uint64_t b = bytes::load32(call + 8);
    std::uint64_t h = a * 0x9E3779B97F4A7C15u ^ (b + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return h;
}

CallTable::CallTable()
    : heads_(static_cast<CallEntry**>(std::calloc(kChains, sizeof(CallEntry*)))) {}

CallTable::~CallTable() {
    std::free(heads_);
}

namespace {

// The number of slots that holds n entries at most three quarters full.
std::size_t slots_for(std::size_t n) {
    std::size_t slots = 64;
    while (slots / 4 * 3 < n)
        slots *= 2;
    return slots;
}

}  // namespace

void CallTable::reserve(std::size_t n) {
    if (!chains_only_ && n > kGrowAt && n > grow_at_) grow(slots_for(n));
}

bool CallTable::make_room(std::size_t n) {
    if (!slots_ || size_ + n <= grow_at_) return true;
    return grow(slots_for(size_ + n)) || size_ + n <= full_at_;
}

void CallTable::link_in_chain(CallEntry* entry) {
    CallEntry** head = heads_ + call_hash(call_text(*entry));
    entry->next = *head;
    *head = entry;
}

CallEntry* CallTable::find_or_add(CallEntry* entry) {
    if (!slots_) {
        for (CallEntry* e = heads_[call_hash(call_text(*entry))]; e; e = e->next) {
            if (std::memcmp(e->call, entry->call, sizeof entry->call) == 0) return e;
        }
        link_in_chain(entry);
        ++size_;
        // Without memory for the slots the chains stay: slower, never wrong.
        if (size_ > kGrowAt && !chains_only_) grow(slots_for(size_ * 2));
        return entry;
    }
    const std::uint64_t hash = full_call_hash(entry->call);
    std::size_t i = home(hash);
    for (; slots_[i]; i = (i + 1) & mask_) {
        if (!tag_matches(slots_[i], hash)) continue;
        CallEntry* e = entry_of(slots_[i]);
        if (std::memcmp(e->call, entry->call, sizeof entry->call) == 0) return e;
    }
    if (!fits(entry)) {
        back_to_chains();
        link_in_chain(entry);
        ++size_;
        return entry;
    }
    if (size_ >= full_at_) return nullptr;
    slots_[i] = slot_of(entry, hash);
    ++size_;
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
// array or an entry cannot be held in a slot.
bool CallTable::grow(std::size_t slots) {
    MappedArray<Slot> fresh(slots);
    if (!fresh) return false;
    MappedArray<Slot> old = std::move(slots_);
    slots_ = std::move(fresh);
    const std::size_t mask = mask_;
    const unsigned shift = shift_;
    mask_ = slots - 1;
    shift_ = static_cast<unsigned>(64 - std::countr_zero(slots));
    if (old) {
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (old[i]) place(entry_of(old[i]), full_call_hash(entry_of(old[i])->call));
        }
    } else {
        for (std::size_t chain = 0; chain < kChains; ++chain) {
            for (CallEntry* e = heads_[chain]; e; e = e->next) {
                if (!fits(e)) {
                    chains_only_ = true;
                    slots_.reset();
                    mask_ = mask;
                    shift_ = shift;
                    return false;
                }
                place(e, full_call_hash(e->call));
            }
        }
        std::fill(heads_, heads_ + kChains, nullptr);
    }
    grow_at_ = slots / 4 * 3;
    full_at_ = slots - slots / 16;
    return true;
}

// For an entry that no slot can hold: every entry goes back into the
// chains, and the table keeps them from then on.
void CallTable::back_to_chains() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i]) link_in_chain(entry_of(slots_[i]));
    }
    slots_.reset();
    chains_only_ = true;
    grow_at_ = 0;
    full_at_ = 0;
}

CallList::~CallList() {
    std::free(items_);
}

bool CallList::make_room() {
    if (size_ < capacity_) return true;
    const std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    void* items = std::realloc(items_, capacity * sizeof(CallEntry*));
    if (!items) return false;
    items_ = static_cast<CallEntry**>(items);
    capacity_ = capacity;
    return true;
}

int compare_calls(const CallEntry* a, const CallEntry* b) {
    // Calls are zero-filled after their text and hold no zero byte, so the
    // arrays compare as the texts do.
    return std::memcmp(a->call, b->call, sizeof a->call);
}

namespace {

// An entry as the sort sees it: the first eight bytes of its call, most
// significant first, so that they order as the calls do, and the entry.
struct SortKey {
    std::uint64_t prefix;
    CallEntry* entry;
};

SortKey key_of(CallEntry* e) {
    return {__builtin_bswap64(bytes::load64(e->call)), e};
}

// The order of the calls; their last bytes are looked at only where the
// first eight agree.
bool key_less(const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::memcmp(a.entry->call + 8, b.entry->call + 8, sizeof a.entry->call - 8) < 0;
}

// Call byte k (0 to 7) of a key.
unsigned digit(const SortKey& key, unsigned k) {
    return static_cast<unsigned>(key.prefix >> (56 - 8 * k)) & 0xFF;
}

void insertion_sort(SortKey* keys, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const SortKey k = keys[i];
        std::size_t j = i;
        while (j > 0 && key_less(k, keys[j - 1])) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = k;
    }
}

constexpr std::size_t kSmallSort = 32;
constexpr unsigned kPrefixBytes = 8;

// Sorts n keys that agree in their call bytes before byte k, one byte at a
// time from byte k on, then by the rest of the calls; scratch has room for n
// keys. Every step keeps the order of keys it finds equal.
void radix_sort(SortKey* keys, SortKey* scratch, std::size_t n, unsigned k) {
    while (n > kSmallSort && k < kPrefixBytes) {
        std::size_t counts[256] = {};
        unsigned low = 255, high = 0;  // the bytes found lie from low to high
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned d = digit(keys[i], k);
            ++counts[d];
            low = d < low ? d : low;
            high = d > high ? d : high;
        }
        if (low == high) {
            // One byte for all of them: on to the next.
            ++k;
            continue;
        }
        std::size_t starts[256];
        std::size_t sum = 0;
        for (unsigned d = low; d <= high; ++d) {
            starts[d] = sum;
            sum += counts[d];
        }
        for (std::size_t i = 0; i < n; ++i)
            scratch[starts[digit(keys[i], k)]++] = keys[i];
        std::memcpy(keys, scratch, n * sizeof(SortKey));
        std::size_t begin = 0;
        for (unsigned d = low; d <= high; ++d) {
            if (counts[d] > 1) radix_sort(keys + begin, scratch, counts[d], k + 1);
            begin += counts[d];
        }
        return;
    }
    // Few keys, or keys whose calls begin with the same eight bytes.
    if (n > kSmallSort) {
        std::stable_sort(keys, keys + n, key_less);
    } else {
        insertion_sort(keys, n);
    }
}

}  // namespace

void sort_calls(CallList& list) {
    const std::size_t n = list.size();
    if (n < 2) return;

    // The entries are counted by the first two bytes of their calls, then
    // their keys dealt straight into a bucket for each, and each bucket is
    // sorted on its own in a scratch array of the largest bucket's size.
    constexpr std::size_t kBuckets = 1 << 16;
    CallEntry** items = list.begin();
    auto bucket = [](const CallEntry* e) {
        return static_cast<std::size_t>(static_cast<unsigned char>(e->call[0])) << 8 |
               static_cast<unsigned char>(e->call[1]);
    };
    MappedArray<SortKey> keys(n);
    MappedArray<std::size_t> starts(kBuckets + 1);
    MappedArray<SortKey> scratch;
    if (keys && starts) {
        for (std::size_t i = 0; i < n; ++i)
            ++starts[bucket(items[i]) + 1];
        std::size_t largest = 0;
        for (std::size_t b = 1; b <= kBuckets; ++b) {
            largest = std::max(largest, starts[b]);
            starts[b] += starts[b - 1];
        }
        scratch = MappedArray<SortKey>(largest);
    }
    if (!scratch) {
        // Short of memory (the run goes on after running out): sort the
        // pointers in place, looking at the calls at every comparison.
        std::sort(list.begin(), list.end(),
                  [](const CallEntry* a, const CallEntry* b) { return compare_calls(a, b) < 0; });
        return;
    }
    {
        // starts[b] moves on to the end of bucket b while it is filled.
        std::size_t* next = starts.data();
        for (std::size_t i = 0; i < n; ++i)
            keys[next[bucket(items[i])]++] = key_of(items[i]);
    }
    std::size_t begin = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const std::size_t end = starts[b];
        if (end - begin > 1) radix_sort(keys.data() + begin, scratch.data(), end - begin, 2);
        begin = end;
    }
    for (std::size_t i = 0; i < n; ++i)
        items[i] = keys[i].entry;
}

void parse_master_line(std::string_view line, CallEntry& entry) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() >= kMasterCallColumns + kBandFlags) {
        // A whole line: the call lies in its first kCallMax bytes, the flags
        // in the six bytes from column 15.
        load_call(entry.call, line.data(), true);
        std::uint64_t flags = bytes::load64(line.data() + kMasterCallColumns - 2) >> 16;
        flags |= ((bytes::zero_bytes(flags) & bytes::low_bytes(kBandFlags)) >> 7) * '0';
        bytes::store32(entry.bands, static_cast<std::uint32_t>(flags));
        entry.bands[4] = static_cast<char>(flags >> 32);
        entry.bands[5] = static_cast<char>(flags >> 40);
        entry.bands[kBandFlags] = '\0';
        return;
    }
    const std::size_t blank = line.find(' ');
    set_call(entry, line.substr(0, blank));
    for (std::size_t i = 0; i < kBandFlags; ++i) {
        const std::size_t column = kMasterCallColumns + i;
        const char c = column < line.size() ? line[column] : '\0';
        entry.bands[i] = c != '\0' ? c : '0';
    }
    entry.bands[kBandFlags] = '\0';
}

std::size_t format_master_line(const CallEntry& entry, char* out) {
    using namespace bytes;
    const std::uint64_t flags = load_bytes(entry.bands, kBandFlags);
    if (!(zero_bytes(flags) & low_bytes(kBandFlags))) {
        // Six flags: the call with its zero bytes turned blank, two blanks,
        // the flags.
        std::uint64_t head = load64(entry.call);
        std::uint64_t tail = load32(entry.call + 8);
        const unsigned length = first_marked(zero_bytes(head));
        if (length < 8) {
            head &= low_bytes(length);
            tail = 0;
        } else {
            tail &= low_bytes(first_marked(zero_bytes(tail)));
        }
        head |= (zero_bytes(head) >> 7) * ' ';
        tail |= (zero_bytes(tail) >> 7) * ' ';
        store64(out, head);
        store32(out + 8, static_cast<std::uint32_t>(tail));
        store64(out + kCallMax, flags << 16 | 0x2020);
        out[kMasterLineSize - 1] = '\n';
        return kMasterLineSize;
    }
    logfile::TextCursor line(out);
    line.left_exact(call_text(entry), kMasterCallColumns);
    // Flags read from a master line are always six characters; "%6.6s"
    // would right-align fewer.
    std::size_t flags_length = 0;
    while (flags_length < kBandFlags && entry.bands[flags_length] != '\0')
        ++flags_length;
    line.right({entry.bands, flags_length}, kBandFlags);
    line.put('\n');
    return static_cast<std::size_t>(line.pos() - out);
}

}  // namespace qsl
