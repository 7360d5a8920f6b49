// Micro-benchmarks of the log file library's hot functions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "logfile/digits.h"
#include "logfile/dos_text.h"
#include "logfile/listing.h"
#include "logfile/record.h"
#include "workload.h"

namespace {

// Times library functions, several of them next to a standard library way of doing the same work
// on the same input. Each benchmark builds its input before its timed loop; most then step an
// index through it and wrap to 0, so that the loop meets varied values however many iterations the
// benchmark library picks. DoNotOptimize and ClobberMemory make the compiler treat results and
// buffers as used, without which it could drop the work being timed.
const bench::Workload& sample() {
    // Built on the first call and shared from then on: 16384 contacts and, with 0 master calls, an
    // empty master list.
    static const bench::Workload w = bench::make_workload(1 << 14, 0, 7);
    return w;
}

// 64 KB of DOS text in master lines (20 characters, CR LF), its CRs
// dropped as the text reader drops them (a memmove for each run between
// two CRs) and the plain way (std::remove), from a fresh copy each time.
std::string master_text() {
    std::string text;
    // Each line adds 22 bytes, so the loop stops after 2979 lines at 65538 bytes, the first size
    // not below 65536.
    while (text.size() < (std::size_t{1} << 16))
        text += "K1ABC         010010\r\n";
    return text;
}

void BM_DropCarriageReturns(benchmark::State& state) {
    const std::string text = master_text();
    std::string buffer;
    for (auto _ : state) {
        // Dropping works in place, so without a fresh copy the second iteration would find no CRs
        // left. The copy is timed, here and in the plain version alike.
        buffer = text;
        benchmark::DoNotOptimize(logfile::drop_carriage_returns(buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DropCarriageReturns);

void BM_DropCarriageReturnsPlain(benchmark::State& state) {
    const std::string text = master_text();
    std::string buffer;
    for (auto _ : state) {
        buffer = text;
        benchmark::DoNotOptimize(std::remove(buffer.begin(), buffer.end(), '\r'));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DropCarriageReturnsPlain);

void BM_DecodeRecord(benchmark::State& state) {
    const auto& log = sample().log;
    std::string bytes(log.size() * logfile::kRecordSize, '\0');
    // Encoded before the timed loop so that only decoding is measured; record i starts at byte i *
    // kRecordSize.
    for (std::size_t i = 0; i < log.size(); ++i)
        logfile::encode_record(log[i], bytes.data() + i * logfile::kRecordSize);
    std::size_t i = 0;
    for (auto _ : state) {
        logfile::QsoRecord r = logfile::decode_record(bytes.data() + i * logfile::kRecordSize);
        benchmark::DoNotOptimize(r);
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRecord);

// The digits of a spread of values: a word at a time, and one digit at a
// time with std::to_chars; then the digits read back both ways.
std::vector<std::uint32_t> digit_values() {
    std::vector<std::uint32_t> values;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245 + 12345;
        // The shift of 1 to 27 keeps that many low bits of x, so short and long numbers both turn
        // up, and the last remainder keeps each below kDigitWordLimit. The first x, wrapped to 32
        // bits, is 3554416254; x % 27 is 12, so 13 bits stay and give 5758 before the last
        // remainder.
        values.push_back(x % (1u << (x % 27 + 1)) % logfile::kDigitWordLimit);
    }
    return values;
}

void BM_DigitWord(benchmark::State& state) {
    const auto values = digit_values();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(logfile::digit_word(values[i]));
        if (++i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DigitWord);

void BM_DigitsToChars(benchmark::State& state) {
    const auto values = digit_values();
    // A 32-bit value has at most 10 digits and to_chars adds no null, so 16 characters are enough.
    char text[16];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, values[i]).ptr);
        benchmark::ClobberMemory();
        if (++i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DigitsToChars);

// A number's digits as digit_word packs them: the characters in one word and how many of them
// count.
struct DigitText {
    std::uint64_t word;
    std::size_t size;
};

std::vector<DigitText> digit_texts() {
    std::vector<DigitText> texts;
    for (std::uint32_t v : digit_values()) {
        const logfile::DigitWord d = logfile::digit_word(v);
        texts.push_back({d.text, d.size});
    }
    return texts;
}

void BM_WordValue(benchmark::State& state) {
    const auto texts = digit_texts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(logfile::word_value(texts[i].word, texts[i].size));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WordValue);

void BM_DigitsFromChars(benchmark::State& state) {
    const auto texts = digit_texts();
    std::size_t i = 0;
    for (auto _ : state) {
        char text[8];
        // from_chars reads characters from memory, so the word is unpacked first, and that copy is
        // part of the time.
        std::memcpy(text, &texts[i].word, 8);
        std::uint32_t v = 0;
        benchmark::DoNotOptimize(std::from_chars(text, text + texts[i].size, v).ptr);
        benchmark::DoNotOptimize(v);
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DigitsFromChars);

void BM_FormatListingLine(benchmark::State& state) {
    const auto& log = sample().log;
    logfile::ListingFormatter formatter;
    char line[logfile::kMaxListingLine];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.format(log[i], static_cast<std::int64_t>(i + 1), line));
        benchmark::ClobberMemory();
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatListingLine);

// The same line through snprintf, for comparison.
void BM_FormatListingLinePrintf(benchmark::State& state) {
    const auto& log = sample().log;
    char line[256];
    std::size_t i = 0;
    for (auto _ : state) {
        const logfile::QsoRecord& r = log[i];
        const logfile::ListingTime lt = logfile::format_listing_time(r.qso_time);
        // %s needs a closing null, which std::string supplies; making these copies is timed
        // together with snprintf and format_listing_time.
        const std::string date(lt.date_text()), time(lt.time_text());
        const std::string call(r.call_text()), text(r.short_text_text());
        benchmark::DoNotOptimize(std::snprintf(
            line, sizeof line, "%s %s %4d %3s %-14s %-3d %-4s %-6s %9ld %9ld %d %d\n", date.c_str(),
            time.c_str(), static_cast<int>(i + 1), logfile::band_name(r.band_code).data(),
            call.c_str(), r.number, text.c_str(), "______", static_cast<long>(r.first_long),
            static_cast<long>(r.second_long), r.first_flag() ? 1 : 0, r.second_flag() ? 1 : 0));
        if (++i == log.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatListingLinePrintf);

}  // namespace
