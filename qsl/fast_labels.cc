#include "qsl/fast_labels.h"

#include <algorithm>
#include <cstring>

#include "logfile/text_format.h"

namespace qsl {

FastLabelWriter::FastLabelWriter(const RunContext& context, logfile::OutputFile& out)
    : plain_(context), out_(out), text_(out) {
    for (std::size_t n = 1; n <= LabelLayout::kMaxNotes; ++n) {
        Rows& r = rows_[n];
        r.count = 0;
        for (std::size_t row = 0; row < LabelLayout::kLines; ++row) {
            r.codes[r.count++] = kLabelLayout.code(row, n);
            if (r.codes[r.count - 1] == LabelLayout::kEnd) break;
        }
    }
    tail_ = ' ' + std::string(context.mode_text) + ' ' + std::string(context.report_text) + "\r\n";
    // The longest block: a heading with a call of kCallMax characters and a
    // contact line with a band of three characters on every row.
    const std::size_t longest_line =
        std::max(kLabelHeading.size() + kCallMax + 2, 9 + 1 + 5 + 1 + 3 + tail_.size());
    block_max_ = LabelLayout::kLines * longest_line;
}

void FastLabelWriter::write(const CallEntry& entry) {
    if (!entry.notes) return;
    if (holds_line_feed(entry) || block_max_ > logfile::OutputFile::kSmallBufferSize) {
        plain_.write(entry, text_);
        return;
    }
    std::size_t remaining = 0;
    for (const QsoNote* n = entry.notes; n; n = n->next)
        ++remaining;
    const std::string_view call = call_text(entry);
    const QsoNote* current = entry.notes;
    while (remaining > 0) {
        const std::size_t notes = std::min(remaining, LabelLayout::kMaxNotes);
        remaining -= notes;
        const Rows& rows = rows_[notes];
        char* const block = out_.reserve(block_max_);
        logfile::TextCursor c(block);
        for (std::size_t i = 0; i < rows.count; ++i) {
            switch (rows.codes[i]) {
                case LabelLayout::kHeading:
                    c.put(kLabelHeading);
                    c.put(call);
                    break;
                case LabelLayout::kQso:
                    if (!current) continue;
                    c.put(std::string_view(current->date, 9));
                    c.put(' ');
                    if (current->time[4] != '\0') {
                        c.put(std::string_view(current->time, 5));
                    } else {
                        c.put(std::string_view(current->time, 4));
                    }
                    c.put(' ');
                    c.left(band_text(current->band), 3);
                    c.put(tail_);
                    current = current->next;
                    continue;
                case LabelLayout::kBlank:
                case LabelLayout::kEnd:
                    break;
            }
            c.put('\r');
            c.put('\n');
        }
        out_.commit(static_cast<std::size_t>(c.pos() - block));
    }
}

}  // namespace qsl
