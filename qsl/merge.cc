#include "qsl/merge.h"

#include <cstring>

#include "qsl/master_line.h"

namespace qsl {

bool Merge::add_master_line(std::string_view line) {
    CallEntry* entry = arena_.make<CallEntry>();
    if (!entry || !list_.make_room() || !table_.make_room()) return false;
    list_.push(entry);
    parse_master_line(line, *entry);
    table_.find_or_add(entry);
    return true;
}

Merge::Outcome Merge::add(const logfile::QsoRecord& record) {
    ++records_;
    const int band = logfile::band_index(record.band_code);
    if (band < 0) return Outcome::kKnown;

    // Everything this record may need, so that nothing fails halfway.
    if (candidate_) {
        std::memset(candidate_, 0, sizeof *candidate_);
    } else {
        candidate_ = arena_.make<CallEntry>();
    }
    if (!candidate_ || !arena_.reserve(sizeof(QsoNote)) || !list_.make_room() ||
        !table_.make_room())
        return Outcome::kOutOfMemory;
    load_call(candidate_->call, record.call.data(), false);
    std::memset(candidate_->bands, '0', kBandFlags);
    candidate_->bands[band] = '1';

    CallEntry* entry = table_.find_or_add(candidate_);
    if (entry == candidate_) {
        add_note(context_, arena_, *entry, record);
        list_.push(entry);
        ++new_calls_;
        candidate_ = nullptr;
        return Outcome::kNewCall;
    }
    if (entry->bands[band] != '0') return Outcome::kKnown;
    entry->bands[band] = '1';
    add_note(context_, arena_, *entry, record);
    ++new_bands_;
    return Outcome::kNewBand;
}

}  // namespace qsl
