#include "logcab/fast_check.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <thread>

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

bool same_but(std::string_view a, std::string_view b, std::size_t skip) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), skip) == 0 &&
           std::memcmp(a.data() + skip + 1, b.data() + skip + 1, a.size() - skip - 1) == 0;
}

// The polynomial hash of a text: the sum of its characters times P to the
// power of their place, plus its length times L. The hash of a text with
// one character dropped, or one masked, follows from the sums before each
// place without a second look at the characters (P is odd, so it has an
// inverse).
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
    explicit Filter(std::size_t bits)
        : words_((std::size_t{1} << bits) / 64), mask_((std::size_t{1} << bits) - 1) {}
    void set(std::uint64_t h) { words_[(h & mask_) >> 6] |= std::uint64_t{1} << (h & 63); }
    bool has(std::uint64_t h) const { return (words_[(h & mask_) >> 6] >> (h & 63) & 1) != 0; }

  private:
    std::vector<std::uint64_t> words_;
    std::size_t mask_;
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
// Writes the line from begin to end, the blanks at its end left out.
void end_line(logfile::DosTextWriter& out, char* begin, char* end) {
    while (end > begin && end[-1] == ' ')
        --end;
    *end++ = '\n';
    out.end_single_line(begin, static_cast<std::size_t>(end - begin));
}

constexpr std::string_view kBandNames[logfile::kBandCount] = {"160", "80", "40", "20", "15", "10"};
// A band's name, right-aligned in 6 columns.
char* put_band(char* p, int band) {
    const std::string_view name = kBandNames[band];
    for (std::size_t i = name.size(); i < 6; ++i)
        *p++ = ' ';
    return put_text(p, name);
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
    const std::uint32_t* const contacts = order_.data() + part_starts_[part];
    const std::size_t n = part_starts_[part + 1] - part_starts_[part];
    if (n == 0) return;
    // The table holds a part's calls at most half full: it starts small,
    // as a part has few calls, and grows for more.
    int bits = 4;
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
            first_codes_[contact] = code;
        }
        firsts_[contact] = s.first;
        const unsigned key = static_cast<unsigned>(times_[contact]) & ((1u << kKeyBits) - 1);
        const auto bit = static_cast<std::uint16_t>(1u << key);
        if ((s.keys & bit) != 0) {
            repeats_[contact] = s.first_places[key];
            s.twice = 1;
        } else {
            s.first_places[key] = places_[contact];
            if (s.keys != 0) s.twice = 1;
            s.keys = static_cast<std::uint16_t>(s.keys | bit);
        }
    }
    for (const PartSlot& s : table)
        if (s.code != 0) worked_[s.first] = std::uint32_t{s.keys} | (std::uint32_t{s.twice} << 16);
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
    order_.resize(n);
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        for (std::size_t i = s * stretch; i < std::min(n, (s + 1) * stretch); ++i)
            order_[at[s * kParts + part_of(i)]++] = static_cast<std::uint32_t>(i);
    });
}

void FastContactCheck::finish() {
    const std::size_t n = places_.size();
    firsts_.assign(n, 0);
    repeats_.assign(n, 0);
    worked_.assign(n, 0);
    first_codes_.assign(n, 0);
    deal_out();
    {
        std::vector<std::vector<PartSlot>> tables(threads_);
        logfile::parallel_for(
            threads_, std::size_t{1} << kPartBits,
            [&](std::size_t part, unsigned worker) { sort_part(part, tables[worker]); });
    }
    // The ids in the order of the log, handed out over stretches of it: a
    // stretch's first id follows the first contacts of those before. Then
    // every other contact takes the id of its call's first contact.
    const std::size_t stretches = threads_;
    const std::size_t stretch = (n + stretches - 1) / stretches;
    const auto in_stretch = [&](std::size_t s, auto f) {
        for (std::size_t i = s * stretch; i < std::min(n, (s + 1) * stretch); ++i)
            f(static_cast<std::uint32_t>(i));
    };
    // worked_ is set for the first contact of a call alone.
    const auto is_first = [&](std::uint32_t i) { return worked_[i] != 0; };
    std::vector<std::uint32_t> first_ids(stretches + 1, 0), repeats(stretches, 0);
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        in_stretch(s, [&](std::uint32_t i) {
            first_ids[s + 1] += is_first(i) ? 1u : 0u;
            repeats[s] += repeats_[i] != 0 ? 1u : 0u;
        });
    });
    std::size_t all_repeats = 0;
    for (const std::uint32_t r : repeats)
        all_repeats += r;
    dupes_.reserve(all_repeats);
    for (std::size_t s = 0; s < stretches; ++s)
        first_ids[s + 1] += first_ids[s];
    texts_.resize(first_ids[stretches]);
    calls_.resize(first_ids[stretches]);
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        std::uint32_t id = first_ids[s];
        in_stretch(s, [&](std::uint32_t i) {
            if (!is_first(i)) return;
            texts_[id] = call_text_of(i, first_codes_[i]);
            Call& c = calls_[id];
            c.count = (worked_[i] >> 16) != 0 ? 2 : 1;  // once, or more
            c.first_place = places_[i];
            c.keys = static_cast<std::uint16_t>(worked_[i]);
            c.first_band = static_cast<std::uint8_t>((times_[i] & ((1 << kKeyBits) - 1)) %
                                                     logfile::kBandCount);
            firsts_[i] = id++;
        });
    });
    logfile::parallel_for(threads_, stretches, [&](std::size_t s) {
        in_stretch(s, [&](std::uint32_t i) {
            if (!is_first(i)) firsts_[i] = firsts_[firsts_[i]];
        });
    });
    for (std::uint32_t i = 0; i < n; ++i) {
        if (repeats_[i] == 0) continue;
        const auto key = static_cast<std::uint8_t>(times_[i] & ((1 << kKeyBits) - 1));
        const auto band = static_cast<std::uint8_t>(key % logfile::kBandCount);
        ++band_dupes_[band];
        dupes_.push_back({places_[i], firsts_[i], repeats_[i], times_[i] >> kKeyBits, band, key});
    }
    for (std::vector<std::uint32_t>* v : {&firsts_, &repeats_, &worked_, &places_})
        std::vector<std::uint32_t>().swap(*v);
    std::vector<std::uint64_t>().swap(first_codes_);
    std::vector<std::uint64_t>().swap(codes_);
    std::vector<std::uint32_t>().swap(order_);
    std::vector<std::pair<std::uint32_t, CallText>>().swap(long_texts_);
    for (const Call& c : calls_)
        uniques_ += c.count == 1 ? 1 : 0;
    // The times are sorted on a thread of their own while the near calls
    // are looked for.
    std::thread sorter;
    if (threads_ > 1) {
        try {
            sorter = std::thread([this] { sort_times(times_); });
        } catch (const std::system_error&) {
            // Sorted here, in its turn.
        }
    }
    if (uniques_ > 0) find_near();
    if (sorter.joinable()) {
        sorter.join();
    } else {
        sort_times(times_);
    }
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
    std::size_t longest = 0;
    const std::vector<std::uint32_t> uniques = unique_ids(longest);
    std::vector<CallText> unique_texts(uniques.size());
    std::vector<std::uint64_t> wholes(calls_.size());
    for (std::size_t k = 0; k < uniques.size(); ++k)
        unique_texts[k] = texts_[uniques[k]];
    for (std::uint32_t id = 0; id < calls_.size(); ++id)
        wholes[id] = Sums(text_of(id)).whole();

    // Each task looks every call of the log up in a table of the uniques
    // by a hash: task 0 for a character dropped (the table holds each
    // unique with each of its characters dropped in turn, the call whole),
    // task 1 for one added (the unique whole, the call with each of its
    // characters dropped), and task 2 + skip for one changed at skip (both
    // with that character masked). A slot holds the high half of the hash
    // and the unique's place + 1 in uniques; uniques of one hash take slots
    // one after another, and each is tested. A filter of the hashes
    // answers most looks without the table. Each task keeps the least id
    // it found for each unique, and the least of all tasks is the near
    // call, whichever thread did which.
    const std::size_t tasks = 2 + longest;
    std::vector<std::vector<std::uint32_t>> found(tasks);  // id + 1 by unique; 0 for none
    const auto task = [&](std::size_t t) {
        std::size_t entries = uniques.size();
        if (t == 0) {
            entries = 0;
            for (const CallText& u : unique_texts)
                entries += u.text().size();
        }
        const std::size_t bits = table_bits(entries);
        const int shift = 64 - static_cast<int>(bits);
        std::vector<std::uint64_t> slots(std::size_t{1} << bits);
        Filter filter(bits + 2);
        std::vector<std::uint32_t>& best = found[t];
        best.assign(uniques.size(), 0);
        const std::size_t mask = slots.size() - 1;
        constexpr std::uint64_t kHigh = 0xFFFFFFFF00000000ULL;
        const auto put = [&](std::uint64_t hash, std::uint32_t k) {
            const std::uint64_t h = mix(hash);
            filter.set(h);
            std::size_t i = h >> shift;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = (h & kHigh) | (std::uint64_t{k} + 1);
        };
        // Calls test(k) for each unique k whose hash is the one given.
        const auto look = [&](std::uint64_t hash, auto test) {
            const std::uint64_t h = mix(hash);
            if (!filter.has(h)) return;
            for (std::size_t i = h >> shift; slots[i] != 0; i = (i + 1) & mask)
                if (((slots[i] ^ h) & kHigh) == 0) test(static_cast<std::uint32_t>(slots[i]) - 1);
        };
        // The calls come in the order of their ids: the first found is the
        // least.
        const auto keep = [&](std::uint32_t k, std::uint32_t id) {
            if (best[k] == 0 && uniques[k] != id) best[k] = id + 1;
        };

        if (t == 0) {
            for (std::uint32_t k = 0; k < uniques.size(); ++k) {
                const Sums sums(unique_texts[k].text());
                for (std::size_t at = 0; sums.size > 1 && at < sums.size; ++at)
                    put(sums.dropped(at), k);
            }
            for (std::uint32_t id = 0; id < calls_.size(); ++id) {
                const std::string_view call = text_of(id);
                look(wholes[id], [&](std::uint32_t k) {
                    const std::string_view u = unique_texts[k].text();
                    for (std::size_t at = 0; at < u.size(); ++at) {
                        if (is_dropped(call, u, at)) {
                            keep(k, id);
                            return;
                        }
                    }
                });
            }
            return;
        }
        if (t == 1) {
            for (std::uint32_t k = 0; k < uniques.size(); ++k)
                put(wholes[uniques[k]], k);
            for (std::uint32_t id = 0; id < calls_.size(); ++id) {
                const std::string_view call = text_of(id);
                const Sums sums(call);
                for (std::size_t at = 0; at < call.size(); ++at) {
                    look(sums.dropped(at), [&](std::uint32_t k) {
                        if (is_dropped(unique_texts[k].text(), call, at)) keep(k, id);
                    });
                }
            }
            return;
        }
        // A call's hash with the character at skip masked is its whole
        // hash less that character's share.
        const std::size_t skip = t - 2;
        std::uint64_t power = 1;
        for (std::size_t i = 0; i < skip; ++i)
            power *= kP;
        const auto masked = [&](std::uint64_t whole, std::string_view call) {
            return whole - static_cast<unsigned char>(call[skip]) * power;
        };
        for (std::uint32_t k = 0; k < uniques.size(); ++k) {
            const std::string_view u = unique_texts[k].text();
            if (u.size() > skip) put(masked(wholes[uniques[k]], u), k);
        }
        for (std::uint32_t id = 0; id < calls_.size(); ++id) {
            const std::string_view call = text_of(id);
            if (call.size() <= skip) continue;
            look(masked(wholes[id], call), [&](std::uint32_t k) {
                if (same_but(unique_texts[k].text(), call, skip)) keep(k, id);
            });
        }
    };
    logfile::parallel_for(threads_, tasks, task);
    for (std::size_t t = 0; t < tasks; ++t) {
        for (std::size_t k = 0; k < uniques.size(); ++k) {
            Call& u = calls_[uniques[k]];
            const std::uint32_t near = found[t][k];
            if (near != 0 && (u.near == 0 || near < u.near)) u.near = near;
        }
    }
}

void FastContactCheck::write(logfile::OutputFile& file, std::string_view heading) const {
    logfile::DosTextWriter out(file);
    write_summary(out, heading);
    // The dupes and the uniques as ContactCheck writes them, each line made
    // in place in the output.
    constexpr std::size_t kMaxLine = 128;
    char count[24];
    out.write("\nDupes: ");
    out.write(
        {count, static_cast<std::size_t>(std::to_chars(count, count + 24, dupes()).ptr - count)});
    out.write("\n");
    if (!dupes_.empty()) {
        out.write("\n");
        out.write(" record  call           band  time             repeats\n");
        When when;
        for (const Dupe& d : dupes_) {
            char* const line = out.begin_line(kMaxLine);
            char* p = put_number(line, d.place, 7);
            p = put_left(put_text(p, "  "), text_of(d.call), 13);
            p = put_band(p, d.band);
            p = when.put(put_text(p, "  "), d.seconds);
            end_line(out, line, put_number(p, d.repeats, 9));
        }
    }
    out.write("\nUniques (calls worked once): ");
    out.write(
        {count, static_cast<std::size_t>(std::to_chars(count, count + 24, uniques_).ptr - count)});
    out.write("\n");
    if (uniques_ > 0) {
        out.write("\n");
        out.write(" record  call           band  near call\n");
        for (std::uint32_t id = 0; id < calls_.size(); ++id) {
            const Call& c = calls_[id];
            if (c.count != 1) continue;
            char* const line = out.begin_line(kMaxLine);
            char* p = put_number(line, c.first_place, 7);
            p = put_left(put_text(p, "  "), text_of(id), 13);
            p = put_band(p, c.first_band);
            if (c.near != 0) p = put_text(put_text(p, "  "), text_of(c.near - 1));
            end_line(out, line, p);
        }
    }
}

}  // namespace logcab
