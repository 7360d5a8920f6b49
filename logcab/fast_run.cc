#include "logcab/fast_run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "logfile/bands.h"
#include "logfile/contact_rules.h"
#include "logfile/processors.h"
#include "logfile/record.h"

namespace logcab {

// What a thread found of a record: the reason it is not written, or for a
// contact (an empty reason) what the check takes of it; its line is the
// one after the line of the chunk's contact before.
struct FastRecordLoop::Note {
    std::string_view reason;
    std::int64_t seconds;
    char call[FastQsoLines::kCallRoom];
    std::uint8_t call_size;
    std::int8_t band;
};

FastRecordLoop::FastRecordLoop(const Options& o, bool cw, unsigned threads,
                               logfile::OutputFile& cbr, std::size_t chunk_records)
    : strict_(o.strict),
      mode_(cw ? 0 : 1),
      threads_(threads),
      chunk_records_(std::max<std::size_t>(chunk_records, 1)) {
    const FastQsoLines lines(o, cw, cbr);
    own_.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i)
        own_.push_back({lines, {}});
    // A chunk's bytes, then its lines, the last made in room for the
    // longest.
    const std::size_t bytes = chunk_records_ * logfile::kRecordSize;
    const std::size_t text = chunk_records_ * lines.line_size() + FastQsoLines::kLineRoom;
    room_ = logfile::try_allocate(kChunks * (bytes + text));
    notes_.reset(new (std::nothrow) Note[kChunks * chunk_records_]);
    ready_ = room_ && notes_;
    if (!ready_) return;
    for (std::size_t i = 0; i < kChunks; ++i) {
        chunks_[i].bytes = room_.get() + i * (bytes + text);
        chunks_[i].text = chunks_[i].bytes + bytes;
        chunks_[i].notes = notes_.get() + i * chunk_records_;
    }
}

FastRecordLoop::~FastRecordLoop() = default;

void FastRecordLoop::run(logfile::ContactReader& contacts, logfile::InputFile& in,
                         logfile::OutputFile& cbr, logfile::RejectFile& rejects,
                         FastContactCheck& check) {
    const Run run{contacts, in, cbr, rejects, check};
    // Each thread takes jobs until none is left; where the system gives
    // fewer threads, the first does them all and the others find none.
    logfile::parallel_for(threads_, threads_,
                          [&](std::size_t, unsigned worker) { work(run, worker); });
    // The plain loop looks once more before it asks for the record after
    // the last.
    if (stop_place_ == 0 && (cbr.error() != 0 || rejects.failed()))
        stop_place_ = contacts.records() + 1;
}

bool FastRecordLoop::read_error_met(const logfile::InputFile& in) const {
    return in.error() != 0 && (stop_place_ == 0 || stop_place_ > failed_read_place_);
}

// Every change that can give another thread a job is told after it is
// made, and a thread that finds no job waits only for a change after the
// count it saw before it looked: none is missed.
void FastRecordLoop::work(const Run& run, unsigned worker) {
    try {
        for (;;) {
            const unsigned seen = changes_.load(std::memory_order_acquire);
            if (over()) return;
            const bool did =
                write_chunks(run) || add_chunks(run) || read_chunks(run) || make_chunk(worker);
            if (did) {
                tell();
            } else {
                changes_.wait(seen, std::memory_order_acquire);
            }
        }
    } catch (...) {
        failed_.store(true, std::memory_order_release);
        tell();
        throw;
    }
}

bool FastRecordLoop::over() const {
    if (failed_.load(std::memory_order_acquire) || stopped_.load(std::memory_order_acquire))
        return true;
    if (!ended_.load(std::memory_order_acquire)) return false;
    const std::size_t read = read_.load(std::memory_order_acquire);
    return written_.load(std::memory_order_acquire) == read &&
           added_.load(std::memory_order_acquire) == read;
}

void FastRecordLoop::tell() {
    changes_.fetch_add(1, std::memory_order_release);
    changes_.notify_all();
}

// Each of the jobs that go one chunk after another takes the chunks that
// are ready to it, and tells of each: a chunk written and added may be
// read into again, a chunk read may be made.
template <class Step>
bool FastRecordLoop::take_made_chunks(std::atomic<bool>& busy, std::atomic<std::size_t>& next,
                                      Step step) {
    if (busy.exchange(true, std::memory_order_acquire)) return false;
    bool did = false;
    for (std::size_t n = next.load(std::memory_order_relaxed);
         !stopped_.load(std::memory_order_relaxed) && is_made(n); ++n) {
        step(chunk(n));
        next.store(n + 1, std::memory_order_release);
        did = true;
        tell();
    }
    busy.store(false, std::memory_order_release);
    return did;
}

bool FastRecordLoop::write_chunks(const Run& run) {
    return take_made_chunks(writing_, written_, [&](Chunk& c) {
        const std::int64_t stop = write_out(run, c);
        if (stop != 0) {
            stop_place_ = stop;
            stopped_.store(true, std::memory_order_release);
        }
    });
}

bool FastRecordLoop::add_chunks(const Run& run) {
    return take_made_chunks(adding_, added_, [&](Chunk& c) { add(run, c); });
}

bool FastRecordLoop::read_chunks(const Run& run) {
    if (reading_.exchange(true, std::memory_order_acquire)) return false;
    bool did = false;
    // A chunk of the ring is read again once it is written and added.
    for (std::size_t n = read_.load(std::memory_order_relaxed);
         !ended_.load(std::memory_order_relaxed) && !stopped_.load(std::memory_order_relaxed) &&
         n < std::min(written_.load(std::memory_order_acquire),
                      added_.load(std::memory_order_acquire)) +
                 kChunks;
         ++n) {
        Chunk& c = chunk(n);
        read(run, c);
        if (c.count > 0) read_.store(n + 1, std::memory_order_release);
        if (c.count < chunk_records_) ended_.store(true, std::memory_order_release);
        did = true;
        tell();
    }
    reading_.store(false, std::memory_order_release);
    return did;
}

bool FastRecordLoop::make_chunk(unsigned worker) {
    std::size_t n = handed_.load(std::memory_order_relaxed);
    while (n < read_.load(std::memory_order_acquire)) {
        if (handed_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
            make(chunk(n), worker);
            chunk(n).made.store(n + 1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void FastRecordLoop::read(const Run& run, Chunk& c) {
    c.first = run.contacts.records() + 1;
    c.count = run.contacts.next_records(c.bytes, chunk_records_);
    if (run.in.error() != 0 && failed_read_place_ == 0)
        failed_read_place_ = run.contacts.failed_read_place();
}

void FastRecordLoop::make(Chunk& c, unsigned worker) {
    FastQsoLines& lines = own_[worker].lines;
    logfile::ContactTime& time = own_[worker].time;
    const std::size_t line_size = lines.line_size();
    char* line = c.text;
    logfile::Contact contact;
    for (std::size_t i = 0; i < c.count; ++i) {
        Note& note = c.notes[i];
        logfile::decode_record(c.bytes + i * logfile::kRecordSize, contact.record);
        contact.place = c.first + static_cast<std::int64_t>(i);
        const logfile::Reject why = logfile::judge_record(contact.record, strict_, time, contact);
        if (why != logfile::Reject::none) {
            note.reason = logfile::reject_reason(why);
            continue;
        }
        if (const std::optional<std::string_view> reason = lines.make(contact, line)) {
            note.reason = *reason;
            continue;
        }
        line += line_size;
        note.reason = {};
        note.seconds = contact.seconds;
        std::memcpy(note.call, lines.call_in_blanks(), sizeof note.call);
        note.call_size = static_cast<std::uint8_t>(lines.call().size());
        note.band = static_cast<std::int8_t>(logfile::band_index(contact.record.band_code));
    }
}

std::int64_t FastRecordLoop::write_out(const Run& run, const Chunk& c) {
    const std::size_t line_size = own_[0].lines.line_size();
    const char* line = c.text;
    for (std::size_t i = 0; i < c.count; ++i) {
        const std::int64_t place = c.first + static_cast<std::int64_t>(i);
        // A failed write of an output (a full disk) stops the run.
        if (run.cbr.error() != 0 || run.rejects.failed()) return place;
        const Note& note = c.notes[i];
        if (note.reason.empty()) {
            // The line goes where FastQsoLines::put() would make it, so
            // that the output's buffer is written out at the same bytes.
            std::memcpy(run.cbr.reserve(FastQsoLines::kLineRoom), line, FastQsoLines::kLineRoom);
            run.cbr.commit(line_size);
            line += line_size;
        } else {
            logfile::QsoRecord r;
            logfile::decode_record(c.bytes + i * logfile::kRecordSize, r);
            run.rejects.add(place, note.reason,
                            {formatted_, formatter_.format(r, place, formatted_)});
        }
    }
    return 0;
}

void FastRecordLoop::add(const Run& run, const Chunk& c) const {
    for (std::size_t i = 0; i < c.count; ++i) {
        const Note& note = c.notes[i];
        if (!note.reason.empty()) continue;
        run.check.add(c.first + static_cast<std::int64_t>(i), {note.call, note.call_size},
                      note.band, mode_, note.seconds);
    }
}

}  // namespace logcab
