#include "logfile/dos_text.h"

#include <cstring>

namespace logfile {

void DosTextWriter::write(std::string_view text) {
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        if (!lf) {
            out_.write(text.data(), text.size());
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
        out_.write(text.data(), n);
        out_.write("\r\n", 2);
        text.remove_prefix(n + 1);
    }
}

void DosTextWriter::end_line_slow(const char* line, std::size_t n) {
    // The line holds line feeds of its own: copy it out of the buffer before
    // writing it the long way, since the writes go to the same place. A line
    // is shorter than the small buffer (see begin_line), so the copy needs no
    // memory from the heap.
    char copy[OutputFile::kSmallBufferSize];
    std::memcpy(copy, line, n);
    write({copy, n});
}

std::size_t drop_carriage_returns(char* text, std::size_t n) {
    char* const cr = static_cast<char*>(std::memchr(text, '\r', n));
    if (!cr) return n;
    // The runs between the CRs move down, each with one memmove.
    char* out = cr;
    const char* in = cr + 1;
    const char* const stop = text + n;
    while (in < stop) {
        const char* next =
            static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(stop - in)));
        const char* run_end = next ? next : stop;
        const auto run = static_cast<std::size_t>(run_end - in);
        std::memmove(out, in, run);
        out += run;
        in = run_end + 1;
    }
    return static_cast<std::size_t>(out - text);
}

DosTextReader::DosTextReader(InputFile& in) : in_(in) {
    buffer_.acquire();
}

void DosTextReader::refill() {
    char* buf = buffer_.data();
    if (begin_ > 0) {
        std::memmove(buf, buf + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t want = buffer_.size() - end_;
    std::size_t got = in_.read(buf + end_, want);
    if (got < want) ended_ = true;

    char* fresh = buf + end_;
    if (void* eot = std::memchr(fresh, kDosEndOfText, got)) {
        got = static_cast<std::size_t>(static_cast<char*>(eot) - fresh);
        ended_ = true;
    }
    end_ += drop_carriage_returns(fresh, got);
}

bool DosTextReader::read_line(std::string_view& line, std::size_t max_chars) {
    if (max_chars >= buffer_.size()) max_chars = buffer_.size() - 1;
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t avail = end_ - begin_;
        const std::size_t look = avail < max_chars ? avail : max_chars;
        if (const void* lf = std::memchr(start, '\n', look)) {
            const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
            line = {start, n};
            begin_ += n;
            return true;
        }
        if (avail >= max_chars || (ended_ && avail > 0)) {
            line = {start, look};
            begin_ += look;
            return true;
        }
        if (ended_) return false;
        refill();
    }
}

}  // namespace logfile
