// The label file: DOS text whose lines go six to a label, as the card
// labels of a continuous roll. qsl writes it; qslsheet reads it back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"

namespace logfile {

inline constexpr std::size_t kLabelLines = 6;

// The first words of the line that names the call of a label's contacts:
// "Confirming QSO with:  CALL".
inline constexpr std::string_view kLabelHeading = "Confirming QSO with:  ";

// One line of a label: its characters up to the last one that is not a
// blank (blanks at its end print nothing), the CR LF dropped.
struct LabelLine {
    std::string text;         // at most kKeptChars characters of it
    std::size_t visible = 0;  // its length up to the last non-blank, however long it is
};

struct Label {
    std::array<LabelLine, kLabelLines> lines;
    std::size_t line_count = 0;           // kLabelLines, fewer only for the last label of a file
    std::uint64_t first_line_number = 0;  // of the file, from 1
};

// Reads the labels of a label file one after the other. The lines of a
// file longer than kKeptChars characters are kept that far only: no label
// is that wide.
class LabelReader {
  public:
    explicit LabelReader(InputFile& in) : in_(in), text_(in) {}

    // The next label; false at the end of the text or on a read error.
    bool next(Label& label);
    // errno of a failed read, 0 while all is well.
    int error() const { return in_.error(); }

    static constexpr std::size_t kKeptChars = 1000;

  private:
    // The next line into line; false at the end of the text.
    bool next_line(LabelLine& line);

    InputFile& in_;
    DosTextReader text_;
    std::uint64_t line_number_ = 0;
};

// What the whole file holds: enough to choose the text size and to count
// the sheets before a single page is made.
struct LabelFileSummary {
    std::uint64_t labels = 0;
    std::size_t last_label_lines = 0;  // lines of the last label (kLabelLines for a whole one)
    std::size_t widest = 0;            // visible characters of the widest line
    std::uint64_t widest_line_number = 0;
    std::string widest_text;  // its first characters, for a message
};

// The lines of a label file as read_labels keeps them: the text of every
// line (up to its last non-blank), each followed by a line feed, which no
// line holds. They are kept in chunks that StoredLabels gives back to the
// system as it goes, so that the labels and the finished document are not
// both in memory at the end.
class LabelStore {
  public:
    void add_line(std::string_view text);
    void clear();
    bool empty() const { return chunks_.empty(); }
    // The lines still kept, as one text.
    std::string text() const;

    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

  private:
    friend class StoredLabels;
    std::deque<std::string> chunks_;
};

// Reads the whole file once, through reader: the summary, and the lines
// into store. A file is read once only, so that a pipe or a FIFO can be
// printed and a file that changes while it is read cannot put unchecked
// lines on the sheets. Once a line is wider than fitting characters, no
// PDF can be made: the lines are dropped, and only the summary is kept up
// to the end. False on a read error (see reader.error()).
bool read_labels(LabelReader& reader, std::size_t fitting, LabelFileSummary& summary,
                 LabelStore& store);

// The labels of a store, one after the other; each chunk of the store is
// dropped once its lines are taken.
class StoredLabels {
  public:
    explicit StoredLabels(LabelStore& store) : store_(store) {}

    // The next label; false after the last.
    bool next(Label& label);

  private:
    LabelStore& store_;
    std::size_t at_ = 0;  // in the store's first chunk
    std::uint64_t line_number_ = 0;
};

}  // namespace logfile
