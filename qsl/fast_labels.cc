#include "qsl/fast_labels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "logfile/coding.h"

namespace qsl {

namespace {

// A note's date and its time lie together in sixteen bytes, each text
// ended by zero bytes: "DD-Mon-YY\0HHMMZ\0", or four blanks for the time.
static_assert(offsetof(QsoNote, time) == offsetof(QsoNote, date) + sizeof QsoNote::date);
constexpr std::size_t kDateAndTime = sizeof QsoNote::date + sizeof QsoNote::time;
static_assert(kDateAndTime == 16);

}  // namespace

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

void FastLabelWriter::write(const CallEntry& entry) {
    using namespace logfile::bytes;
    if (!entry.notes) return;
    if (plain_only_ || holds_line_feed(entry)) {
        plain_.write(entry, text_);
        return;
    }
    std::size_t remaining = 0;
    for (const QsoNote* n = entry.notes; n; n = n->next)
        ++remaining;
    const std::size_t call_size = call_length(entry.call);
    const QsoNote* current = entry.notes;
    while (remaining > 0) {
        const std::size_t notes = std::min(remaining, LabelLayout::kMaxNotes);
        remaining -= notes;
        const Rows& rows = rows_[notes];
        char* const block = out_.reserve(block_max_);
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
        out_.commit(static_cast<std::size_t>(p - block));
    }
}

}  // namespace qsl
