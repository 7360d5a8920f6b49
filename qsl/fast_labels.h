// The speed layer of the label file: a call's label blocks formatted whole,
// each block in one piece of the file's buffer with its CR LF line ends,
// where LabelWriter makes room for, formats and ends one line at a time.
// The bytes are LabelWriter's; a call that holds a line feed of its own
// goes through LabelWriter.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "qsl/call_entry.h"
#include "qsl/labels.h"

namespace qsl {

class FastLabelWriter {
  public:
    // The run's mode and report must be chosen already.
    FastLabelWriter(const RunContext& context, logfile::OutputFile& out);

    // The label lines of one entry (none when it has no notes).
    void write(const CallEntry& entry);

  private:
    // The rows of a block of n notes up to its end, and how many there are.
    struct Rows {
        std::array<LabelLayout::Code, LabelLayout::kLines> codes;
        std::size_t count;
    };

    const LabelWriter plain_;
    logfile::OutputFile& out_;
    logfile::DosTextWriter text_;
    std::array<Rows, LabelLayout::kMaxNotes + 1> rows_;  // by number of notes
    // What follows the band of a contact line: the mode, the report, CR LF.
    std::string tail_;
    std::size_t block_max_;  // bytes
};

}  // namespace qsl
