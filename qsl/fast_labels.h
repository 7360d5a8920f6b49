// The speed layer of the label file: a call's label blocks formatted whole,
// each block in one piece of the file's buffer with its CR LF line ends,
// where LabelWriter makes room for, formats and ends one line at a time.
// Each line is put together from a few pieces of fixed width: a note's date
// and time as they lie in it, and its band with the rest of the line made
// once for each band. The bytes are LabelWriter's; a call that holds a line
// feed of its own goes through LabelWriter.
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
    // The end of a contact line from its band on: the band's text, the
    // mode, the report and CR LF, copied whole (all kPieceRoom bytes) and
    // then taken up to its size.
    static constexpr std::size_t kPieceRoom = 32;
    struct Piece {
        std::array<char, kPieceRoom> text{};
        std::size_t size = 0;
    };

    const LabelWriter plain_;
    logfile::OutputFile& out_;
    logfile::DosTextWriter text_;
    std::array<Rows, LabelLayout::kMaxNotes + 1> rows_;  // by number of notes
    std::array<Piece, kBandFlags + 1> band_ends_;        // by band; the last for none
    // Whether the mode and report are too long for the pieces: then every
    // entry goes through LabelWriter.
    bool plain_only_ = false;
    std::size_t block_max_;  // bytes, with room for the last piece's copy
};

}  // namespace qsl
