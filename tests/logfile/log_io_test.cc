/*
 * Runs LogReader and LogWriter on real files and compares them with the byte images that log_bytes
 * builds. A log is a header of 398 bytes followed by records of one fixed size, so the header is
 * read first and the records after it until next gives false. Each record carries its index as its
 * number, which lets the tests check order as well as count.
 */
#include "logfile/log_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_builder.h"
#include "support.h"

namespace {

using test_support::make_record;
using test_support::ScratchDir;

std::vector<logfile::QsoRecord> some_records(int n) {
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < n; ++i) {
        records.push_back(make_record("K" + std::to_string(i), static_cast<std::int8_t>(i % 7),
                                      474647010 + i, static_cast<std::int16_t>(i)));
    }
    return records;
}

struct ReadResult {
    bool header = false;
    char mode_letter = 0;
    std::vector<std::int16_t> numbers;
};

ReadResult read_log(const std::string& bytes) {
    ScratchDir dir;
    test_support::write_file(dir / "LOG.bin", bytes);
    logfile::InputFile in;
    EXPECT_TRUE(in.open((dir / "LOG.bin").string()));
    logfile::LogReader reader(in);
    ReadResult result;
    logfile::LogHeader header;
    result.header = reader.read_header(header);
    if (result.header) result.mode_letter = header.mode_letter;
    logfile::QsoRecord r;
    // This runs even when the header could not be read; next must then give no record at all.
    while (reader.next(r))
        result.numbers.push_back(r.number);
    return result;
}

TEST(LogReader, WholeRecordsOnly) {
    const std::string three = test_support::log_bytes(some_records(3), 'C');
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t records;
    };
    // The sizes sit on both sides of each border: 397 bytes are one short of a header, 398 are a
    // header with no records. A partial record is dropped, whether it is the first or follows
    // whole ones.
    const Case cases[] = {
        {"an empty file", "", 0},
        {"a short header", three.substr(0, 397), 0},
        {"a header alone", three.substr(0, 398), 0},
        {"a header and a partial record", three.substr(0, 398 + 36), 0},
        {"three records", three, 3},
        {"three records and 20 bytes", three + std::string(20, 'x'), 3},
    };
    for (const Case& c : cases) {
        const ReadResult r = read_log(c.bytes);
        EXPECT_EQ(r.numbers.size(), c.records) << c.what;
        EXPECT_EQ(r.header, c.bytes.size() >= 398) << c.what;
    }
    EXPECT_EQ(read_log(three).mode_letter, 'C');
}

TEST(LogReader, ReadsPastManyBuffersInOrder) {
    // Two full buffers and seven records more make the reader refill and then handle a partly
    // filled buffer, with four stray bytes at its end.
    const int n = static_cast<int>(logfile::LogReader::kRecordsPerRead) * 2 + 7;
    const ReadResult r = read_log(test_support::log_bytes(some_records(n)) + "tail");
    ASSERT_EQ(r.numbers.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(r.numbers[static_cast<std::size_t>(i)], static_cast<std::int16_t>(i));
}

TEST(LogWriter, WritesTheSameBytesAsTheEncoders) {
    ScratchDir dir;
    const auto records = some_records(5);
    logfile::OutputFile out;
    ASSERT_TRUE(out.open((dir / "LOG.bin").string()));
    logfile::LogWriter writer(out);
    writer.write_header({"LOG", 0});
    for (const auto& r : records)
        writer.write(r);
    // The output is buffered, so the file is complete only after close, which also reports a
    // failed write; it must come before the file is read back.
    ASSERT_TRUE(out.close());
    EXPECT_EQ(test_support::read_file(dir / "LOG.bin"), test_support::log_bytes(records, 0, "LOG"));
}

}  // namespace
