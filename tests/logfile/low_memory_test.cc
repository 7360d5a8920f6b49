// The file classes where memory has run out: without their large buffers
// they read and write exactly what they do with them, and never throw.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/memory.h"
#include "support.h"

namespace {

bool refuse_memory = false;

// While refuse_memory is set there is no memory for any buffer.
void* refusing_source(std::size_t size) {
    return refuse_memory ? nullptr : std::malloc(size);
}

}  // namespace

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Memory is refused while the classes take their buffers.
class NoMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = logfile::buffer_source;
        logfile::buffer_source = refusing_source;
    }
    void TearDown() override {
        refuse_memory = false;
        logfile::buffer_source = saved_;
    }

    void* (*saved_)(std::size_t) = nullptr;
};

TEST_F(NoMemory, DosTextReaderReadsEveryLine) {
    ScratchDir dir;
    std::string bytes;
    std::vector<std::string> expected;
    // Lines of up to 160 characters read 99 at a time, CRs on both sides of
    // many refills, and a Ctrl-Z that ends the text.
    for (int i = 0; bytes.size() < 20 * logfile::DosTextReader::kSmallBufferSize; ++i) {
        const std::string line =
            std::to_string(i) + std::string(static_cast<std::size_t>(i % 160), 'x');
        bytes += line + "\r\r\n";
        for (std::size_t at = 0; at <= line.size(); at += 99)
            expected.push_back(line.substr(at, 99) + (line.size() - at < 99 ? "\n" : ""));
    }
    bytes +=
        "last\x1A"
        "after";
    expected.push_back("last");
    write_file(dir / "text.txt", bytes);

    logfile::InputFile in;
    ASSERT_TRUE(in.open((dir / "text.txt").string()));
    refuse_memory = true;
    logfile::DosTextReader reader(in);
    refuse_memory = false;
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.read_line(line, 99))
        lines.emplace_back(line);
    EXPECT_EQ(lines, expected);
}

TEST_F(NoMemory, LogReaderReadsEveryRecord) {
    ScratchDir dir;
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(test_support::make_record("K" + std::to_string(i), 4, 474647010 + i));
    write_file(dir / "LOG.bin", test_support::log_bytes(records, 'C', "LOG") + "tail");

    logfile::InputFile in;
    ASSERT_TRUE(in.open((dir / "LOG.bin").string()));
    refuse_memory = true;
    logfile::LogReader reader(in);
    refuse_memory = false;
    logfile::LogHeader header;
    ASSERT_TRUE(reader.read_header(header));
    EXPECT_EQ(header.mode_letter, 'C');
    logfile::QsoRecord r;
    std::size_t n = 0;
    while (reader.next(r)) {
        ASSERT_LT(n, records.size());
        EXPECT_EQ(r.call_text(), records[n].call_text());
        EXPECT_EQ(r.qso_time, records[n].qso_time);
        ++n;
    }
    EXPECT_EQ(n, records.size());
}

TEST_F(NoMemory, OutputFileWritesEverything) {
    ScratchDir dir;
    logfile::OutputFile out;
    refuse_memory = true;
    ASSERT_TRUE(out.open((dir / "out.txt").string()));
    refuse_memory = false;
    logfile::DosTextWriter text(out);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // A line formatted in place, one with a line feed of its own, and a
        // piece larger than the small buffer.
        const std::string line = "line " + std::to_string(i) + "\n";
        char* at = text.begin_line(160);
        std::memcpy(at, line.data(), line.size());
        text.end_line(at, line.size());
        expected += "line " + std::to_string(i) + "\r\n";
        at = text.begin_line(160);
        std::memcpy(at, "a\nb\n", 4);
        text.end_line(at, 4);
        expected += "a\r\nb\r\n";
    }
    const std::string block(3 * logfile::OutputFile::kSmallBufferSize, 'x');
    out.write(block.data(), block.size());
    expected += block;
    EXPECT_TRUE(out.close());
    EXPECT_EQ(read_file(dir / "out.txt"), expected);

    logfile::OutputFile full;
    refuse_memory = true;
    ASSERT_TRUE(full.open("/dev/full"));
    refuse_memory = false;
    full.write(block.data(), block.size());
    EXPECT_FALSE(full.close());
    EXPECT_EQ(full.error(), ENOSPC);
}

}  // namespace
