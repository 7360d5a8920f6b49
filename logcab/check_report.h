// The check of a log after the contest, and its report NAME.chk: the
// contacts by band, the rate sheet, the best 60 and 10 minutes, the
// operating time, the dupes, and the calls worked once (the uniques), each
// with a call of the log one character away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/bands.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"

namespace logcab {

// The contacts of a run, kept as little as they can be: an id for each
// call, and for each contact its call's id, its place and its time and
// band. A call's id is the order in which it was first worked.
class ContactCheck {
  public:
    // A dupe is a call worked before on the same band, with by_mode on the
    // same band and mode; an off-time is a gap between two contacts of
    // break_minutes or more.
    ContactCheck(bool by_mode, int break_minutes);

    // Room for about this many contacts, so that the lists do not grow in
    // steps of twice their size.
    void reserve(std::size_t contacts);

    // A contact written: its place in the log, its call (upper case), band
    // index 0 (160 m) to 5 (10 m), mode (0 or 1) and time. True for a
    // dupe.
    bool add(std::int64_t place, std::string_view call, int band, int mode, std::int64_t seconds);

    // Once the last contact is in: the dupes' first contacts, the uniques'
    // near calls, the times in order.
    void finish();

    std::int64_t contacts() const { return contacts_; }
    std::int64_t dupes() const { return static_cast<std::int64_t>(dupes_.size()); }
    std::int64_t uniques() const { return uniques_; }

    // The report, with heading as its first line.
    void write(logfile::OutputFile& out, std::string_view heading) const;

    // The near call of a unique, for the tests: the id of the first call of
    // the log with one character changed, dropped or added; -1 for none, or
    // for a call that is no unique.
    std::int64_t near_call(std::string_view call) const;

  protected:
    // What a faster check (fast_check.h) fills the same way, for the same
    // report.

    // A call's characters, zero after them, and their count in the last
    // byte: two calls are the same when their 16 bytes are.
    struct CallText {
        char bytes[16] = {};
        std::string_view text() const {
            return {bytes, static_cast<std::size_t>(static_cast<unsigned char>(bytes[15]))};
        }
        friend bool operator==(const CallText& a, const CallText& b) {
            return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
        }
    };
    static CallText text_key(std::string_view call) {
        CallText t;
        std::memcpy(t.bytes, call.data(), call.size());
        t.bytes[15] = static_cast<char>(call.size());
        return t;
    }
    struct Call {
        std::uint32_t count = 0;  // contacts
        std::uint32_t first_place = 0;
        std::uint32_t near = 0;  // id + 1 of the near call; 0 for none
        std::uint16_t keys = 0;  // a bit for each band (and mode) worked
        std::uint8_t first_band = 0;
    };
    struct Dupe {
        std::uint32_t place, call, repeats;
        std::int64_t seconds;
        std::uint8_t band;
        std::uint8_t key;  // the band, or the band and mode
    };

    // The parts of the report: the heading and the tables, the dupes, the
    // uniques.
    void write_summary(logfile::DosTextWriter& out, std::string_view heading) const;
    void write_dupes(logfile::DosTextWriter& out) const;
    void write_uniques(logfile::DosTextWriter& out) const;

    std::string_view text_of(std::uint32_t id) const { return texts_[id].text(); }
    // The id of a call, or -1 when it was not worked.
    std::int64_t find(std::string_view call) const;
    std::uint32_t insert(std::string_view call);
    void grow();
    // The ids of the calls worked once, in order, and the length of the
    // longest of them.
    std::vector<std::uint32_t> unique_ids(std::size_t& longest) const;
    void find_near_calls();
    void consider(std::uint32_t unique, std::uint32_t other);

    bool by_mode_;
    std::int64_t break_seconds_;
    std::vector<CallText> texts_;        // by id
    std::vector<Call> calls_;            // by id
    std::vector<std::uint64_t> slots_;   // the calls by hash (see insert())
    std::vector<std::uint32_t> ids_;     // by contact: its call
    std::vector<std::uint32_t> places_;  // by contact: its place
    std::vector<std::int64_t> times_;    // by contact: seconds * 16 + key; in order after finish()
    std::vector<Dupe> dupes_;
    std::int64_t written_[logfile::kBandCount] = {};
    std::int64_t band_dupes_[logfile::kBandCount] = {};
    std::int64_t uniques_ = 0;
    std::int64_t contacts_ = 0;
};

}  // namespace logcab
