// Reading and writing binary logs record by record.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "logfile/file_io.h"
#include "logfile/memory.h"
#include "logfile/record.h"

namespace logfile {

// Reads the header and then whole records; a trailing piece shorter than a
// record is not a record and is passed over. Records are read many at a
// time, or a few at a time where no memory is left for the large buffer.
class LogReader {
  public:
    explicit LogReader(InputFile& in);
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Reads the 398 header bytes (a pipe cannot seek past them); false when
    // the file holds fewer. The
    // header's name points into the reader and lives as long as it.
    bool read_header(LogHeader& header);

    // The next whole record; false at the end of the file or on a read error
    // (the file's error() tells which).
    bool next(QsoRecord& record);

    // The same as the record's kRecordSize bytes, valid until the next
    // call; null at the end of the file or on a read error.
    const char* next_bytes() {
        if (pos_ == end_ && !refill()) return nullptr;
        const char* record = buffer_.data() + pos_;
        pos_ += kRecordSize;
        return record;
    }

    // Up to count whole records into out (count * kRecordSize bytes), by
    // the same reads, of the same sizes, as next() makes: a block read
    // whole goes straight to out. Fewer only at the end of the file or on
    // a read error.
    std::size_t read_records(char* out, std::size_t count);

    // The records a read asks for: kRecordsPerRead, or kSmallRecordsPerRead
    // with the small buffer. Every read but the last of a file gives as
    // many.
    std::size_t records_per_read() const { return buffer_.size() / kRecordSize; }

    static constexpr std::size_t kRecordsPerRead = 4096;
    static constexpr std::size_t kSmallRecordsPerRead = 16;

  private:
    // Reads the next block of whole records; false when there is none.
    bool refill();

    InputFile& in_;
    std::array<char, kHeaderSize> header_{};
    // Its size is a multiple of kRecordSize.
    SpareBuffer<kRecordsPerRead * kRecordSize, kSmallRecordsPerRead * kRecordSize> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;  // a multiple of kRecordSize
    bool ended_ = false;
};

// Writes the header and then records.
class LogWriter {
  public:
    explicit LogWriter(OutputFile& out) : out_(out) {}

    void write_header(const LogHeader& header);
    void write(const QsoRecord& record) {
        encode_record(record, out_.reserve(kRecordSize));
        out_.commit(kRecordSize);
    }

  private:
    OutputFile& out_;
};

}  // namespace logfile
