#include "logcab/check_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "logfile/dos_text.h"
#include "logfile/utc.h"

namespace logcab {

namespace {

constexpr int kKeyBits = 4;  // times_ holds seconds * 16 + key

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

// FNV-1a of a call's characters but the one at skip (none for kWhole),
// and of their count: the hash of a call with a character dropped is the
// hash of the shorter call. A seed sets hashes apart that are never to
// meet.
std::uint64_t hash_of(std::string_view s, std::size_t skip = kWhole, std::uint64_t seed = 0) {
    const std::size_t size = s.size() - (skip < s.size() ? 1 : 0);
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9E3779B97F4A7C15ULL) ^ size;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != skip) h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001b3ULL;
    return h ^ (h >> 29);
}

// Whether a is b with its character at skip dropped.
bool is_dropped(std::string_view a, std::string_view b, std::size_t skip) {
    return a.size() + 1 == b.size() && std::memcmp(a.data(), b.data(), skip) == 0 &&
           std::memcmp(a.data() + skip, b.data() + skip + 1, a.size() - skip) == 0;
}

// Whether a and b, of the same length, are the same but at skip.
bool same_but(std::string_view a, std::string_view b, std::size_t skip) {
    if (a.size() != b.size()) return false;
    return std::memcmp(a.data(), b.data(), skip) == 0 &&
           std::memcmp(a.data() + skip + 1, b.data() + skip + 1, a.size() - skip - 1) == 0;
}

std::size_t table_size(std::size_t entries) {
    std::size_t n = 64;
    while (n < 2 * entries)
        n *= 2;
    return n;
}

// A line of the report, made field by field.
class Line {
  public:
    Line& text(std::string_view s) {
        std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    // Left-aligned in width columns.
    Line& left(std::string_view s, std::size_t width) {
        text(s);
        for (std::size_t i = s.size(); i < width; ++i)
            buf_[n_++] = ' ';
        return *this;
    }
    // A number right-aligned in width columns; "." for zero when dot.
    Line& number(std::int64_t v, std::size_t width, bool dot = false, char pad = ' ') {
        char digits[24];
        std::size_t k = 1;
        if (dot && v == 0) {
            digits[0] = '.';
        } else {
            k = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr -
                                         digits);
        }
        for (std::size_t i = k; i < width; ++i)
            buf_[n_++] = pad;
        return text({digits, k});
    }
    // YYYY-MM-DD HHMM of a time.
    Line& when(std::int64_t seconds) {
        const logfile::UtcTime tm = logfile::utc_breakdown(seconds);
        char s[16];
        put(s, 1900 + tm.year, 4);
        s[4] = '-';
        put(s + 5, tm.mon + 1, 2);
        s[7] = '-';
        put(s + 8, tm.mday, 2);
        s[10] = ' ';
        put(s + 11, tm.hour, 2);
        put(s + 13, tm.min, 2);
        return text({s, 15});
    }
    // Writes the line, the blanks at its end left out; it holds no line
    // feed of its own.
    void end(logfile::DosTextWriter& out) {
        while (n_ > 0 && buf_[n_ - 1] == ' ')
            --n_;
        buf_[n_++] = '\n';
        char* const line = out.begin_line(n_);
        std::memcpy(line, buf_, n_);
        out.end_single_line(line, n_);
        n_ = 0;
    }

  private:
    static void put(char* s, int v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            s[i] = static_cast<char>('0' + v % 10);
    }
    char buf_[256];
    std::size_t n_ = 0;
};

constexpr std::string_view kBandNames[logfile::kBandCount] = {"160", "80", "40", "20", "15", "10"};

}  // namespace

ContactCheck::ContactCheck(bool by_mode, int break_minutes)
    : by_mode_(by_mode), break_seconds_(std::int64_t{break_minutes} * 60) {
    slots_.assign(table_size(0), 0);
}

void ContactCheck::reserve(std::size_t contacts) {
    ids_.reserve(contacts);
    places_.reserve(contacts);
    times_.reserve(contacts);
    // At most one call a contact: the room is taken from the system only
    // as the calls come.
    texts_.reserve(contacts);
    calls_.reserve(contacts);
}

// A slot of the calls' table: the high half of the call's hash, so that
// most probes compare no text, and its id + 1 (0: an empty slot).
namespace {

constexpr std::uint64_t slot_of(std::uint64_t hash, std::uint32_t id) {
    return (hash & 0xFFFFFFFF00000000ULL) | (std::uint64_t{id} + 1);
}
constexpr std::uint32_t id_of(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot) - 1;
}
constexpr bool same_hash(std::uint64_t slot, std::uint64_t hash) {
    return ((slot ^ hash) & 0xFFFFFFFF00000000ULL) == 0;
}

}  // namespace

std::int64_t ContactCheck::find(std::string_view call) const {
    const std::uint64_t hash = hash_of(call);
    const CallText key = text_key(call);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return -1;
        if (same_hash(slot, hash) && texts_[id_of(slot)] == key) return id_of(slot);
    }
}

void ContactCheck::grow() {
    std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot == 0) continue;
        std::size_t i = hash_of(text_of(id_of(slot))) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_.swap(slots);
}

std::uint32_t ContactCheck::insert(std::string_view call) {
    const std::uint64_t hash = hash_of(call);
    const CallText key = text_key(call);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) break;
        if (same_hash(slot, hash) && texts_[id_of(slot)] == key) return id_of(slot);
    }
    const std::uint32_t id = static_cast<std::uint32_t>(calls_.size());
    texts_.push_back(key);
    calls_.emplace_back();
    slots_[i] = slot_of(hash, id);
    if (2 * calls_.size() > slots_.size()) grow();
    return id;
}

bool ContactCheck::add(std::int64_t place, std::string_view call, int band, int mode,
                       std::int64_t seconds) {
    const std::uint32_t id = insert(call);
    Call& c = calls_[id];
    const int key = by_mode_ ? band + logfile::kBandCount * mode : band;
    const bool dupe = (c.keys & (1u << key)) != 0;
    if (c.count == 0) {
        c.first_place = static_cast<std::uint32_t>(place);
        c.first_band = static_cast<std::uint8_t>(band);
    }
    ++c.count;
    c.keys = static_cast<std::uint16_t>(c.keys | (1u << key));
    ids_.push_back(id);
    places_.push_back(static_cast<std::uint32_t>(place));
    times_.push_back(seconds * (1 << kKeyBits) + key);
    ++written_[band];
    ++contacts_;
    if (dupe) {
        ++band_dupes_[band];
        dupes_.push_back({static_cast<std::uint32_t>(place), id, 0, seconds,
                          static_cast<std::uint8_t>(band), static_cast<std::uint8_t>(key)});
    }
    return dupe;
}

void ContactCheck::finish() {
    // The contact each dupe repeats: the first of its call and key. A
    // table holds the calls and keys that have dupes, and gets the place
    // of the first contact of each as the contacts go by in their order.
    if (!dupes_.empty()) {
        struct First {
            std::uint64_t key = 0;  // (call << 4 | key) + 1; 0 for none
            std::uint32_t place = 0;
        };
        std::vector<First> firsts(table_size(dupes_.size()));
        const std::size_t mask = firsts.size() - 1;
        const auto slot = [&](std::uint64_t key) -> First& {
            std::size_t i = (key * 0x9E3779B97F4A7C15ULL >> 20) & mask;
            while (firsts[i].key != 0 && firsts[i].key != key)
                i = (i + 1) & mask;
            return firsts[i];
        };
        const auto key_of = [](std::uint32_t call, std::uint64_t key) {
            return ((std::uint64_t{call} << kKeyBits) | key) + 1;
        };
        for (const Dupe& d : dupes_)
            slot(key_of(d.call, d.key)).key = key_of(d.call, d.key);
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const std::uint64_t key =
                key_of(ids_[i], static_cast<std::uint64_t>(times_[i]) & ((1 << kKeyBits) - 1));
            First& f = slot(key);
            if (f.key == key && f.place == 0) f.place = places_[i];
        }
        for (Dupe& d : dupes_)
            d.repeats = slot(key_of(d.call, d.key)).place;
    }
    for (const Call& c : calls_)
        uniques_ += c.count == 1 ? 1 : 0;
    if (uniques_ > 0) find_near_calls();
    std::vector<std::uint32_t>().swap(ids_);
    std::vector<std::uint32_t>().swap(places_);
    std::sort(times_.begin(), times_.end());
}

void ContactCheck::consider(std::uint32_t unique, std::uint32_t other) {
    Call& u = calls_[unique];
    if (u.count == 1 && unique != other && (u.near == 0 || other + 1 < u.near)) u.near = other + 1;
}

std::vector<std::uint32_t> ContactCheck::unique_ids(std::size_t& longest) const {
    std::vector<std::uint32_t> uniques;
    longest = 0;
    for (std::uint32_t id = 0; id < calls_.size(); ++id) {
        if (calls_[id].count != 1) continue;
        uniques.push_back(id);
        longest = std::max<std::size_t>(longest, text_of(id).size());
    }
    return uniques;
}

void ContactCheck::find_near_calls() {
    std::size_t longest = 0;
    const std::vector<std::uint32_t> uniques = unique_ids(longest);
    // One character dropped: a unique without one of its characters is a
    // call of the log.
    for (const std::uint32_t u : uniques) {
        const std::string_view call = text_of(u);
        for (std::size_t skip = 0; skip < call.size(); ++skip) {
            const std::uint64_t hash = hash_of(call, skip);
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
                const std::uint64_t slot = slots_[i];
                if (same_hash(slot, hash) && is_dropped(text_of(id_of(slot)), call, skip)) {
                    consider(u, id_of(slot));
                    break;
                }
            }
        }
    }

    // The rest look up every call of the log in a table of the uniques
    // alone, which stays in the cache: a slot holds the hash and the
    // place + 1 in uniques of the first unique of a key, and next chains
    // the others of the same key.
    std::vector<std::uint64_t> slots(table_size(uniques.size()));
    std::vector<std::uint32_t> next(uniques.size());
    const std::size_t mask = slots.size() - 1;
    // Puts the uniques in by their key (the hash of their characters but
    // the one at skip) and same(a, b) for two of one key; then calls
    // near(unique, call) for each unique whose key a call of the log has,
    // by that call's key and a test that it is near.
    const auto pass = [&](auto unique_hash, auto same_key, auto call_hash, auto is_near,
                          std::size_t skip) {
        std::fill(slots.begin(), slots.end(), 0);
        for (std::uint32_t k = 0; k < uniques.size(); ++k) {
            const std::string_view call = text_of(uniques[k]);
            next[k] = 0;
            if (skip != kWhole && call.size() <= skip) continue;
            const std::uint64_t hash = unique_hash(call);
            std::size_t i = hash & mask;
            for (;; i = (i + 1) & mask) {
                const std::uint64_t slot = slots[i];
                if (slot == 0) {
                    slots[i] = slot_of(hash, k);
                    break;
                }
                const std::uint32_t first = id_of(slot);
                if (same_hash(slot, hash) && same_key(text_of(uniques[first]), call)) {
                    next[k] = next[first];
                    next[first] = k + 1;
                    break;
                }
            }
        }
        for (std::uint32_t id = 0; id < calls_.size(); ++id) {
            const std::string_view call = text_of(id);
            const auto look = [&](std::size_t at) {
                const std::uint64_t hash = call_hash(call, at);
                for (std::size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
                    const std::uint64_t slot = slots[i];
                    if (!same_hash(slot, hash)) continue;
                    const std::uint32_t first = id_of(slot);
                    if (!is_near(text_of(uniques[first]), call, at)) continue;
                    for (std::uint32_t k = first + 1; k != 0; k = next[k - 1])
                        consider(uniques[k - 1], id);
                    return;
                }
            };
            if (skip == kWhole) {
                for (std::size_t at = 0; at < call.size(); ++at)
                    look(at);
            } else if (call.size() > skip) {
                look(skip);
            }
        }
    };
    // One character added: a call of the log without one of its characters
    // is a unique.
    pass([](std::string_view u) { return hash_of(u); },
         [](std::string_view, std::string_view) { return false; },
         [](std::string_view call, std::size_t at) { return hash_of(call, at); }, is_dropped,
         kWhole);
    // One character changed: for each place in turn, the uniques that are
    // the same as a call of the log but there.
    for (std::size_t skip = 0; skip < longest; ++skip) {
        const std::uint64_t seed = skip + 1;
        pass([&](std::string_view u) { return hash_of(u, skip, seed); },
             [&](std::string_view a, std::string_view b) { return same_but(a, b, skip); },
             [&](std::string_view call, std::size_t at) { return hash_of(call, at, seed); },
             same_but, skip);
    }
}

std::int64_t ContactCheck::near_call(std::string_view call) const {
    const std::int64_t id = find(call);
    if (id < 0) return -1;
    return static_cast<std::int64_t>(calls_[static_cast<std::size_t>(id)].near) - 1;
}

void ContactCheck::write(logfile::OutputFile& file, std::string_view heading) const {
    logfile::DosTextWriter out(file);
    write_summary(out, heading);
    write_dupes(out);
    write_uniques(out);
}

void ContactCheck::write_summary(logfile::DosTextWriter& out, std::string_view heading) const {
    out.write(heading);
    out.write("\n");
    Line line;

    // The contacts by band: written, dupes, and the calls worked there.
    std::int64_t calls[logfile::kBandCount] = {};
    for (const Call& c : calls_) {
        for (int b = 0; b < logfile::kBandCount; ++b) {
            const unsigned both = (1u << b) | (1u << (b + logfile::kBandCount));
            calls[b] += (c.keys & both) != 0 ? 1 : 0;
        }
    }
    out.write("\nContacts by band\n\n");
    line.text(" band  written  dupes  calls").end(out);
    std::int64_t all_dupes = 0;
    for (int b = 0; b < logfile::kBandCount; ++b) {
        all_dupes += band_dupes_[b];
        if (written_[b] == 0) continue;

        line.left("", 5 - kBandNames[b].size()).text(kBandNames[b]);
        line.number(written_[b], 9).number(band_dupes_[b], 7).number(calls[b], 7).end(out);
    }
    line.text("total").number(contacts(), 9).number(all_dupes, 7);
    line.number(static_cast<std::int64_t>(calls_.size()), 7).end(out);

    // The rate sheet: one row for each UTC hour with contacts.
    out.write("\nContacts per UTC hour\n\n");
    line.text("date       hour");
    for (std::string_view name : kBandNames)
        line.left("", 6 - name.size()).text(name);
    line.text("  total").end(out);
    std::int64_t row[logfile::kBandCount] = {};
    std::int64_t total[logfile::kBandCount] = {};
    const auto put_row = [&](std::int64_t hour) {
        std::int64_t sum = 0;
        line.when(hour * 3600);
        for (int b = 0; b < logfile::kBandCount; ++b) {
            line.number(row[b], 6, true);
            sum += row[b];
            total[b] += row[b];
            row[b] = 0;
        }
        line.number(sum, 7).end(out);
    };
    std::int64_t hour = 0;
    for (std::size_t i = 0; i < times_.size(); ++i) {
        const std::int64_t seconds = times_[i] >> kKeyBits;
        const std::int64_t h = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
        if (i > 0 && h != hour) put_row(hour);
        hour = h;
        ++row[(times_[i] & ((1 << kKeyBits) - 1)) % logfile::kBandCount];
    }
    if (!times_.empty()) put_row(hour);
    line.text("total          ");
    for (int b = 0; b < logfile::kBandCount; ++b)
        line.number(total[b], 6, true);
    line.number(contacts(), 7).end(out);
    out.write("\n");

    // The best periods: the most contacts in a window that opens at a
    // contact, the earliest of equals.
    for (const std::int64_t minutes : {60, 10}) {
        const std::int64_t width = minutes * 60;
        std::size_t best = 0, best_start = 0;
        for (std::size_t i = 0, j = 0; i < times_.size(); ++i) {
            const std::int64_t start = times_[i] >> kKeyBits;
            if (j < i) j = i;
            while (j < times_.size() && (times_[j] >> kKeyBits) < start + width)
                ++j;
            if (j - i > best) best = j - i, best_start = i;
        }
        line.text("Best ").number(minutes, 0).text(" minutes: ");
        if (best == 0) {
            line.text("none").end(out);
        } else {
            line.number(static_cast<std::int64_t>(best), 0)
                .text(best == 1 ? " contact" : " contacts");
            line.text(" from ").when(times_[best_start] >> kKeyBits).end(out);
        }
    }
    // The operating time: the gaps between contacts shorter than a break.
    std::int64_t on = 0;
    for (std::size_t i = 1; i < times_.size(); ++i) {
        const std::int64_t gap = (times_[i] >> kKeyBits) - (times_[i - 1] >> kKeyBits);
        if (gap < break_seconds_) on += gap;
    }
    line.text("Operating time: ")
        .number(on / 3600, 0)
        .text(" h ")
        .number(on / 60 % 60, 2, false, '0');
    line.text(" min (breaks of ").number(break_seconds_ / 60, 0).text(" minutes or more left out)");
    line.end(out);
}

void ContactCheck::write_dupes(logfile::DosTextWriter& out) const {
    // The dupes, in the order of the log.
    Line line;
    out.write("\nDupes: ");
    line.number(dupes(), 0).end(out);
    if (!dupes_.empty()) {
        out.write("\n");
        line.text(" record  call           band  time             repeats").end(out);
        for (const Dupe& d : dupes_) {
            line.number(d.place, 7).text("  ").left(text_of(d.call), 13);
            line.left("", 6 - kBandNames[d.band].size()).text(kBandNames[d.band]);
            line.text("  ").when(d.seconds).number(d.repeats, 9).end(out);
        }
    }
}

void ContactCheck::write_uniques(logfile::DosTextWriter& out) const {
    // The uniques, in the order of the log, each with its near call.
    Line line;
    out.write("\nUniques (calls worked once): ");
    line.number(uniques_, 0).end(out);
    if (uniques_ > 0) {
        out.write("\n");
        line.text(" record  call           band  near call").end(out);
        for (std::uint32_t id = 0; id < calls_.size(); ++id) {
            const Call& c = calls_[id];
            if (c.count != 1) continue;
            line.number(c.first_place, 7).text("  ").left(text_of(id), 13);
            line.left("", 6 - kBandNames[c.first_band].size()).text(kBandNames[c.first_band]);
            if (c.near != 0) line.text("  ").text(text_of(c.near - 1));
            line.end(out);
        }
    }
}

}  // namespace logcab
