// The readers over a byte source that fails part way (a read error, EIO,
// from a given offset on): what lies before the failure comes out, then
// the reader stops for good and the file tells the error, so that a caller
// never takes a read error for the end of its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log_builder.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"

namespace {

// Bytes whose reads fail with EIO once they reach fail_at.
struct FailingSource {
    std::string bytes;
    std::size_t fail_at;
    std::size_t pos = 0;
};

ssize_t read_source(void* cookie, char* data, std::size_t size) {
    auto& source = *static_cast<FailingSource*>(cookie);
    if (source.pos >= source.fail_at) {
        errno = EIO;
        return -1;
    }
    const std::size_t n =
        std::min({size, source.fail_at - source.pos, source.bytes.size() - source.pos});
    source.bytes.copy(data, n, source.pos);
    source.pos += n;
    return static_cast<ssize_t>(n);
}

int close_source(void*) {
    return 0;
}

// An InputFile that reads from the source.
void adopt(logfile::InputFile& file, FailingSource& source) {
    std::FILE* stream = fopencookie(&source, "r", {read_source, nullptr, nullptr, close_source});
    ASSERT_NE(stream, nullptr);
    file.adopt(stream);
}

constexpr std::size_t kHeader = logfile::kHeaderSize;
constexpr std::size_t kRecord = logfile::kRecordSize;

// Records numbered 0, 1, ... filling more than two of the reader's buffers.
const std::string& numbered_log() {
    static const std::string log = [] {
        std::vector<logfile::QsoRecord> records;
        for (int i = 0; i < 2 * static_cast<int>(logfile::LogReader::kRecordsPerRead) + 10; ++i)
            records.push_back(
                test_support::make_record("K1ABC", 2, 690854447, static_cast<std::int16_t>(i)));
        return test_support::log_bytes(records, 'C', "LOG");
    }();
    return log;
}

TEST(FailingSource, LogReaderGivesTheRecordsBeforeTheFailure) {
    const std::size_t records = (numbered_log().size() - kHeader) / kRecord;
    const struct {
        const char* what;
        std::size_t fail_at;
        bool header;
        std::size_t records;  // the whole records before fail_at
    } cases[] = {
        {"at the start", 0, false, 0},
        {"inside the header", 100, false, 0},
        {"right after the header", kHeader, true, 0},
        {"at a record boundary", kHeader + 10 * kRecord, true, 10},
        {"inside a record, past 64 KB", kHeader + 2000 * kRecord + 5, true, 2000},
        {"in the second buffer full", kHeader + 5000 * kRecord + 20, true, 5000},
    };
    for (const auto& c : cases) {
        FailingSource source{numbered_log(), c.fail_at};
        logfile::InputFile file;
        adopt(file, source);
        logfile::LogReader reader(file);
        logfile::LogHeader header;
        EXPECT_EQ(reader.read_header(header), c.header) << c.what;
        std::vector<std::int16_t> numbers;
        logfile::QsoRecord record;
        while (numbers.size() <= records && reader.next(record))
            numbers.push_back(record.number);
        ASSERT_EQ(numbers.size(), c.records) << c.what;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], static_cast<std::int16_t>(i)) << c.what;
        EXPECT_FALSE(reader.next(record)) << c.what << ": read on after the failure";
        EXPECT_EQ(file.error(), EIO) << c.what;
    }

    // A source that never fails is read to its end with no error.
    FailingSource whole{numbered_log(), SIZE_MAX};
    logfile::InputFile file;
    adopt(file, whole);
    logfile::LogReader reader(file);
    logfile::LogHeader header;
    ASSERT_TRUE(reader.read_header(header));
    std::size_t n = 0;
    for (logfile::QsoRecord record; reader.next(record);)
        ++n;
    EXPECT_EQ(n, records);
    EXPECT_EQ(file.error(), 0);
}

// Lines of 30 bytes with their CR LF, numbered, filling more than two of
// the reader's buffers.
std::string numbered_line(std::size_t i) {
    char line[64];
    std::snprintf(line, sizeof line, "LINE %06zu OF A LISTING ...", i);
    return line;
}
constexpr std::size_t kLineBytes = 30;
constexpr std::size_t kLines = 5000;

std::string numbered_text() {
    std::string text;
    for (std::size_t i = 0; i < kLines; ++i)
        text += numbered_line(i) + "\r\n";
    return text;
}

TEST(FailingSource, DosTextReaderGivesTheLinesBeforeTheFailure) {
    const std::string text = numbered_text();
    ASSERT_EQ(text.size(), kLines * kLineBytes);
    const struct {
        const char* what;
        std::size_t fail_at;
    } cases[] = {
        {"at the start", 0},
        {"inside the first line", 10},
        {"between CR and LF", 7 * kLineBytes - 1},
        {"at a line boundary", 7 * kLineBytes},
        {"inside a line, past 64 KB", 3000 * kLineBytes + 11},
        {"in the third buffer full", 4500 * kLineBytes + 3},
    };
    for (const auto& c : cases) {
        FailingSource source{text, c.fail_at};
        logfile::InputFile file;
        adopt(file, source);
        logfile::DosTextReader reader(file);
        std::vector<std::string> lines;
        std::string_view line;
        while (lines.size() <= kLines && reader.read_line(line, 99))
            lines.emplace_back(line);
        // The lines that end before the failure, whole; the piece of the
        // line it cuts may come as one more line (the caller learns from
        // error() that it is no end of the text).
        const std::size_t whole = c.fail_at / kLineBytes;
        ASSERT_GE(lines.size(), whole) << c.what;
        ASSERT_LE(lines.size(), whole + 1) << c.what;
        for (std::size_t i = 0; i < whole; ++i)
            ASSERT_EQ(lines[i], numbered_line(i) + "\n") << c.what;
        if (lines.size() > whole) {
            std::string piece = text.substr(whole * kLineBytes, c.fail_at % kLineBytes);
            std::erase(piece, '\r');
            EXPECT_EQ(lines.back(), piece) << c.what;
        }
        EXPECT_FALSE(reader.read_line(line, 99)) << c.what << ": read on after the failure";
        EXPECT_EQ(file.error(), EIO) << c.what;
    }
}

}  // namespace
