#include "logpack/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/memory.h"
#include "support.h"

namespace {

using test_support::ScratchDir;
using test_support::write_file;

// The lines a reader gives, each as it came, taken with room for
// max_chars characters.
template <typename Reader>
std::vector<std::string> lines_of(const std::string& path, std::size_t max_chars) {
    logfile::InputFile in;
    EXPECT_TRUE(in.open(path));
    Reader reader(in);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.read_line(line, max_chars))
        lines.emplace_back(line);
    return lines;
}

std::uint64_t next_random(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

// Texts of DOS lines with the CRs, LFs and Ctrl-Zs anywhere now and then,
// long enough to take several blocks of the large buffer.
std::string dos_text(std::uint64_t seed, std::size_t size, int odd_per_mille, bool end_of_text) {
    std::uint64_t state = seed;
    std::string text;
    const char odd[] = {'\r', '\n', '\r', ' '};
    while (text.size() < size) {
        const std::size_t length =
            next_random(state) % 7 == 0 ? next_random(state) % 300 : 70 + next_random(state) % 12;
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<int>(next_random(state) % 1000) < odd_per_mille)
                text += odd[next_random(state) % sizeof odd];
            else
                text += static_cast<char>('0' + next_random(state) % 43);
        }
        text += next_random(state) % 50 == 0 ? "\n" : "\r\n";
    }
    if (end_of_text) text.insert(size - size / 5, 1, logfile::kDosEndOfText);
    if (next_random(state) % 2 == 0) text += "last line without a line feed\r";
    return text;
}

constexpr std::size_t kRooms[] = {1, 2, 80, 99, 1023, 100000};
constexpr std::size_t kShortRooms[] = {1, 2, 3, 99};

// ListingReader gives what DosTextReader gives, line by line, however the
// CRs lie, the lines end, the blocks fall and whatever the room.
TEST(ListingReader, GivesTheLinesOfTheDosTextReader) {
    const struct {
        std::uint64_t seed;
        std::size_t size;
        int odd_per_mille;
        bool end_of_text;
    } texts[] = {
        {1, 300'000, 0, false},  // CR LF lines only, but for a few LFs alone
        {2, 300'000, 2, false},  // a CR, LF or blank of their own now and then
        {3, 200'000, 60, true},  // many of them, and a Ctrl-Z
        {4, 70'000, 500, false},
    };
    ScratchDir dir;
    const std::string path = (dir / "LOG.res").string();
    for (const auto& t : texts) {
        write_file(path, dos_text(t.seed, t.size, t.odd_per_mille, t.end_of_text));
        for (const std::size_t room : kRooms) {
            EXPECT_EQ(lines_of<logpack::ListingReader>(path, room),
                      lines_of<logfile::DosTextReader>(path, room))
                << "seed " << t.seed << ", room " << room;
        }
    }
    // Short texts whose every end is an edge case.
    const char* shorts[] = {"",           "\r",           "\n",    "\r\n",
                            "\r\r\n\n",   "a\rb\n",       "ab\r",  "\x1a\r\nx",
                            "ab\r\x1a\n", "a\r\nb\r\n\r", "\r\ra", "abc\r\n\x1a"};
    std::vector<std::string> edges(std::begin(shorts), std::end(shorts));
    // A CR at the very end, where the block before left an LF in the buffer.
    std::string empty_lines;
    for (int i = 0; i < 40000; ++i)
        empty_lines += "\r\n";
    edges.push_back(empty_lines + "\r");
    for (const std::string& text : edges) {
        write_file(path, text);
        for (const std::size_t room : kShortRooms) {
            EXPECT_EQ(lines_of<logpack::ListingReader>(path, room),
                      lines_of<logfile::DosTextReader>(path, room))
                << '"' << text.substr(0, 20) << "\", room " << room;
        }
    }
}

bool refuse_memory = false;

void* refusing_source(std::size_t size) {
    return refuse_memory ? nullptr : std::malloc(size);
}

// Without memory for its large buffer it reads the same with its small one.
TEST(ListingReader, ReadsTheSameWithoutMemory) {
    ScratchDir dir;
    const std::string path = (dir / "LOG.res").string();
    write_file(path, dos_text(5, 30'000, 20, true));
    const std::vector<std::string> expected = lines_of<logfile::DosTextReader>(path, 99);
    void* (*saved)(std::size_t) = logfile::buffer_source;
    logfile::buffer_source = refusing_source;
    refuse_memory = true;
    const std::vector<std::string> got = lines_of<logpack::ListingReader>(path, 99);
    refuse_memory = false;
    logfile::buffer_source = saved;
    EXPECT_EQ(got, expected);
}

}  // namespace
