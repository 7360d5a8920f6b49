// The QSO lines of a run, the fast way: each line is a copy of one made
// when the run starts, with the fields every contact shares in place and
// blanks where the others go, which are then written at their columns
// straight into the output's buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "logcab/logcab.h"
#include "logfile/cabrillo.h"
#include "logfile/contact_input.h"
#include "logfile/file_io.h"

namespace logcab {

class FastQsoLines {
  public:
    static constexpr std::size_t kCallRoom = 16;

    FastQsoLines(const Options& o, bool cw, logfile::OutputFile& out);

    // Writes the line of a contact to the output, or gives the reason it
    // cannot be written (a field too long for its column, or with a blank)
    // and writes nothing. The same reasons, in the same order, as the
    // plain lines give.
    std::optional<std::string_view> put(const logfile::Contact& c, logfile::CabrilloWriter& cbr);

    // The same line made at line, for a run that makes its lines on
    // threads of their own and writes them out later in the order of the
    // log: it writes kLineRoom bytes there, of which the line is the first
    // line_size(). Nothing is written for a contact without a line.
    std::optional<std::string_view> make(const logfile::Contact& c, char* line);

    // The call of the line put or made last, in upper case.
    std::string_view call() const { return {call_, call_size_}; }
    // The same, in the blanks to its end.
    const char* call_in_blanks() const { return call_; }

    // The room a line is made in, and the size of every line, with its CR
    // LF: put() writes a line where the output has room for kLineRoom
    // bytes, which a line made elsewhere is written at as well.
    static constexpr std::size_t kLineRoom = logfile::kMaxCabrilloQsoLine + 8;
    std::size_t line_size() const { return size_; }

  private:
    // Makes the line of a contact at the place room() gives, which it asks
    // for only once the contact is known to have a line.
    template <typename Room>
    std::optional<std::string_view> make_at(const logfile::Contact& c, Room room);

    const Options& o_;
    logfile::OutputFile& out_;
    std::size_t at_[logfile::kCabrilloFieldCount];  // each field's column
    char line_[kLineRoom];
    std::size_t size_;  // the line's, with its CR LF
    char edges_[logfile::kBandCount][8];
    bool sent_too_long_ = false;
    char call_[kCallRoom];  // in blanks to its end
    std::size_t call_size_ = 0;
};

}  // namespace logcab
