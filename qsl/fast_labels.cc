#include "qsl/fast_labels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "logfile/coding.h"

namespace qsl {

// The date and the time of a note lie together, as the blocks copy them.
static_assert(offsetof(QsoNote, time) == offsetof(QsoNote, date) + sizeof QsoNote::date);
static_assert(sizeof QsoNote::date + sizeof QsoNote::time == 16);

LabelBlocks::LabelBlocks(const RunContext& context) {
    for (std::size_t n = 1; n <= LabelLayout::kMaxNotes; ++n) {
        Rows& r = rows_[n];
        r.count = 0;
        for (std::size_t row = 0; row < LabelLayout::kLines; ++row) {
            r.codes[r.count++] = kLabelLayout.code(row, n);
            if (r.codes[r.count - 1] == LabelLayout::kEnd) break;
        }
    }
    for (std::size_t band = 0; band <= kBandFlags; ++band) {
        std::string end(band_text(static_cast<int>(band)));
        end.resize(std::max(end.size(), logfile::kBandTextWidth), ' ');
        end +=
            ' ' + std::string(context.mode_text) + ' ' + std::string(context.report_text) + "\r\n";
        if (end.size() > kPieceRoom) {
            plain_only_ = true;
            break;
        }
        std::memcpy(band_ends_[band].text.data(), end.data(), end.size());
        band_ends_[band].size = end.size();
    }
    // The longest block: a heading with a call of kCallMax characters and a
    // contact line on every row, and the whole of a piece copied after it.
    const std::size_t longest_line =
        std::max(logfile::kLabelHeading.size() + kCallMax + 2, kDateAndTime + kPieceRoom);
    block_max_ = LabelLayout::kLines * longest_line + kPieceRoom;
    if (block_max_ > logfile::OutputFile::kSmallBufferSize) plain_only_ = true;
}

FastLabelWriter::FastLabelWriter(const RunContext& context, logfile::OutputFile& out)
    : plain_(context), out_(out), text_(out), blocks_(context) {}

}  // namespace qsl
