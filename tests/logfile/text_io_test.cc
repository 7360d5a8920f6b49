#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "support.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

std::vector<std::string> read_lines(const std::string& bytes, std::size_t max_chars) {
    ScratchDir dir;
    write_file(dir / "in.txt", bytes);
    logfile::InputFile in;
    EXPECT_TRUE(in.open((dir / "in.txt").string()));
    logfile::DosTextReader reader(in);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.read_line(line, max_chars))
        lines.emplace_back(line);
    return lines;
}

TEST(DosTextWriter, WritesEveryLineFeedAsCrLf) {
    ScratchDir dir;
    logfile::OutputFile out;
    ASSERT_TRUE(out.open((dir / "out.txt").string()));
    logfile::DosTextWriter text(out);
    text.write("one\n");
    text.write("\n");
    text.write("two\nthree");
    text.write("\n\n");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read_file(dir / "out.txt"), "one\r\n\r\ntwo\r\nthree\r\n\r\n");
}

TEST(DosTextWriter, LinesFormattedInPlace) {
    ScratchDir dir;
    logfile::OutputFile out;
    ASSERT_TRUE(out.open((dir / "out.txt").string()));
    logfile::DosTextWriter text(out);
    // Enough lines to fill the buffer several times over.
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Some lines hold line feeds of their own, as a call may.
        const std::string line = std::to_string(i) + (i % 7 == 0 ? "a\nb" : "ab") + "\n";
        char* p = text.begin_line(line.size());
        std::memcpy(p, line.data(), line.size());
        text.end_line(p, line.size());
        expected += test_support::dos(line);
    }
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read_file(dir / "out.txt"), expected);
}

// Against std::remove: texts of every length up to a few words, with no
// CR, CR LF line ends, runs of CRs and CRs at either end, each at every
// offset of a buffer.
TEST(DropCarriageReturns, DropsEveryCrAndKeepsTheRest) {
    std::mt19937 rnd(11);
    for (std::size_t n = 0; n < 80; ++n) {
        for (const int crs_in_ten : {0, 1, 5, 10}) {
            std::string text(n, ' ');
            for (char& c : text)
                c = static_cast<int>(rnd() % 10) < crs_in_ten ? '\r' : "AB\n\0\xFF"[rnd() % 5];
            for (std::size_t offset = 0; offset < 8; ++offset) {
                std::string buffer = std::string(offset, 'x') + text;
                const std::size_t kept =
                    logfile::drop_carriage_returns(buffer.data() + offset, text.size());
                std::string expected = text;
                expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
                ASSERT_EQ(buffer.substr(offset, kept), expected)
                    << testing::PrintToString(text) << " at " << offset;
            }
        }
    }
}

TEST(DosTextReader, LinesAsFgetsGivesThem) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t max_chars;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF lines", "ab\r\ncd\r\n", 79, {"ab\n", "cd\n"}},
        {"the last line may lack its line feed", "ab\ncd", 79, {"ab\n", "cd"}},
        {"every CR is dropped, lone ones too", "a\rb\r\r\nc\r", 79, {"ab\n", "c"}},
        {"Ctrl-Z ends the text",
         std::string("ab\ncd\x1A"
                     "ef\n",
                     9),
         79,
         {"ab\n", "cd"}},
        {"Ctrl-Z at the start",
         "\x1A"
         "ab\n",
         79,
         {}},
        {"a long line comes in pieces", "abcdefg\nh\n", 3, {"abc", "def", "g\n", "h\n"}},
        {"a line of exactly max_chars", "abc\n", 3, {"abc", "\n"}},
        {"an empty file", "", 79, {}},
        {"NUL bytes are text", std::string("a\0b\n", 4), 79, {std::string("a\0b\n", 4)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_lines(c.bytes, c.max_chars), c.lines) << c.what;
    }
}

// Lines that straddle the reader's buffer, with CRs dropped on both sides
// of the seam, come through whole.
TEST(DosTextReader, LinesAcrossBufferRefills) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; bytes.size() < 3 * logfile::DosTextReader::kBufferSize; ++i) {
        std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x');
        bytes += line + "\r\n";
        expected.push_back(line + "\n");
    }
    EXPECT_EQ(read_lines(bytes, 99), expected);
}

TEST(OutputFile, ALargeFileReplacesTheOldOneWholeAtClose) {
    // Larger than a few steps of the write-behind, in pieces that do not
    // fall on its steps or on the buffer's.
    ScratchDir dir;
    const std::string path = (dir / "out.bin").string();
    write_file(path, "old");
    const auto size = static_cast<std::size_t>(logfile::OutputFile::kWriteBehind) * 5 / 2 + 7;
    std::string expected(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        expected[i] = static_cast<char>(i * 131 + i / 4099);
    logfile::OutputFile out;
    ASSERT_TRUE(out.open(path));
    for (std::size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 100003 + 1)
        out.write(expected.data() + at, std::min(piece, size - at));
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(read_file(path), "old");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read_file(path), expected);
}

// How many pages of the open file fd, of size bytes, are in the cache.
std::size_t cached_pages(int fd, std::size_t size) {
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return 0;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in_core((size + page - 1) / page);
    std::size_t cached = 0;
    if (::mincore(map, size, in_core.data()) == 0)
        cached = static_cast<std::size_t>(
            std::count_if(in_core.begin(), in_core.end(), [](unsigned char c) { return c & 1; }));
    ::munmap(map, size);
    return cached;
}

TEST(OutputFile, OpenLetsTheCacheOfTheFileItReplacesGoAndKeepsItsBytes) {
    // (The new file then takes those pages again; the old one's bytes stay
    // on the disk until the new one is in place.)
    ScratchDir dir;
    const std::string path = (dir / "out.bin").string();
    const std::string old_bytes(1 << 20, 'o');
    write_file(path, old_bytes);
    const int old_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_fd, 0);
    ASSERT_EQ(::fsync(old_fd), 0);  // (pages to be written yet are kept)
    ASSERT_GT(cached_pages(old_fd, old_bytes.size()), 0u);
    {
        // A file system that keeps its cache whatever it is told (tmpfs)
        // shows nothing.
        const std::string other = (dir / "other.bin").string();
        write_file(other, old_bytes);
        const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const std::size_t kept = cached_pages(fd, old_bytes.size());
        ::close(fd);
        if (kept > 0) {
            ::close(old_fd);
            GTEST_SKIP() << "this file system keeps its cache";
        }
    }

    logfile::OutputFile out;
    ASSERT_TRUE(out.open(path));
    EXPECT_EQ(cached_pages(old_fd, old_bytes.size()), 0u);
    EXPECT_EQ(read_file(path), old_bytes);
    out.write("new", 3);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read_file(path), "new");
    ::close(old_fd);

    // Nothing but a regular file is touched: a FIFO's writer is not let in.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    logfile::let_go_of_cache(fifo);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(writer, 0);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

TEST(OutputFile, ReportsAFullDisk) {
    logfile::OutputFile out;
    ASSERT_TRUE(out.open("/dev/full"));
    const std::string block(logfile::OutputFile::kBufferSize + 10, 'x');
    out.write(block.data(), block.size());
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.error(), ENOSPC);
}

// Several files sealed as one land as close() would land them; a failure
// is told in the file that failed, and the others are left to discard.
TEST(OutputFile, SealedTogetherTheyLandOrTellWhichFailed) {
    ScratchDir dir;
    write_file(dir / "a.txt", "old a");
    write_file(dir / "b.txt", "old b");
    const std::string big(logfile::OutputFile::kWriteBehind + 10, 'x');
    {
        logfile::OutputFile a, b;
        ASSERT_TRUE(a.open((dir / "a.txt").string()));
        ASSERT_TRUE(b.open((dir / "b.txt").string()));
        a.write(big.data(), big.size());
        b.write("new b", 5);
        logfile::OutputFile* const both[] = {&a, &b};
        ASSERT_TRUE(logfile::seal_together(both));
        ASSERT_TRUE(logfile::put_in_place_together(both));
    }
    EXPECT_EQ(read_file(dir / "a.txt"), big);
    EXPECT_EQ(read_file(dir / "b.txt"), "new b");

    logfile::OutputFile full, b;
    ASSERT_TRUE(full.open("/dev/full"));
    ASSERT_TRUE(b.open((dir / "b.txt").string()));
    full.write(big.data(), big.size());
    b.write("newer b", 7);
    logfile::OutputFile* const both[] = {&full, &b};
    EXPECT_FALSE(logfile::seal_together(both));
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_EQ(b.error(), 0);
    b.discard();
    EXPECT_EQ(read_file(dir / "b.txt"), "new b");
    EXPECT_TRUE(test_support::temporary_files(dir.path()).empty());
}

TEST(OutputFile, ReportsWhyItCannotOpen) {
    ScratchDir dir;
    logfile::OutputFile out;
    EXPECT_FALSE(out.open((dir / "missing" / "out.txt").string()));
    EXPECT_EQ(out.error(), ENOENT);
}

TEST(InputFile, RefusesADirectory) {
    ScratchDir dir;
    logfile::InputFile in;
    EXPECT_FALSE(in.open(dir.path().string()));
    EXPECT_EQ(in.error(), EISDIR);
}

}  // namespace
