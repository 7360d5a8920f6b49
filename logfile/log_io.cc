/*
 * Moves a binary log between its file and records, reading in blocks. The header must be read
 * first, as records are taken from where the file stands. next() and read_records() share the
 * buffer and its position, so calls to them can be mixed; a short read sets ended_, after which no
 * further block is read.
 */
#include "logfile/log_io.h"

#include <algorithm>
#include <cstring>

namespace logfile {

LogReader::LogReader(InputFile& in) : in_(in) {
    buffer_.acquire();
}

bool LogReader::read_header(LogHeader& header) {
    if (in_.read(header_.data(), kHeaderSize) != kHeaderSize) {
        ended_ = true;
        return false;
    }
    header = decode_header(header_.data());
    return true;
}

bool LogReader::refill() {
    if (ended_) return false;
    const std::size_t want = buffer_.size();
    const std::size_t got = in_.read(buffer_.data(), want);
    if (got < want) ended_ = true;
    pos_ = 0;
    // Cuts off a trailing part of a record, so that pos_ meets end_ exactly.
    end_ = got - got % kRecordSize;
    return end_ != 0;
}

bool LogReader::next(QsoRecord& record) {
    const char* bytes = next_bytes();
    if (!bytes) return false;
    decode_record(bytes, record);
    return true;
}

std::size_t LogReader::read_records(char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (pos_ == end_) {
            // A whole block is read where it is wanted, as refill() would
            // read it.
            const std::size_t block = buffer_.size();
            // With 5000 records wanted and blocks of 4096, the first 4096 go straight to out and
            // the other 904 come through the buffer.
            if ((count - done) * kRecordSize >= block) {
                if (ended_) break;
                const std::size_t got = in_.read(out + done * kRecordSize, block);
                // Bytes of a cut-off last record may lie in out, but are not counted.
                done += got / kRecordSize;
                if (got < block) ended_ = true;
                continue;
            }
            if (!refill()) break;
        }
        const std::size_t n = std::min(count - done, (end_ - pos_) / kRecordSize);
        std::memcpy(out + done * kRecordSize, buffer_.data() + pos_, n * kRecordSize);
        pos_ += n * kRecordSize;
        done += n;
    }
    return done;
}

void LogWriter::write_header(const LogHeader& header) {
    encode_header(header, out_.reserve(kHeaderSize));
    out_.commit(kHeaderSize);
}

}  // namespace logfile
