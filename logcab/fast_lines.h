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
    FastQsoLines(const Options& o, bool cw, logfile::OutputFile& out);

    // Writes the line of a contact to the output, or gives the reason it
    // cannot be written (a field too long for its column, or with a blank)
    // and writes nothing. The same reasons, in the same order, as the
    // plain lines give.
    std::optional<std::string_view> put(const logfile::Contact& c, logfile::CabrilloWriter& cbr);

    // The call of the line put last, in upper case.
    std::string_view call() const { return {call_, call_size_}; }

  private:
    const Options& o_;
    logfile::OutputFile& out_;
    std::size_t at_[logfile::kCabrilloFieldCount];  // each field's column
    char line_[logfile::kMaxCabrilloQsoLine + 8];
    std::size_t size_;  // the line's, with its CR LF
    char edges_[logfile::kBandCount][8];
    bool sent_too_long_ = false;
    char call_[16];  // in blanks to its end
    std::size_t call_size_ = 0;
};

}  // namespace logcab
