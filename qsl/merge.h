// The rules of the merge: how a master line and a log record join the calls
// of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/record.h"
#include "qsl/arena.h"
#include "qsl/call_entry.h"
#include "qsl/call_list.h"
#include "qsl/call_table.h"
#include "qsl/labels.h"

namespace qsl {

// The calls of the run: the table that finds them, the list that writes
// them, and the arena that holds the entries and their notes. Nothing here
// throws; a lack of memory is an answer, with nothing changed.
class Merge {
  public:
    Merge(RunContext& context, Arena& arena, CallTable& table, CallList& list)
        : context_(context), arena_(arena), table_(table), list_(list) {}

    // A master line: its entry goes to the list, and is linked in the table
    // unless an entry of its call is linked already (a repeated line stays
    // in the list as it was). False when memory runs out.
    bool add_master_line(std::string_view line);

    enum class Outcome { kKnown, kNewCall, kNewBand, kOutOfMemory };

    // A log record. Outside the six bands it is only counted; else its call
    // is a new call, or its band a new band of a known call, and either
    // gets a note for a label, or it is already known on that band.
    Outcome add(const logfile::QsoRecord& record);

    std::uint64_t records() const { return records_; }
    std::uint64_t new_calls() const { return new_calls_; }
    std::uint64_t new_bands() const { return new_bands_; }

  private:
    RunContext& context_;
    Arena& arena_;
    CallTable& table_;
    CallList& list_;
    // The entry tried for a record; kept for the next record when the call
    // turns out to be known.
    CallEntry* candidate_ = nullptr;
    std::uint64_t records_ = 0;
    std::uint64_t new_calls_ = 0;
    std::uint64_t new_bands_ = 0;
};

}  // namespace qsl
