// The speed layer of the label file: a call's label blocks formatted whole,
// each block in one piece of the file's buffer with its CR LF line ends,
// where LabelWriter makes room for, formats and ends one line at a time.
// Each line is put together from a few pieces of fixed width: a note's date
// and time as they lie in it, and its band with the rest of the line made
// once for each band. The bytes are LabelWriter's; a call that holds a line
// feed of its own goes through LabelWriter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "logfile/coding.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "qsl/call_entry.h"
#include "qsl/labels.h"

namespace qsl {

// The pieces of a run's label blocks, made once, and the blocks formatted
// with them into any output that gives room with reserve(n) and takes the
// bytes written there with commit(k), as logfile::OutputFile does.
class LabelBlocks {
  public:
    // The run's mode and report must be chosen already.
    explicit LabelBlocks(const RunContext& context);

    // Whether an entry's labels can be formatted here; those of the others
    // are LabelWriter's.
    bool takes(const CallEntry& entry) const { return !plain_only_ && !holds_line_feed(entry); }

    // The label lines of an entry that it takes (none when it has no notes).
    template <typename Out>
    void write(const CallEntry& entry, Out& out) const;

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
    // A note's date and its time lie together in sixteen bytes, each text
    // ended by zero bytes: "DD-Mon-YY\0HHMMZ\0", or four blanks for the
    // time.
    static constexpr std::size_t kDateAndTime = sizeof QsoNote::date + sizeof QsoNote::time;

    std::array<Rows, LabelLayout::kMaxNotes + 1> rows_;  // by number of notes
    std::array<Piece, kBandFlags + 1> band_ends_;        // by band; the last for none
    // Whether the mode and report are too long for the pieces: then every
    // entry goes through LabelWriter.
    bool plain_only_ = false;
    std::size_t block_max_;  // bytes, with room for the last piece's copy
};

class FastLabelWriter {
  public:
    // The run's mode and report must be chosen already.
    FastLabelWriter(const RunContext& context, logfile::OutputFile& out);

    // The label lines of one entry (none when it has no notes).
    void write(const CallEntry& entry) {
        if (!entry.notes) return;
        if (blocks_.takes(entry)) {
            blocks_.write(entry, out_);
        } else {
            plain_.write(entry, text_);
        }
    }

    const LabelBlocks& blocks() const { return blocks_; }

  private:
    const LabelWriter plain_;
    logfile::OutputFile& out_;
    logfile::DosTextWriter text_;
    const LabelBlocks blocks_;
};

template <typename Out>
void LabelBlocks::write(const CallEntry& entry, Out& out) const {
    using namespace logfile::bytes;
    std::size_t remaining = 0;
    for (const QsoNote* n = entry.notes; n; n = n->next)
        ++remaining;
    const std::size_t call_size = call_length(entry.call);
    const QsoNote* current = entry.notes;
    while (remaining > 0) {
        const std::size_t notes = std::min(remaining, LabelLayout::kMaxNotes);
        remaining -= notes;
        const Rows& rows = rows_[notes];
        char* const block = out.reserve(block_max_);
        char* p = block;
        for (std::size_t i = 0; i < rows.count; ++i) {
            switch (rows.codes[i]) {
                case LabelLayout::kHeading:
                    std::memcpy(p, logfile::kLabelHeading.data(), logfile::kLabelHeading.size());
                    p += logfile::kLabelHeading.size();
                    // The call's twelve bytes, taken up to its end.
                    store64(p, load64(entry.call));
                    store32(p + 8, load32(entry.call + 8));
                    p += call_size;
                    break;
                case LabelLayout::kQso: {
                    if (!current) continue;
                    std::memcpy(p, reinterpret_cast<const char*>(current) + offsetof(QsoNote, date),
                                kDateAndTime);
                    p[sizeof QsoNote::date - 1] = ' ';
                    // HHMMZ, or four blanks.
                    const std::size_t time = current->time[4] != '\0' ? 5 : 4;
                    p += sizeof QsoNote::date + time;
                    *p++ = ' ';
                    const auto band = static_cast<std::size_t>(current->band);
                    const Piece& end = band_ends_[band < kBandFlags ? band : kBandFlags];
                    std::memcpy(p, end.text.data(), kPieceRoom);
                    p += end.size;
                    current = current->next;
                    continue;
                }
                case LabelLayout::kBlank:
                case LabelLayout::kEnd:
                    break;
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        out.commit(static_cast<std::size_t>(p - block));
    }
}

}  // namespace qsl
