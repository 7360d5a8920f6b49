#include "logfile/log_io.h"

namespace logfile {

LogReader::LogReader(InputFile& in)
    : in_(in), buffer_(std::make_unique<char[]>(kRecordsPerRead * kRecordSize)) {}

bool LogReader::read_header(LogHeader& header) {
    if (in_.read(header_.data(), kHeaderSize) != kHeaderSize) {
        ended_ = true;
        return false;
    }
    header = decode_header(header_.data());
    return true;
}

bool LogReader::skip_header() {
    return in_.seek(static_cast<long>(kHeaderSize));
}

bool LogReader::next(QsoRecord& record) {
    if (pos_ == end_) {
        if (ended_) return false;
        const std::size_t want = kRecordsPerRead * kRecordSize;
        const std::size_t got = in_.read(buffer_.get(), want);
        if (got < want) ended_ = true;
        pos_ = 0;
        end_ = got - got % kRecordSize;
        if (end_ == 0) return false;
    }
    record = decode_record(buffer_.get() + pos_);
    pos_ += kRecordSize;
    return true;
}

void LogWriter::write_header(const LogHeader& header) {
    encode_header(header, out_.reserve(kHeaderSize));
    out_.commit(kHeaderSize);
}

}  // namespace logfile
