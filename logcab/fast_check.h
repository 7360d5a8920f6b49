// The check of a log, the fast way: the same facts as ContactCheck, for the
// same report. The contacts are dealt out by their call's hash into parts
// small enough for the cache, each part's calls are told apart in a table
// of its own, and the ids are handed out in the order of the log after
// that; the near calls are found by the hashes of the texts with a
// character dropped, which follow from each text's one hash, and the
// report's lines are made in pieces. The work is shared out over threads,
// and neither the facts nor the report depend on how many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "logcab/check_report.h"

namespace logcab {

class FastContactCheck : public ContactCheck {
  public:
    // threads: 0 for default_check_threads().
    FastContactCheck(bool by_mode, int break_minutes, unsigned threads = 0);

    void reserve(std::size_t contacts);

    // As ContactCheck::add, but whether the contact is a dupe is known
    // only after finish().
    void add(std::int64_t place, std::string_view call, int band, int mode, std::int64_t seconds);

    void finish();

    // The report, as ContactCheck writes it, its pieces made on the
    // threads and written in order as they are done.
    void write(logfile::OutputFile& out, std::string_view heading) const;

    std::int64_t near_call(std::string_view call) const;

  private:
    static constexpr int kPartBits = 9;

    struct PartSlot;
    // Deals the contacts out to the parts (by their call's hash).
    void deal_out();
    // Tells the calls of a part apart, and the dupes among its contacts.
    void sort_part(std::size_t part, std::vector<PartSlot>& table);
    // The text of a contact's call of this code.
    CallText call_text_of(std::uint32_t contact, std::uint64_t code) const;
    void find_near();
    // Sums the sorted times up for the report's summary.
    void sum_up();
    // The summary as ContactCheck::write_summary writes it, from sum_up()'s
    // figures.
    void write_fast_summary(logfile::DosTextWriter& out, std::string_view heading) const;

    unsigned threads_;
    std::vector<std::uint64_t> codes_;  // by contact: its call's code
    // The contacts of each part, in the order of the log: those of part p
    // from order_[part_starts_[p]] on.
    std::unique_ptr<std::uint32_t[]> order_;
    std::vector<std::uint32_t> part_starts_;
    // The texts of calls too long for a code, by contact, in its order.
    std::vector<std::pair<std::uint32_t, CallText>> long_texts_;
    // By contact, from the parts: the first contact of its call, and the
    // place of the contact it repeats (0 for none), but for the first
    // contact of a call the keys it was worked on, with bit 16 set when it
    // was worked more than once (then its call's id). As order_, made
    // without the cost of setting them first: the parts fill them whole.
    std::unique_ptr<std::uint32_t[]> firsts_, repeats_;
    // From the ids to the near calls: the uniques' ids and texts, in order.
    std::vector<std::uint32_t> unique_calls_;
    std::vector<CallText> unique_texts_;

    // The summary's figures: the contacts of each UTC hour with contacts
    // by band, the best 60 and 10 minutes (their count and the place of
    // their first contact in the times), the operating time in seconds,
    // and the calls worked on each band.
    struct HourRow {
        std::int64_t hour;
        std::uint32_t contacts[logfile::kBandCount];
    };
    struct Best {
        std::size_t contacts = 0, start = 0;
    };
    std::vector<HourRow> hours_;
    Best best_[2];
    std::int64_t operating_ = 0;
    std::int64_t band_calls_[logfile::kBandCount] = {};
};

// The threads of a check when none are asked for: as many as the run may
// use (its affinity), at most 8.
unsigned default_check_threads();

// The code of a call (1 to 13 characters from '!' to '~'): for up to 9
// characters a number that only this call has, its characters as digits of
// base 95; for longer calls a hash with the top bit set, so that two calls
// of one code are the same only when their texts are. Never 0.
std::uint64_t call_code(std::string_view call);

}  // namespace logcab
