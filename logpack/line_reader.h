// The speed layer of reading the listing's lines.
//
// logfile::DosTextReader drops the CRs of each block it reads before it
// looks for a line in it: a search and a move of the text for every line
// of a DOS file. ListingReader gives the same lines from the text as it
// was read: a line that ends in CR LF, with no other CR in it, comes as
// its characters and a line feed written over its CR, found in one pass
// that looks for both. Anything else (a CR of its own, a line longer than
// the caller takes, the end of the block) it reads the way DosTextReader
// does, with the CRs of the rest of the block dropped first.
#pragma once

#include <cstddef>
#include <string_view>

#include "logfile/file_io.h"
#include "logfile/memory.h"

namespace logpack {

class ListingReader {
  public:
    explicit ListingReader(logfile::InputFile& in);
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    // The same as logfile::DosTextReader::read_line: the next line of the
    // text with every CR dropped, up to a Ctrl-Z or the end of the file,
    // the way fgets takes it with room for max_chars characters (less than
    // kSmallBufferSize).
    bool read_line(std::string_view& line, std::size_t max_chars);

    // The buffer's sizes, and the bytes after them that a search may read
    // (it looks at 16 at a time).
    static constexpr std::size_t kBufferSize = 1 << 16;
    static constexpr std::size_t kSmallBufferSize = 1024;
    static constexpr std::size_t kSlack = 16;

  private:
    void refill();
    // Drops the CRs of [begin_, end_).
    void drop_carriage_returns();

    logfile::InputFile& in_;
    logfile::SpareBuffer<kBufferSize + kSlack, kSmallBufferSize + kSlack> buffer_;
    std::size_t size_ = 0;   // the buffer's size without the slack
    std::size_t begin_ = 0;  // first unread character
    std::size_t end_ = 0;    // end of the characters read
    // No CR is left in [begin_, clean_end_).
    std::size_t clean_end_ = 0;
    bool ended_ = false;  // nothing more will come from the file
};

}  // namespace logpack
