/*
 * Makes fixed-width Cabrillo QSO lines by patching a prebuilt line. The constructor lays out the
 * columns, fills in what all contacts share and renders each band's fallback frequency. After
 * that, put() and make() both run make_at(), which checks the call, the sent and the received
 * exchange before it touches the destination. They differ only in the destination: the output's
 * buffer or the caller's memory. Both change call_, so threads need an object each.
 */
#include "logcab/fast_lines.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "logfile/bands.h"
#include "logfile/contact_rules.h"

namespace logcab {

namespace {

using logfile::kCabrilloWidths;

// A record's field as the text of an exchange; false for a short text
// with a blank or a byte outside printable ASCII.
bool exchange_text(logfile::Source source, const logfile::QsoRecord& r, char* out,
                   std::size_t& size) {
    // Short text ends at its first NUL or at the array's end, less trailing blanks. It is copied
    // with its size even when the result is false, because the received exchange still needs the
    // length.
    if (source == logfile::Source::text) {
        std::size_t n = 0;
        while (n < r.short_text.size() && r.short_text[n] != 0)
            ++n;
        while (n > 0 && r.short_text[n - 1] == ' ')
            --n;
        bool good = true;
        for (std::size_t i = 0; i < n; ++i)
            good = good && r.short_text[i] > ' ' && r.short_text[i] <= '~';
        std::memcpy(out, r.short_text.data(), n);
        size = n;
        return good;
    }
    const std::int64_t v = logfile::source_number(source, r);
    size = static_cast<std::size_t>(std::to_chars(out, out + 24, v).ptr - out);
    return true;
}

}  // namespace

// The options and the output are held by reference and must outlive this object and its copies.
FastQsoLines::FastQsoLines(const Options& o, bool cw, logfile::OutputFile& out) : o_(o), out_(out) {
    const std::size_t count = logfile::cabrillo_field_count(o.layout);
    std::memset(line_, ' ', sizeof line_);
    std::memcpy(line_, "QSO:", 4);
    std::size_t n = 5;
    // Each field takes its width plus one separating blank. The blank after the last field becomes
    // the CR: a last field at 70 of width 10 leaves n at 81, so CR goes to 80, LF to 81, and the
    // size is 82.
    for (std::size_t i = 0; i < count; ++i) {
        at_[i] = n;
        n += kCabrilloWidths[i] + 1;
    }
    line_[n - 1] = '\r';
    line_[n] = '\n';
    size_ = n + 1;
    const auto place = [&](int field, std::string_view text) {
        std::memcpy(line_ + at_[field], text.data(), text.size());
    };
    place(logfile::kMode, cw ? "CW" : "PH");
    place(logfile::kSentCall, o.call);
    place(logfile::kSentReport, cw ? "599" : "59");
    place(logfile::kReceivedReport, cw ? "599" : "59");
    if (!o.sent_serial) {
        // An overlong fixed exchange would run into the next column, so it stays out of the line
        // and make_at() refuses each contact instead.
        sent_too_long_ = o.sent.size() > kCabrilloWidths[logfile::kSentExchange];
        if (!sent_too_long_) place(logfile::kSentExchange, o.sent);
    }
    if (count > logfile::kTransmitter) place(logfile::kTransmitter, "0");
    // The lower edge of each band in kHz, in blanks to the column's width.
    for (int b = 0; b < logfile::kBandCount; ++b) {
        // Hertz to kHz: an edge of 14000000 becomes "14000", left-aligned.
        const std::int64_t khz = logfile::adif_band_edges(b + 1).low / 1000;
        std::memset(edges_[b], ' ', sizeof edges_[b]);
        std::to_chars(edges_[b], edges_[b] + 8, khz);
    }
}

template <typename Room>
std::optional<std::string_view> FastQsoLines::make_at(const logfile::Contact& c, Room room) {
    const logfile::QsoRecord& r = c.record;
    // The call first, as it decides whether there is a line.
    std::size_t size = 0;
    while (size < r.call.size() && r.call[size] != 0)
        ++size;
    if (size > kCabrilloWidths[logfile::kCall]) return "call too long for its column";
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = r.call[i];
        if (ch == ' ') return "call with a blank";
        call_[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    call_size_ = size;
    // The blanks let the call be copied at its column's full width, whatever its length.
    std::memset(call_ + size, ' ', sizeof call_ - size);

    char sent[24];
    std::size_t sent_size = 0;
    if (o_.sent_serial) {
        if (!exchange_text(*o_.sent_serial, r, sent, sent_size))
            return "sent exchange with a blank or a byte outside printable ASCII";
        if (sent_size > kCabrilloWidths[logfile::kSentExchange])
            return "sent exchange too long for its column";
    } else if (sent_too_long_) {
        return "sent exchange too long for its column";
    }
    char received[16 + 24];
    std::size_t received_size = 0;
    // A bad character is only remembered here, so that an exchange that is also too long is
    // reported as too long.
    bool good = true;
    for (std::size_t i = 0; i < o_.received.size(); ++i) {
        if (i > 0) received[received_size++] = ' ';
        std::size_t n = 0;
        good = exchange_text(o_.received[i], r, received + received_size, n) && good;
        received_size += n;
        if (received_size > kCabrilloWidths[logfile::kReceivedExchange])
            return "received exchange too long for its column";
    }
    if (!good) return "received exchange with a blank or a byte outside printable ASCII";

    // No refusal comes after this point.
    char* const line = room();
    // The whole line is copied afresh, so shorter fields need no padding and nothing of an earlier
    // contact remains.
    std::memcpy(line, line_, sizeof line_);
    const int band = logfile::band_index(r.band_code);
    char* const freq = line + at_[logfile::kFreq];
    // A negative frequency selects the band's edge; otherwise the part below 1 kHz is dropped,
    // 14025500 giving 14025.
    const std::int64_t hertz = o_.freq ? logfile::mapped_hertz(*o_.freq, r) : -1;
    if (hertz >= 0) {
        std::to_chars(freq, freq + 24, hertz / 1000);
    } else {
        std::memcpy(freq, edges_[band], kCabrilloWidths[logfile::kFreq]);
    }
    logfile::put_cabrillo_date(c.qso_date, line + at_[logfile::kDate]);
    std::memcpy(line + at_[logfile::kTime], c.time_on, 4);
    std::memcpy(line + at_[logfile::kCall], call_, kCabrilloWidths[logfile::kCall]);
    if (o_.sent_serial) std::memcpy(line + at_[logfile::kSentExchange], sent, sent_size);
    std::memcpy(line + at_[logfile::kReceivedExchange], received, received_size);
    return std::nullopt;
}

std::optional<std::string_view> FastQsoLines::put(const logfile::Contact& c,
                                                  logfile::CabrilloWriter&) {
    const std::optional<std::string_view> reason =
        make_at(c, [this] { return out_.reserve(sizeof line_); });
    // Only the line's own bytes are committed, not the spare room behind them.
    if (!reason) out_.commit(size_);
    return reason;
}

std::optional<std::string_view> FastQsoLines::make(const logfile::Contact& c, char* line) {
    return make_at(c, [line] { return line; });
}

}  // namespace logcab
