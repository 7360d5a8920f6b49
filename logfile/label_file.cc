/*
 * Reads a text of labels line by line and keeps it in memory for a second pass, as long as each
 * line fits a given width. LabelReader measures lines and groups them into labels; read_labels()
 * drains it, filling a summary and a LabelStore. StoredLabels then hands the same lines out again,
 * emptying the store as it goes.
 */
#include "logfile/label_file.h"

#include <algorithm>

namespace logfile {

namespace {

// Pieces of a line are read this many characters at a time.
constexpr std::size_t kPiece = 512;
static_assert(kPiece < DosTextReader::kSmallBufferSize);

// Characters of the widest line shown in a message.
constexpr std::size_t kShownChars = 60;

}  // namespace

bool LabelReader::next_line(LabelLine& line) {
    line.text.clear();
    line.visible = 0;
    std::size_t length = 0;
    std::string_view piece;
    bool any = false;
    while (text_.read_line(piece, kPiece)) {
        any = true;
        const bool ends = piece.back() == '\n';
        if (ends) piece.remove_suffix(1);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // Columns count from the start of the line, not the piece: after a first piece of 512
            // characters, a non-space at index 4 gives 517. Trailing spaces never count.
            if (piece[i] != ' ') line.visible = length + i + 1;
        }
        if (line.text.size() < kKeptChars)
            line.text.append(piece.substr(0, kKeptChars - line.text.size()));
        length += piece.size();
        if (ends) break;
    }
    if (!any) return false;
    ++line_number_;
    if (line.text.size() > line.visible) line.text.resize(line.visible);
    return true;
}

bool LabelReader::next(Label& label) {
    label.line_count = 0;
    label.first_line_number = line_number_ + 1;
    while (label.line_count < label.lines.size() && next_line(label.lines[label.line_count]))
        ++label.line_count;
    // After a read error the label is refused even if some of its lines were read.
    return label.line_count > 0 && in_.error() == 0;
}

void LabelStore::add_line(std::string_view text) {
    // A line is never split between chunks; one longer than kChunkSize gets a chunk of its own.
    if (chunks_.empty() || chunks_.back().size() + text.size() + 1 > kChunkSize) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkSize, text.size() + 1));
    }
    std::string& chunk = chunks_.back();
    chunk += text;
    chunk += '\n';
}

void LabelStore::clear() {
    std::deque<std::string>().swap(chunks_);
}

std::string LabelStore::text() const {
    std::string all;
    for (const std::string& chunk : chunks_)
        all += chunk;
    return all;
}

bool read_labels(LabelReader& reader, std::size_t fitting, LabelFileSummary& summary,
                 LabelStore& store) {
    summary = {};
    store.clear();
    bool keep = true;
    Label label;
    while (reader.next(label)) {
        ++summary.labels;
        summary.last_label_lines = label.line_count;
        for (std::size_t i = 0; i < label.line_count; ++i) {
            const LabelLine& line = label.lines[i];
            if (line.visible > summary.widest) {
                summary.widest = line.visible;
                summary.widest_line_number = label.first_line_number + i;
                summary.widest_text = line.text.substr(0, kShownChars);
            }
            // The first line too wide empties the store for good, but reading goes on so that the
            // summary covers the whole input.
            if (line.visible > fitting && keep) {
                keep = false;
                store.clear();
            }
            if (keep) store.add_line(line.text);
        }
    }
    return reader.error() == 0;
}

bool StoredLabels::next(Label& label) {
    label.line_count = 0;
    label.first_line_number = line_number_ + 1;
    std::deque<std::string>& chunks = store_.chunks_;
    while (label.line_count < label.lines.size() && !chunks.empty()) {
        const std::string& chunk = chunks.front();
        // The search always succeeds, as add_line() ends every line with a newline. With "ab\n\n",
        // at_ goes 0, 3, 4, and 4 is the chunk's size.
        const std::size_t end = chunk.find('\n', at_);
        LabelLine& line = label.lines[label.line_count++];
        line.text.assign(chunk, at_, end - at_);
        line.visible = line.text.size();
        at_ = end + 1;
        ++line_number_;
        if (at_ == chunk.size()) {
            // Frees the chunk once its last line is copied out; the reference chunk is invalid
            // from here.
            chunks.pop_front();
            at_ = 0;
        }
    }
    return label.line_count > 0;
}

}  // namespace logfile
