// The speed layer of the run: readers that feed the merge the same lines
// and records as the plain loops would, in the same order, while they fetch
// ahead the memory that the merge is about to touch.
//
// The table and the entries lie all over memory, and a lookup that waits for
// each cache miss in turn took about twice as long on a million calls
// (0.93-1.11 s against 0.38-0.51 s for the whole run). None of this changes
// what the merge does: a prefetch is only a hint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/log_io.h"
#include "logfile/record.h"
#include "qsl/call_entry.h"
#include "qsl/call_list.h"
#include "qsl/call_table.h"
#include "qsl/merge.h"

namespace qsl {

// Takes master lines as Merge::add_master_line does, but links each entry
// kLinkBehind lines later, so that the slots it goes to are fetched while
// the lines in between are handled; and sizes the table for the whole file
// once its first lines have shown how long its lines are.
class MasterLinesAhead {
  public:
    // file_bytes: the size of master.qsl, 0 when unknown.
    MasterLinesAhead(Merge& merge, CallTable& table, std::uintmax_t file_bytes)
        : merge_(merge), table_(table), file_bytes_(file_bytes) {}

    // False when memory runs out.
    bool add(std::string_view line);
    // Links the entries not linked yet; after the last line.
    void finish();

  private:
    static constexpr std::size_t kLinkBehind = 16;

    Merge& merge_;
    CallTable& table_;
    const std::uintmax_t file_bytes_;
    std::uint64_t lines_ = 0;
    std::uintmax_t sample_bytes_ = 0;
    CallEntry* unlinked_[kLinkBehind] = {};  // in the order of their lines, from first_
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// The records of a log, as LogReader::next gives them, read kReadAhead
// records ahead of the merge, fetching on the way first the slots of their
// calls (when they are read), then the entry those slots name, then its
// first note and then its second, which a new note may have to go past.
class LogReadAhead {
  public:
    LogReadAhead(logfile::LogReader& reader, const CallTable& table)
        : reader_(reader), table_(table) {}

    // The next record, valid until the next call; null at the end of the
    // log or when it cannot be read further.
    const logfile::QsoRecord* next();

  private:
    static constexpr std::size_t kReadAhead = 32;
    static constexpr std::size_t kEntryAhead = 16;
    static constexpr std::size_t kNotesAhead = 8;
    static constexpr std::size_t kSecondNoteAhead = 4;

    struct Ahead {
        logfile::QsoRecord record;
        std::uint64_t hash;      // of the call as entries hold it
        const CallEntry* entry;  // what the table holds for the hash, a hint
    };
    Ahead& at(std::size_t k) { return ahead_[k % kReadAhead]; }

    logfile::LogReader& reader_;
    const CallTable& table_;
    Ahead ahead_[kReadAhead];
    std::size_t read_ = 0;  // records read
    std::size_t next_ = 0;  // records given
    bool more_ = true;
};

// While the sorted list is written, entry i is written: fetches the entries
// and notes the next ones will read, which lie all over memory in call
// order: the entry first, then its notes one by one, each once the one
// before it has arrived.
void prefetch_for_writing(const CallList& list, std::size_t i);

}  // namespace qsl
