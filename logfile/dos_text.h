// DOS text files: lines end in CR LF, and a Ctrl-Z (byte 26) ends the text.
//
// Files written by the programs are byte for byte what an MS-DOS program
// writes in text mode, and files from either world read the same way.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "logfile/file_io.h"
#include "logfile/memory.h"

namespace logfile {

inline constexpr char kDosEndOfText = 26;

// Writes text with every line feed written as CR LF.
class DosTextWriter {
  public:
    explicit DosTextWriter(OutputFile& out) : out_(out) {}

    void write(std::string_view text);

    // Formatting a line in place: begin_line(max) gives room for a line of
    // up to max bytes (max < OutputFile::kSmallBufferSize), and end_line(line, n)
    // writes the n bytes formatted there, which end in their line feed.
    char* begin_line(std::size_t max) { return out_.reserve(max + 1); }
    void end_line(char* line, std::size_t n) {
        if (n > 0 && line[n - 1] == '\n' && !std::memchr(line, '\n', n - 1)) {
            end_single_line(line, n);
        } else {
            end_line_slow(line, n);
        }
    }
    // The same for a line that its formatter knows to hold no line feed
    // but its last: nothing is looked for.
    void end_single_line(char* line, std::size_t n) {
        line[n - 1] = '\r';
        line[n] = '\n';
        out_.commit(n + 1);
    }

  private:
    void end_line_slow(const char* line, std::size_t n);

    OutputFile& out_;
};

// Drops every CR of the n bytes at text, moving the bytes after each one
// down, and returns how many bytes are left.
std::size_t drop_carriage_returns(char* text, std::size_t n);

// Reads text with every CR dropped; a Ctrl-Z or the end of the file ends it.
// Where no memory is left for its large buffer, a small one of the reader's
// own takes its place.
class DosTextReader {
  public:
    explicit DosTextReader(InputFile& in);
    DosTextReader(const DosTextReader&) = delete;
    DosTextReader& operator=(const DosTextReader&) = delete;

    // Takes the next line the way fgets does with room for max_chars
    // characters: up to and including its line feed, or the first max_chars
    // characters of a longer line (its rest then comes as the next line), or
    // the text's last characters when they have no line feed. The view stays
    // valid until the next call. False at the end of the text.
    // max_chars must be less than kSmallBufferSize.
    bool read_line(std::string_view& line, std::size_t max_chars);

    static constexpr std::size_t kBufferSize = 1 << 16;
    static constexpr std::size_t kSmallBufferSize = 1024;

  private:
    void refill();

    InputFile& in_;
    SpareBuffer<kBufferSize, kSmallBufferSize> buffer_;
    std::size_t begin_ = 0;  // first unread character
    std::size_t end_ = 0;    // end of the characters already cleaned of CRs
    bool ended_ = false;     // nothing more will come from the file
};

}  // namespace logfile
