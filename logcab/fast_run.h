// logcab's loop over the records of a binary log, shared out over threads.
// The log is read a chunk of records at a time into a ring of chunks; the
// threads judge each chunk's records by the rules of a contact
// (judge_record) and make the QSO line of each contact (FastQsoLines),
// each chunk into room of its own, while one thread at a time writes the
// chunks made out in the order of the log (the lines to the Cabrillo file,
// the records not written to the list of rejects) and one at a time adds
// their contacts to the check. What lands in each output, and where a
// failed write stops the run, is as in the loop of one record after
// another; only the reads come ahead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "logcab/fast_check.h"
#include "logcab/fast_lines.h"
#include "logcab/logcab.h"
#include "logfile/console.h"
#include "logfile/contact_input.h"
#include "logfile/file_io.h"
#include "logfile/listing.h"
#include "logfile/memory.h"

namespace logcab {

class FastRecordLoop {
  public:
    // The records of a chunk, and the chunks of the ring: 24,576 records
    // in hand at most, about 4 MB. Smaller chunks keep the thread that
    // writes from waiting long for one that a slow thread makes; the log
    // is still read a block of LogReader's at a time.
    static constexpr std::size_t kChunkRecords = 1024;
    static constexpr std::size_t kChunks = 24;

    // The loop of a run on threads (at least 2) that writes its lines to
    // cbr; chunk_records, for a test, sets a chunk's size.
    FastRecordLoop(const Options& o, bool cw, unsigned threads, logfile::OutputFile& cbr,
                   std::size_t chunk_records = kChunkRecords);
    ~FastRecordLoop();
    FastRecordLoop(const FastRecordLoop&) = delete;
    FastRecordLoop& operator=(const FastRecordLoop&) = delete;

    // False where there was no memory for the ring: the run then takes the
    // loop of one record after another.
    bool ready() const { return ready_; }

    // Reads the records of the log after its header and writes and adds
    // them as the plain loop does: each contact's line to cbr, each record
    // that is not written to rejects, each contact written to check. The
    // first failed write of cbr or of rejects stops it, at the record where
    // the plain loop stops.
    void run(logfile::ContactReader& contacts, logfile::InputFile& in, logfile::OutputFile& cbr,
             logfile::RejectFile& rejects, FastContactCheck& check);

    // Whether the run is to report the input's read error, when there is
    // one: the plain loop reads no further than the record where a failed
    // write stops it, and so may not have met an error that this loop,
    // reading ahead, met.
    bool read_error_met(const logfile::InputFile& in) const;

  private:
    struct Note;
    // A chunk of the ring: its records' bytes, the place of the first, and
    // what a thread made of them: a note for each record, and the lines of
    // its contacts one after another. made is the chunk's number, from 1,
    // once its notes and lines are made.
    struct Chunk {
        char* bytes = nullptr;
        Note* notes = nullptr;
        char* text = nullptr;
        std::size_t count = 0;
        std::int64_t first = 1;
        std::atomic<std::size_t> made{0};
    };
    // The outputs of a run, and its input.
    struct Run {
        logfile::ContactReader& contacts;
        const logfile::InputFile& in;
        logfile::OutputFile& cbr;
        logfile::RejectFile& rejects;
        FastContactCheck& check;
    };

    // A thread's part: whatever job may be done next, until none is left.
    // The writing, the adding and the reading go one chunk after another,
    // each taken by one thread at a time; the others make chunks.
    void work(const Run& run, unsigned worker);
    bool write_chunks(const Run& run);
    bool add_chunks(const Run& run);
    // The chunks made and not yet taken by the job whose flag is busy and
    // whose next chunk is next, each given to step in order; false when
    // another thread has the job, or nothing was ready.
    template <class Step>
    bool take_made_chunks(std::atomic<bool>& busy, std::atomic<std::size_t>& next, Step step);
    bool read_chunks(const Run& run);
    bool make_chunk(unsigned worker);
    bool over() const;
    // Tells the threads that wait that something changed.
    void tell();
    Chunk& chunk(std::size_t n) { return chunks_[n % kChunks]; }
    bool is_made(std::size_t n) { return chunk(n).made.load(std::memory_order_acquire) == n + 1; }

    void read(const Run& run, Chunk& chunk);
    void make(Chunk& chunk, unsigned worker);
    // The place of the record where a failed write stopped it, or 0.
    std::int64_t write_out(const Run& run, const Chunk& chunk);
    void add(const Run& run, const Chunk& chunk) const;

    bool strict_;
    int mode_;  // 0 for CW, 1 for SSB, as the check takes it
    unsigned threads_;
    std::size_t chunk_records_;
    bool ready_ = false;
    // Each thread's own: its lines and its time of day, on cache lines of
    // their own (the lines change with each contact).
    struct alignas(128) Own {
        FastQsoLines lines;
        logfile::ContactTime time;
    };
    std::vector<Own> own_;
    // The ring's bytes and lines, and its notes.
    logfile::MallocBuffer room_;
    std::unique_ptr<Note[]> notes_;
    Chunk chunks_[kChunks];

    // The chunks read, handed to a thread to make, written out and added
    // (counts from the first chunk); the jobs taken; whether the log is
    // read to its end, a job ended by an exception, a failed write
    // stopped the loop.
    std::atomic<std::size_t> read_{0}, handed_{0}, written_{0}, added_{0};
    std::atomic<bool> reading_{false}, writing_{false}, adding_{false};
    std::atomic<bool> ended_{false}, failed_{false}, stopped_{false};
    // Counts the changes, for the threads that wait for one.
    std::atomic<unsigned> changes_{0};
    // Where a failed write stopped the loop (the place of the record it
    // did not write), and where the failed read began; 0 for none.
    std::int64_t stop_place_ = 0;
    std::int64_t failed_read_place_ = 0;

    logfile::ListingFormatter formatter_;  // the writer's
    char formatted_[logfile::kMaxListingLine];
};

// run() with its threads (0 for default_check_threads()) and, for a test,
// the records of a chunk given: the tests hold it to run_plain() on any
// number of threads.
int run_on_threads(const Options& options, const logfile::Console& console, unsigned threads,
                   std::size_t chunk_records = FastRecordLoop::kChunkRecords);

}  // namespace logcab
