#include "logcab/fast_check.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "logfile/processors.h"
#include "logfile/utc.h"

namespace logcab {

namespace {

constexpr int kKeyBits = 4;  // times_ holds seconds * 16 + key
constexpr std::uint64_t kLong = 1ULL << 63;

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 32);
}

bool is_dropped(std::string_view a, std::string_view b, std::size_t skip) {
    return a.size() + 1 == b.size() && std::memcmp(a.data(), b.data(), skip) == 0 &&
           std::memcmp(a.data() + skip, b.data() + skip + 1, a.size() - skip) == 0;
}

// The polynomial hash of a text: the sum of its characters times P to the
// power of their place, plus its length times L. The hash of a text with
// one character dropped, which is that of the shorter text, follows from
// the sums before each place without a second look at the characters (P
// is odd, so it has an inverse).
constexpr std::uint64_t kP = 0x100000001B3ULL;
constexpr std::uint64_t kL = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t inverse(std::uint64_t a) {
    std::uint64_t x = a;  // Newton's steps, each doubling the bits that are right
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr std::uint64_t kPInverse = inverse(kP);
static_assert(kP * kPInverse == 1);

// The sums of a text before each place (sums[0] = 0, sums[n] the whole)
// and the powers of P.
struct Sums {
    std::uint64_t before[17];
    std::uint64_t power[17];
    std::size_t size;
    explicit Sums(std::string_view s) : size(s.size()) {
        before[0] = 0;
        power[0] = 1;
        for (std::size_t i = 0; i < s.size(); ++i) {
            power[i + 1] = power[i] * kP;
            before[i + 1] = before[i] + static_cast<unsigned char>(s[i]) * power[i];
        }
    }
    std::uint64_t whole() const { return before[size] + size * kL; }
    std::uint64_t dropped(std::size_t at) const {
        return before[at] + (before[size] - before[at + 1]) * kPInverse + (size - 1) * kL;
    }
};

// A call's text as two words, to be compared but for one character.
struct Halves {
    std::uint64_t low = 0, high = 0;
    Halves() = default;
    explicit Halves(const char (&bytes)[16]) {
        std::memcpy(&low, bytes, 8);
        std::memcpy(&high, bytes + 8, 8);
    }
    // Every bit but those of the character at skip.
    static Halves all_but(std::size_t skip) {
        Halves m;
        m.low = m.high = ~std::uint64_t{0};
        (skip < 8 ? m.low : m.high) &= ~(std::uint64_t{0xFF} << (8 * (skip % 8)));
        return m;
    }
    // Whether the texts, of the same length, are the same but (perhaps)
    // where the mask is clear.
    bool same_but(const Halves& o, const Halves& mask) const {
        return (((low ^ o.low) & mask.low) | ((high ^ o.high) & mask.high)) == 0;
    }
};

std::size_t table_bits(std::size_t entries) {
    int bits = 6;
    while ((std::size_t{1} << bits) < 2 * entries)
        ++bits;
    return static_cast<std::size_t>(bits);
}

// A set of hashes that may say yes for one that is not in it, never no
// for one that is: a bit for each, by the hash's low bits.
class Filter {
  public:
    Filter() = default;
    explicit Filter(std::size_t bits)
        : words_((std::size_t{1} << bits) / 64), mask_((std::size_t{1} << bits) - 1) {}
    void set(std::uint64_t h) { words_[(h & mask_) >> 6] |= std::uint64_t{1} << (h & 63); }
    bool has(std::uint64_t h) const { return (words_[(h & mask_) >> 6] >> (h & 63) & 1) != 0; }

  private:
    std::vector<std::uint64_t> words_;
    std::size_t mask_ = 0;
};

// Sorts the values by their digits of 11 bits from the lowest, each pass
// keeping the order of the one before, as many passes as the spread of
// the values needs.
void sort_times(std::vector<std::int64_t>& values) {
    if (values.size() < 2) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const std::int64_t least = *low;
    const auto spread = static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(least);
    constexpr int kDigit = 11;
    std::vector<std::int64_t> other(values.size());
    for (int shift = 0; shift < 64 && (spread >> shift) != 0; shift += kDigit) {
        std::vector<std::size_t> at((std::size_t{1} << kDigit) + 1, 0);
        const auto digit = [&](std::int64_t v) {
            return ((static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(least)) >> shift) &
                   ((std::uint64_t{1} << kDigit) - 1);
        };
        for (const std::int64_t v : values)
            ++at[digit(v) + 1];
        for (std::size_t d = 1; d < at.size(); ++d)
            at[d] += at[d - 1];
        for (const std::int64_t v : values)
            other[at[digit(v)]++] = v;
        values.swap(other);
    }
}

// The parts of a report's line, put at p, each giving the place after it.
char* put_text(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}
// Right-aligned in width columns.
char* put_number(char* p, std::uint64_t v, std::size_t width) {
    char digits[24];
    const auto n = static_cast<std::size_t>(std::to_chars(digits, digits + 24, v).ptr - digits);
    for (std::size_t i = n; i < width; ++i)
        *p++ = ' ';
    return put_text(p, {digits, n});
}
// Left-aligned in width columns.
char* put_left(char* p, std::string_view text, std::size_t width) {
    p = put_text(p, text);
    for (std::size_t i = text.size(); i < width; ++i)
        *p++ = ' ';
    return p;
}
constexpr std::string_view kBandNames[logfile::kBandCount] = {"160", "80", "40", "20", "15", "10"};
// Right-aligned in width columns.
char* put_right(char* p, std::string_view text, std::size_t width) {
    for (std::size_t i = text.size(); i < width; ++i)
        *p++ = ' ';
    return put_text(p, text);
}
// A band's name, right-aligned in 6 columns.
char* put_band(char* p, int band) {
    return put_right(p, kBandNames[band], 6);
}

// YYYY-MM-DD HHMM of a time, the date made once for each run of times on
// one day.
class When {
  public:
    char* put(char* p, std::int64_t seconds) {
        const logfile::DaySplit split = logfile::split_day(seconds);
        if (split.day != day_) {
            const logfile::UtcTime tm = logfile::utc_breakdown(seconds);
            digits(date_, 1900 + tm.year, 4);
            date_[4] = '-';
            digits(date_ + 5, tm.mon + 1, 2);
            date_[7] = '-';
            digits(date_ + 8, tm.mday, 2);
            date_[10] = ' ';
            day_ = split.day;
        }
        std::memcpy(p, date_, 11);
        digits(p + 11, split.hour(), 2);
        digits(p + 13, split.minute(), 2);
        return p + 15;
    }

  private:
    static void digits(char* s, int v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            s[i] = static_cast<char>('0' + v % 10);
    }
    std::int64_t day_ = INT64_MIN;
    char date_[11] = {};
};

}  // namespace

unsigned default_check_threads() {
    return static_cast<unsigned>(logfile::usable_processors(8));
}

std::uint64_t call_code(std::string_view call) {
    if (call.size() <= 9) {
        std::uint64_t code = 0;
        bool plain = !call.empty();
        for (const char c : call) {
            plain = plain && c > ' ' && c <= '~';
            code = code * 95 + static_cast<std::uint64_t>(static_cast<unsigned char>(c) - 0x20);
        }
        if (plain) return code;
    }
    std::uint64_t h = 0xCBF29CE484222325ULL ^ call.size();
    for (const char c : call)
        h = (h ^ static_cast<unsigned char>(c)) * kP;
    return kLong | (mix(h) >> 1);
}

FastContactCheck::FastContactCheck(bool by_mode, int break_minutes, unsigned threads)
    : ContactCheck(by_mode, break_minutes),
      threads_(threads == 0 ? default_check_threads() : threads),
      part_starts_((std::size_t{1} << kPartBits) + 1, 0) {}

void FastContactCheck::reserve(std::size_t contacts) {
    ContactCheck::reserve(contacts);
    codes_.reserve(contacts);
}

void FastContactCheck::add(std::int64_t place, std::string_view call, int band, int mode,
                           std::int64_t seconds) {
    const std::uint64_t code = call_code(call);
    const auto contact = static_cast<std::uint32_t>(places_.size());
    if (code >= kLong) long_texts_.emplace_back(contact, text_key(call));
    codes_.push_back(code);
    const int key = by_mode_ ? band + logfile::kBandCount * mode : band;
    places_.push_back(static_cast<std::uint32_t>(place));
    times_.push_back(seconds * (1 << kKeyBits) + key);
    ++written_[band];
    ++contacts_;
}

FastContactCheck::CallText FastContactCheck::call_text_of(std::uint32_t contact,
                                                          std::uint64_t code) const {
    if (code >= kLong) {
        const auto at = std::lower_bound(long_texts_.begin(), long_texts_.end(), contact,
                                         [](const std::pair<std::uint32_t, CallText>& l,
                                            std::uint32_t c) { return l.first < c; });
        return at->second;
    }
    // The digits of the code, the last character first.
    char reversed[9];
    std::size_t n = 0;
    for (; code != 0; code /= 95)
        reversed[n++] = static_cast<char>(code % 95 + 0x20);
    CallText t;
    for (std::size_t i = 0; i < n; ++i)
        t.bytes[i] = reversed[n - 1 - i];
    t.bytes[15] = static_cast<char>(n);
    return t;
}

// A slot of a part's table: a call's code, its first contact, the keys it
// was worked on, whether more than once, and the place of its first
// contact on each key.
struct FastContactCheck::PartSlot {
    std::uint64_t code = 0;
    std::uint32_t first = 0;
    std::uint16_t keys = 0;
    std::uint16_t twice = 0;
    std::uint32_t first_places[2 * logfile::kBandCount] = {};
};

void FastContactCheck::sort_part(std::size_t part, std::vector<PartSlot>& table) {
    const std::uint32_t* const contacts = order_.get() + part_starts_[part];
    const std::size_t n = part_starts_[part + 1] - part_starts_[part];
    if (n == 0) return;
    // The table holds a part's calls at most half full: it starts with
    // room for a call every other contact, and grows for more.
    int bits = 4;
    while ((std::size_t{1} << bits) < n && bits < 16)
        ++bits;
    std::size_t used = 0;
    table.assign(std::size_t{1} << bits, PartSlot{});
    const auto home = [&](std::uint64_t code) {
        // The bits below those that chose the part.
        return (mix(code) >> (64 - kPartBits - bits)) & ((std::size_t{1} << bits) - 1);
    };
    const auto same = [&](const PartSlot& s, std::uint64_t code, std::uint32_t contact) {
        return s.code == code &&
               (code < kLong || call_text_of(s.first, code) == call_text_of(contact, code));
    };
    std::vector<PartSlot> old;
    // The contacts of a part lie far apart in the log: their fields are
    // fetched a few contacts ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t j = 0; j < n; ++j) {
        if (j + kAhead < n) {
            const std::uint32_t later = contacts[j + kAhead];
            __builtin_prefetch(&codes_[later]);
            __builtin_prefetch(&times_[later]);
            __builtin_prefetch(&places_[later]);
        }
        const std::uint32_t contact = contacts[j];
        const std::uint64_t code = codes_[contact];
        std::size_t mask = table.size() - 1;
        std::size_t i = home(code);
        while (table[i].code != 0 && !same(table[i], code, contact))
            i = (i + 1) & mask;
        if (table[i].code == 0 && 2 * (used + 1) > table.size()) {
            old.swap(table);
            ++bits;
            table.assign(std::size_t{1} << bits, PartSlot{});
            mask = table.size() - 1;
            for (const PartSlot& s : old) {
                if (s.code == 0) continue;
                std::size_t k = home(s.code);
                while (table[k].code != 0)
                    k = (k + 1) & mask;
                table[k] = s;
            }
            i = home(code);
            while (table[i].code != 0)
                i = (i + 1) & mask;
        }
        PartSlot& s = table[i];
        if (s.code == 0) {
            ++used;
            s.code = code;
            s.first = contact;
        }
        firsts_[contact] = s.first;
        const unsigned key = static_cast<unsigned>(times_[contact]) & ((1u << kKeyBits) - 1);
        const auto bit = static_cast<std::uint16_t>(1u << key);
        if ((s.keys & bit) != 0) {
            repeats_[contact] = s.first_places[key];
            s.twice = 1;
        } else {
            repeats_[contact] = 0;
            s.first_places[key] = places_[contact];
            if (s.keys != 0) s.twice = 1;
            s.keys = static_cast<std::uint16_t>(s.keys | bit);
        }
    }
    for (const PartSlot& s : table)
        if (s.code != 0) repeats_[s.first] = std::uint32_t{s.keys} | (std::uint32_t{s.twice} << 16);
}

void FastContactCheck::deal_out() {
    // Each thread counts the contacts of each part in a stretch of the
    // log, then puts them in their places: the stretches one after
    // another within each part, so that a part holds its contacts in the
    // order of the log.
    constexpr std::size_t kParts = std::size_t{1} << kPartBits;
    const std::size_t n = codes_.size();
    const std::size_t stretches = threads_;
    const std::size_t stretch = (n + stretches - 1) / stretches;
    std::vector<std::uint32_t> at(stretches * kParts, 0);
    const auto part_of = [&](std::size_t i) { return mix(codes_[i]) >> (64 - kPartBits); };
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        for (std::size_t i = s * stretch; i < std::min(n, (s + 1) * stretch); ++i)
            ++at[s * kParts + part_of(i)];
    });
    std::uint32_t sum = 0;
    for (std::size_t p = 0; p < kParts; ++p) {
        part_starts_[p] = sum;
        for (std::size_t s = 0; s < stretches; ++s) {
            const std::uint32_t count = at[s * kParts + p];
            at[s * kParts + p] = sum;
            sum += count;
        }
    }
    part_starts_[kParts] = sum;
    order_.reset(new std::uint32_t[n]);
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        for (std::size_t i = s * stretch; i < std::min(n, (s + 1) * stretch); ++i)
            order_[at[s * kParts + part_of(i)]++] = static_cast<std::uint32_t>(i);
    });
}

void FastContactCheck::finish() {
    const std::size_t n = places_.size();
    for (std::unique_ptr<std::uint32_t[]>* v : {&firsts_, &repeats_})
        v->reset(new std::uint32_t[n]);
    deal_out();
    {
        std::vector<std::vector<PartSlot>> tables(threads_);
        logfile::parallel_for(
            threads_, std::size_t{1} << kPartBits,
            [&](std::size_t part, unsigned worker) { sort_part(part, tables[worker]); });
    }
    order_.reset();
    // The ids in the order of the log, handed out over stretches of it: a
    // stretch's first id follows the first contacts of those before, and
    // its first dupe and unique the dupes and uniques before. Then every
    // other contact takes the id of its call's first contact, which has
    // it in repeats_.
    const std::size_t stretches = threads_;
    const std::size_t stretch = (n + stretches - 1) / stretches;
    const auto in_stretch = [&](std::size_t s, auto f) {
        for (std::size_t i = s * stretch; i < std::min(n, (s + 1) * stretch); ++i)
            f(static_cast<std::uint32_t>(i));
    };
    const auto is_first = [&](std::uint32_t i) { return firsts_[i] == i; };
    struct Counts {
        std::uint32_t calls = 0, dupes = 0, uniques = 0;
        std::int64_t band_dupes[logfile::kBandCount] = {};
    };
    std::vector<Counts> counts(stretches);
    // Counted in locals: the threads' counts lie side by side.
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        Counts c;
        in_stretch(s, [&](std::uint32_t i) {
            if (!is_first(i)) {
                c.dupes += repeats_[i] != 0 ? 1u : 0u;
                return;
            }
            ++c.calls;
            c.uniques += (repeats_[i] >> 16) == 0 ? 1u : 0u;
        });
        counts[s] = c;
    });
    // Each stretch's counts become the place of its first in the lists.
    Counts all;
    for (Counts& c : counts) {
        all.calls += std::exchange(c.calls, all.calls);
        all.dupes += std::exchange(c.dupes, all.dupes);
        all.uniques += std::exchange(c.uniques, all.uniques);
    }
    uniques_ = all.uniques;
    // Each list is cleared as it grows, page by page: the lists side by
    // side.
    logfile::parallel_for(threads_, 3, [&](std::size_t list) {
        if (list == 0) texts_.resize(all.calls);
        if (list == 1) calls_.resize(all.calls);
        if (list == 2) {
            dupes_.resize(all.dupes);
            unique_calls_.resize(all.uniques);
            unique_texts_.resize(all.uniques);
        }
    });
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        std::uint32_t id = counts[s].calls;
        std::uint32_t unique = counts[s].uniques;
        in_stretch(s, [&](std::uint32_t i) {
            if (!is_first(i)) return;
            const CallText text = call_text_of(i, codes_[i]);
            texts_[id] = text;
            Call& c = calls_[id];
            c.count = (repeats_[i] >> 16) != 0 ? 2 : 1;  // once, or more
            c.first_place = places_[i];
            c.keys = static_cast<std::uint16_t>(repeats_[i]);
            c.first_band = static_cast<std::uint8_t>((times_[i] & ((1 << kKeyBits) - 1)) %
                                                     logfile::kBandCount);
            if (c.count == 1) {
                unique_calls_[unique] = id;
                unique_texts_[unique++] = text;
            }
            repeats_[i] = id++;
        });
    });
    // The dupes of each stretch, in their order, from its place in
    // dupes_ on.
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        Counts c = counts[s];
        std::uint32_t at = c.dupes;
        in_stretch(s, [&](std::uint32_t i) {
            if (is_first(i) || repeats_[i] == 0) return;
            const auto key = static_cast<std::uint8_t>(times_[i] & ((1 << kKeyBits) - 1));
            const auto band = static_cast<std::uint8_t>(key % logfile::kBandCount);
            ++c.band_dupes[band];
            dupes_[at++] = {
                places_[i], repeats_[firsts_[i]], repeats_[i], times_[i] >> kKeyBits, band, key};
        });
        counts[s] = c;
    });
    for (const Counts& c : counts)
        for (int b = 0; b < logfile::kBandCount; ++b)
            band_dupes_[b] += c.band_dupes[b];
    for (std::unique_ptr<std::uint32_t[]>* v : {&firsts_, &repeats_})
        v->reset();
    std::vector<std::uint32_t>().swap(places_);
    std::vector<std::uint64_t>().swap(codes_);
    std::vector<std::pair<std::uint32_t, CallText>>().swap(long_texts_);
    // The times are sorted on a thread of their own while the near calls
    // are looked for.
    std::thread sorter;
    if (threads_ > 1) {
        try {
            sorter = logfile::quiet_thread([this] { sort_times(times_); });
        } catch (const std::system_error&) {
            // Sorted here, in its turn.
        }
    }
    if (uniques_ > 0) find_near();
    std::vector<std::uint32_t>().swap(unique_calls_);
    std::vector<CallText>().swap(unique_texts_);
    if (sorter.joinable()) {
        sorter.join();
    } else {
        sort_times(times_);
    }
    sum_up();
}

void FastContactCheck::sum_up() {
    // Over stretches of the times in order, each with the hours it holds,
    // its gaps and the best windows that open in it; then the stretches
    // put together, an hour split between two counted as one.
    const std::size_t n = times_.size();
    const std::size_t stretches = threads_;
    const std::size_t stretch = (n + stretches - 1) / stretches;
    const std::size_t call_stretch = (calls_.size() + stretches - 1) / stretches;
    const auto at = [&](std::size_t i) { return times_[i] >> kKeyBits; };
    struct Part {
        std::vector<HourRow> hours;
        Best best[2];
        std::int64_t operating = 0;
        std::int64_t band_calls[logfile::kBandCount] = {};
    };
    std::vector<Part> parts(stretches);
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        Part& part = parts[s];
        const std::size_t begin = s * stretch, end = std::min(n, begin + stretch);
        for (std::size_t i = begin; i < end; ++i) {
            const std::int64_t seconds = at(i);
            const std::int64_t hour = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
            if (part.hours.empty() || part.hours.back().hour != hour)
                part.hours.push_back({hour, {}});
            ++part.hours.back().contacts[(times_[i] & ((1 << kKeyBits) - 1)) % logfile::kBandCount];
            if (i > 0 && seconds - at(i - 1) < break_seconds_)
                part.operating += seconds - at(i - 1);
        }
        const std::int64_t widths[2] = {60 * 60, 10 * 60};
        for (int w = 0; w < 2; ++w) {
            Best& best = part.best[w];
            for (std::size_t i = begin, j = begin; i < end; ++i) {
                const std::int64_t last = at(i) + widths[w];
                while (j < n && at(j) < last)
                    ++j;
                if (j - i > best.contacts) best = {j - i, i};
            }
        }
        const std::size_t calls_end = std::min(calls_.size(), (s + 1) * call_stretch);
        for (std::size_t id = s * call_stretch; id < calls_end; ++id) {
            for (int b = 0; b < logfile::kBandCount; ++b) {
                const unsigned both = (1u << b) | (1u << (b + logfile::kBandCount));
                part.band_calls[b] += (calls_[id].keys & both) != 0 ? 1 : 0;
            }
        }
    });
    for (const Part& part : parts) {
        for (const HourRow& row : part.hours) {
            if (hours_.empty() || hours_.back().hour != row.hour) {
                hours_.push_back(row);
            } else {
                for (int b = 0; b < logfile::kBandCount; ++b)
                    hours_.back().contacts[b] += row.contacts[b];
            }
        }
        for (int w = 0; w < 2; ++w)
            if (part.best[w].contacts > best_[w].contacts) best_[w] = part.best[w];
        operating_ += part.operating;
        for (int b = 0; b < logfile::kBandCount; ++b)
            band_calls_[b] += part.band_calls[b];
    }
}

void FastContactCheck::write_fast_summary(logfile::DosTextWriter& out,
                                          std::string_view heading) const {
    out.write(heading);
    out.write("\n");
    constexpr std::size_t kMaxLine = 128;
    char* line = nullptr;
    const auto begin = [&] { return line = out.begin_line(kMaxLine); };
    // Ends the line at p, the blanks at its end left out.
    const auto end = [&](char* p) {
        while (p > line && p[-1] == ' ')
            --p;
        *p++ = '\n';
        out.end_single_line(line, static_cast<std::size_t>(p - line));
    };
    // A count right-aligned in width columns, "." for none.
    const auto put_count = [](char* p, std::uint64_t v, std::size_t width) {
        if (v != 0) return put_number(p, v, width);
        for (std::size_t i = 1; i < width; ++i)
            *p++ = ' ';
        *p++ = '.';
        return p;
    };

    out.write("\nContacts by band\n\n band  written  dupes  calls\n");
    std::int64_t all_dupes = 0;
    for (int b = 0; b < logfile::kBandCount; ++b) {
        all_dupes += band_dupes_[b];
        if (written_[b] == 0) continue;
        char* p = put_right(begin(), kBandNames[b], 5);
        p = put_number(p, static_cast<std::uint64_t>(written_[b]), 9);
        p = put_number(p, static_cast<std::uint64_t>(band_dupes_[b]), 7);
        end(put_number(p, static_cast<std::uint64_t>(band_calls_[b]), 7));
    }
    {
        char* p = put_text(begin(), "total");
        p = put_number(p, static_cast<std::uint64_t>(contacts()), 9);
        p = put_number(p, static_cast<std::uint64_t>(all_dupes), 7);
        end(put_number(p, calls_.size(), 7));
    }

    out.write("\nContacts per UTC hour\n\n");
    {
        char* p = put_text(begin(), "date       hour");
        for (int b = 0; b < logfile::kBandCount; ++b)
            p = put_band(p, b);
        end(put_text(p, "  total"));
    }
    std::uint64_t total[logfile::kBandCount] = {};
    When when;
    for (const HourRow& row : hours_) {
        char* p = when.put(begin(), row.hour * 3600);
        std::uint64_t sum = 0;
        for (int b = 0; b < logfile::kBandCount; ++b) {
            p = put_count(p, row.contacts[b], 6);
            sum += row.contacts[b];
            total[b] += row.contacts[b];
        }
        end(put_number(p, sum, 7));
    }
    {
        char* p = put_text(begin(), "total          ");
        for (int b = 0; b < logfile::kBandCount; ++b)
            p = put_count(p, total[b], 6);
        end(put_number(p, static_cast<std::uint64_t>(contacts()), 7));
    }
    out.write("\n");

    for (int w = 0; w < 2; ++w) {
        char* p = put_text(begin(), w == 0 ? "Best 60 minutes: " : "Best 10 minutes: ");
        const Best& best = best_[w];
        if (best.contacts == 0) {
            end(put_text(p, "none"));
            continue;
        }
        p = put_number(p, best.contacts, 0);
        p = put_text(p, best.contacts == 1 ? " contact from " : " contacts from ");
        end(when.put(p, times_[best.start] >> kKeyBits));
    }
    char* p = put_text(begin(), "Operating time: ");
    p = put_number(p, static_cast<std::uint64_t>(operating_ / 3600), 0);
    const auto minutes = static_cast<char>(operating_ / 60 % 60);
    p = put_text(p, " h ");
    *p++ = static_cast<char>('0' + minutes / 10);
    *p++ = static_cast<char>('0' + minutes % 10);
    p = put_text(p, " min (breaks of ");
    char digits[24];
    p = put_text(
        p, {digits, static_cast<std::size_t>(
                        std::to_chars(digits, digits + 24, break_seconds_ / 60).ptr - digits)});
    end(put_text(p, " minutes or more left out)"));
}

std::int64_t FastContactCheck::near_call(std::string_view call) const {
    // For the tests: the calls in turn.
    for (std::uint32_t id = 0; id < texts_.size(); ++id) {
        if (text_of(id) != call) continue;
        return calls_[id].count == 1 ? static_cast<std::int64_t>(calls_[id].near) - 1 : -1;
    }
    return -1;
}

void FastContactCheck::find_near() {
    const std::vector<std::uint32_t>& uniques = unique_calls_;
    const std::vector<CallText>& unique_texts = unique_texts_;

    // A call one character away from a unique is found by the hash of a
    // text: the hash of a text with one character dropped is that of the
    // shorter text (see Sums). A table of the uniques holds each unique
    // whole and with each of its characters dropped in turn; each call of
    // the log is looked up whole (a unique with one character dropped is
    // the call: the call has one dropped) and with each of its characters
    // dropped in turn (the call without it is the unique: one added; or the
    // call and the unique without their character at the same place are
    // the same: one changed there). The table is dealt out to kParts by
    // some bits of the hashes that do not choose a slot, each made on its
    // own, then the calls are looked up in stretches. A slot holds the high
    // half of the hash and the unique's place + 1 in uniques; uniques of
    // one hash take slots one after another, and each is tested. A filter
    // of the hashes answers most looks without the table. The least id
    // found for each unique is kept in near, whichever thread found which.
    constexpr std::size_t kParts = 16;
    const auto part_of = [](std::uint64_t h) { return (h >> 32) & (kParts - 1); };
    constexpr std::uint64_t kHigh = 0xFFFFFFFF00000000ULL;
    struct Part {
        std::vector<std::uint64_t> slots;
        Filter filter;
        std::size_t mask = 0;
        int shift = 0;
    };
    std::vector<Part> parts(kParts);
    // Calls f(hash, k) for each hash of a unique k in the table.
    const auto each_entry = [&](std::uint32_t k, auto f) {
        const Sums sums(unique_texts[k].text());
        f(mix(sums.whole()));
        for (std::size_t at = 0; at < sums.size; ++at)
            f(mix(sums.dropped(at)));
    };
    // The hashes of stretches of the uniques, each dealt out to the parts,
    // then each part's table from what every stretch gave it.
    using Entries = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    const std::size_t unique_stretches = std::min<std::size_t>(uniques.size(), 4 * threads_);
    const std::size_t unique_stretch = (uniques.size() + unique_stretches - 1) / unique_stretches;
    std::vector<Entries> dealt(unique_stretches * kParts);
    logfile::parallel_for(threads_, unique_stretches, [&](std::size_t s) {
        const std::size_t end = std::min(uniques.size(), (s + 1) * unique_stretch);
        for (auto k = static_cast<std::uint32_t>(s * unique_stretch); k < end; ++k)
            each_entry(k,
                       [&](std::uint64_t h) { dealt[s * kParts + part_of(h)].emplace_back(h, k); });
    });
    logfile::parallel_for(threads_, kParts, [&](std::size_t p) {
        std::size_t count = 0;
        for (std::size_t s = 0; s < unique_stretches; ++s)
            count += dealt[s * kParts + p].size();
        Part& part = parts[p];
        const std::size_t bits = table_bits(count);
        part.slots.assign(std::size_t{1} << bits, 0);
        part.filter = Filter(bits + 2);
        part.mask = part.slots.size() - 1;
        part.shift = 64 - static_cast<int>(bits);
        for (std::size_t s = 0; s < unique_stretches; ++s) {
            for (const auto& [h, k] : dealt[s * kParts + p]) {
                part.filter.set(h);
                std::size_t i = h >> part.shift;
                while (part.slots[i] != 0)
                    i = (i + 1) & part.mask;
                part.slots[i] = (h & kHigh) | (std::uint64_t{k} + 1);
            }
            Entries().swap(dealt[s * kParts + p]);
        }
    });

    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::atomic<std::uint32_t>> near(uniques.size());
    for (std::atomic<std::uint32_t>& v : near)
        v.store(kNone, std::memory_order_relaxed);
    // Calls test(k) for each unique k whose hash is the one given, unless
    // a call before id is its near call already.
    const auto look = [&](std::uint64_t h, std::uint32_t id, auto test) {
        const Part& part = parts[part_of(h)];
        if (!part.filter.has(h)) return;
        for (std::size_t i = h >> part.shift; part.slots[i] != 0; i = (i + 1) & part.mask) {
            const std::uint64_t slot = part.slots[i];
            if (((slot ^ h) & kHigh) != 0) continue;
            const auto k = static_cast<std::uint32_t>(slot) - 1;
            if (near[k].load(std::memory_order_relaxed) > id && uniques[k] != id && test(k)) {
                std::uint32_t old = near[k].load(std::memory_order_relaxed);
                while (id < old &&
                       !near[k].compare_exchange_weak(old, id, std::memory_order_relaxed)) {
                }
            }
        }
    };
    const std::size_t stretches = std::min<std::size_t>(calls_.size(), 16 * threads_);
    const std::size_t stretch = (calls_.size() + stretches - 1) / stretches;
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        const std::size_t end = std::min(calls_.size(), (s + 1) * stretch);
        for (auto id = static_cast<std::uint32_t>(s * stretch); id < end; ++id) {
            const std::string_view call = text_of(id);
            const Sums sums(call);
            look(mix(sums.whole()), id, [&](std::uint32_t k) {
                const std::string_view u = unique_texts[k].text();
                for (std::size_t at = 0; at < u.size(); ++at)
                    if (is_dropped(call, u, at)) return true;
                return false;
            });
            const Halves text(texts_[id].bytes);
            for (std::size_t at = 0; at < call.size(); ++at) {
                const Halves mask_out = Halves::all_but(at);
                look(mix(sums.dropped(at)), id, [&](std::uint32_t k) {
                    const std::string_view u = unique_texts[k].text();
                    return text.same_but(Halves(unique_texts[k].bytes), mask_out) ||
                           is_dropped(u, call, at);
                });
            }
        }
    });
    for (std::size_t k = 0; k < uniques.size(); ++k) {
        const std::uint32_t id = near[k].load(std::memory_order_relaxed);
        if (id != kNone) calls_[uniques[k]].near = id + 1;
    }
}

void FastContactCheck::write(logfile::OutputFile& file, std::string_view heading) const {
    // The report in pieces: the summary, then the dupes and the uniques in
    // stretches, each stretch's lines made on a thread into a buffer of its
    // own. A piece goes to the file as soon as those before it are there,
    // written by whichever thread finds it ready (the summary, first, is
    // written straight to the file), so that the file is written while the
    // other pieces are being made.
    constexpr std::size_t kMaxLine = 128;
    constexpr std::size_t kDupesAPiece = 8192;
    constexpr std::size_t kCallsAPiece = 8192;
    const std::size_t dupe_pieces =
        std::max<std::size_t>(1, (dupes_.size() + kDupesAPiece - 1) / kDupesAPiece);
    const std::size_t unique_pieces =
        uniques_ == 0 ? 1
                      : std::max<std::size_t>(1, (calls_.size() + kCallsAPiece - 1) / kCallsAPiece);
    struct Piece {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::atomic<bool> ready{false};
    };
    std::vector<Piece> pieces(1 + dupe_pieces + unique_pieces);
    std::mutex writer;                 // held by the thread that writes
    std::atomic<std::size_t> next{0};  // the first piece not yet in the file
    // Writes the pieces that are ready, in order, unless another thread is
    // at it; a piece made ready as that thread lets go is seen after.
    const auto drain = [&] {
        for (;;) {
            {
                const std::unique_lock<std::mutex> hold(writer, std::try_to_lock);
                if (!hold.owns_lock()) return;
                std::size_t i = next.load(std::memory_order_relaxed);
                for (; i < pieces.size() && pieces[i].ready.load(std::memory_order_acquire); ++i) {
                    file.write(pieces[i].text.get(), pieces[i].size);
                    pieces[i].text.reset();
                }
                next.store(i, std::memory_order_release);
            }
            std::atomic_thread_fence(std::memory_order_seq_cst);
            const std::size_t i = next.load(std::memory_order_acquire);
            if (i == pieces.size() || !pieces[i].ready.load(std::memory_order_acquire)) return;
        }
    };
    // A piece's lines, each made in place, the blanks at its end left out.
    const auto make = [&](Piece& piece, std::size_t lines, std::string_view lead, auto put_lines) {
        piece.text.reset(new char[lead.size() + lines * (kMaxLine + 2)]);
        char* p = put_text(piece.text.get(), lead);
        put_lines(
            [&](char* line, char* end) {
                while (end > line && end[-1] == ' ')
                    --end;
                *end++ = '\r';
                *end++ = '\n';
                return end;
            },
            p);
        piece.size = static_cast<std::size_t>(p - piece.text.get());
    };
    const auto count_line = [](std::string_view title, std::int64_t n, bool with_list,
                               std::string_view header) {
        char count[24];
        std::string text(title);
        text.append(count, std::to_chars(count, count + 24, n).ptr);
        text += "\r\n";
        if (with_list) text.append("\r\n").append(header).append("\r\n");
        return text;
    };
    const std::string dupes_lead =
        count_line("\r\nDupes: ", dupes(), !dupes_.empty(),
                   " record  call           band  time             repeats");
    const std::string uniques_lead =
        count_line("\r\nUniques (calls worked once): ", uniques_, uniques_ > 0,
                   " record  call           band  near call");
    const auto make_dupes = [&](Piece& piece, std::size_t stretch) {
        const std::size_t begin = stretch * kDupesAPiece;
        const std::size_t end = std::min(dupes_.size(), begin + kDupesAPiece);
        make(piece, end - begin, stretch == 0 ? std::string_view(dupes_lead) : std::string_view(""),
             [&](auto end_line, char*& p) {
                 When when;
                 for (std::size_t i = begin; i < end; ++i) {
                     const Dupe& d = dupes_[i];
                     char* const line = p;
                     p = put_number(line, d.place, 7);
                     p = put_left(put_text(p, "  "), text_of(d.call), 13);
                     p = put_band(p, d.band);
                     p = when.put(put_text(p, "  "), d.seconds);
                     p = end_line(line, put_number(p, d.repeats, 9));
                 }
             });
    };
    const auto make_uniques = [&](Piece& piece, std::size_t stretch) {
        const std::size_t begin = uniques_ == 0 ? 0 : stretch * kCallsAPiece;
        const std::size_t end = uniques_ == 0 ? 0 : std::min(calls_.size(), begin + kCallsAPiece);
        std::size_t lines = 0;
        for (std::size_t id = begin; id < end; ++id)
            lines += calls_[id].count == 1 ? 1u : 0u;
        make(piece, lines, stretch == 0 ? std::string_view(uniques_lead) : std::string_view(""),
             [&](auto end_line, char*& p) {
                 for (std::size_t id = begin; id < end; ++id) {
                     const Call& c = calls_[id];
                     if (c.count != 1) continue;
                     char* const line = p;
                     p = put_number(line, c.first_place, 7);
                     p = put_left(put_text(p, "  "), text_of(static_cast<std::uint32_t>(id)), 13);
                     p = put_band(p, c.first_band);
                     if (c.near != 0) p = put_text(put_text(p, "  "), text_of(c.near - 1));
                     p = end_line(line, p);
                 }
             });
    };
    logfile::parallel_for(threads_, pieces.size(), [&](std::size_t i) {
        if (i == 0) {
            // First of all: no other thread writes before it is done.
            const std::lock_guard<std::mutex> hold(writer);
            logfile::DosTextWriter out(file);
            write_fast_summary(out, heading);
            next.store(1, std::memory_order_release);
        } else {
            if (i <= dupe_pieces) {
                make_dupes(pieces[i], i - 1);
            } else {
                make_uniques(pieces[i], i - 1 - dupe_pieces);
            }
            pieces[i].ready.store(true);
        }
        drain();
    });
    // All are made: what is left, should the last to make one have missed
    // the writer letting go.
    drain();
}

}  // namespace logcab
