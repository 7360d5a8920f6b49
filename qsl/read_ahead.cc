#include "qsl/read_ahead.h"

#include <algorithm>
#include <iterator>

#include "qsl/labels.h"
#include "qsl/master_line.h"

namespace qsl {

namespace {

// The table is sized for the whole of master.qsl once this many lines have
// shown how long its lines are, taking them as no shorter than a master
// line written by this program (22 bytes with CR LF): a list of shorter
// lines grows the table on the way, and one whose first lines are short
// gets no table many times too large.
constexpr std::uint64_t kSampleLines = 1024;
constexpr std::uintmax_t kMasterLineBytes = kMasterLineSize + 1;

}  // namespace

bool MasterLinesAhead::add(std::string_view line) {
    ++lines_;
    sample_bytes_ += line.size() + 1;  // and its CR
    if (lines_ == kSampleLines && file_bytes_ > 0) {
        const std::uintmax_t line_bytes = std::max(sample_bytes_ / lines_, kMasterLineBytes);
        table_.reserve(static_cast<std::size_t>(file_bytes_ / line_bytes));
    }
    CallEntry* entry = merge_.take_master_line(line, count_);
    if (!entry) return false;
    table_.prefetch(full_call_hash(entry->call));
    // The entries are linked in the order of the lines.
    if (count_ == kLinkBehind) {
        merge_.link(unlinked_[first_]);
        unlinked_[first_] = entry;
        first_ = (first_ + 1) % kLinkBehind;
    } else {
        unlinked_[(first_ + count_++) % kLinkBehind] = entry;
    }
    return true;
}

void MasterLinesAhead::finish() {
    for (; count_ > 0; --count_) {
        merge_.link(unlinked_[first_]);
        first_ = (first_ + 1) % kLinkBehind;
    }
}

const logfile::QsoRecord* LogReadAhead::next() {
    while (more_ && read_ < next_ + kReadAhead) {
        Ahead& a = at(read_);
        if (!reader_.next(a.record)) {
            more_ = false;
            break;
        }
        char call[kCallMax + 1];
        load_call(call, a.record.call.data(), false);
        a.hash = full_call_hash(call);
        a.entry = nullptr;
        table_.prefetch(a.hash);
        ++read_;
    }
    if (next_ == read_) return nullptr;
    if (next_ + kEntryAhead < read_) {
        Ahead& a = at(next_ + kEntryAhead);
        a.entry = table_.peek(a.hash);
        if (a.entry) prefetch_entry(a.entry);
    }
    if (next_ + kNotesAhead < read_) {
        const Ahead& a = at(next_ + kNotesAhead);
        if (a.entry && a.entry->notes) __builtin_prefetch(a.entry->notes);
    }
    if (next_ + kSecondNoteAhead < read_) {
        const Ahead& a = at(next_ + kSecondNoteAhead);
        if (a.entry && a.entry->notes && a.entry->notes->next)
            __builtin_prefetch(a.entry->notes->next);
    }
    return &at(next_++).record;
}

namespace {

// How many entries ahead of the one written its entry and its first, second
// and third note are fetched.
constexpr std::size_t kEntryAhead = 32;
constexpr std::size_t kNoteAhead[] = {24, 16, 8};

}  // namespace

void prefetch_for_writing(const CallList& list, std::size_t i) {
    const std::size_t count = list.size();
    if (i + kEntryAhead < count) prefetch_entry(list[i + kEntryAhead]);
    for (std::size_t depth = 0; depth < std::size(kNoteAhead); ++depth) {
        if (i + kNoteAhead[depth] >= count) continue;
        const QsoNote* note = list[i + kNoteAhead[depth]]->notes;
        for (std::size_t k = 0; note && k < depth; ++k)
            note = note->next;
        if (note) __builtin_prefetch(note);
    }
}

}  // namespace qsl
