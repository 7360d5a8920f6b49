#include "logfile/log_io.h"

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
    end_ = got - got % kRecordSize;
    return end_ != 0;
}

bool LogReader::next(QsoRecord& record) {
    const char* bytes = next_bytes();
    if (!bytes) return false;
    decode_record(bytes, record);
    return true;
}

void LogWriter::write_header(const LogHeader& header) {
    encode_header(header, out_.reserve(kHeaderSize));
    out_.commit(kHeaderSize);
}

}  // namespace logfile
