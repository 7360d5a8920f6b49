/*
 * Checks the conversions between small numbers and their decimal digits packed into one eight-byte
 * word. The standard library supplies the expected text, and one set of sample values serves both
 * directions. Word and bytes are exchanged with memcpy, so the tests see the digits in memory
 * order. Where kDigitWords is false, each test is skipped.
 */
#include "logfile/digits.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string to_chars_text(std::uint32_t m) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, m).ptr;
    return {text, static_cast<std::size_t>(end - text)};
}

// Every digit count's first and last values and their neighbours, and a
// spread in between.
std::vector<std::uint32_t> sample_values() {
    std::vector<std::uint32_t> values;
    // A power of 100 gives 99, 100, 101, 199 and 998, so both sides of each change in digit count
    // are met.
    for (std::uint32_t power = 1; power < logfile::kDigitWordLimit; power *= 10)
        for (std::uint32_t v : {power - 1, power, power + 1, 2 * power - 1, 10 * power - 2})
            values.push_back(v);
    // The step ends in 3, so the last digit runs through all ten values.
    for (std::uint32_t v = 0; v < logfile::kDigitWordLimit; v += 9973)
        values.push_back(v);
    return values;
}

TEST(DigitWord, GivesTheDigitsOfToChars) {
    if (!logfile::kDigitWords) GTEST_SKIP() << "not used on this host";
    for (std::uint32_t m : sample_values()) {
        const std::string expected = to_chars_text(m);
        const logfile::DigitWord d = logfile::digit_word(m);
        char text[8];
        std::memcpy(text, &d.text, 8);
        ASSERT_EQ(std::string(text, d.size), expected) << m;
        // The bytes after the digits must be blanks: 42 gives "42" and six blanks.
        ASSERT_EQ(std::string(text + d.size, 8 - d.size), std::string(8 - d.size, ' ')) << m;
    }
}

TEST(WordValue, ReadsBackEveryDigitCount) {
    if (!logfile::kDigitWords) GTEST_SKIP() << "not used on this host";
    for (std::uint32_t m : sample_values()) {
        const std::string text = to_chars_text(m);
        // Whatever follows the digits in the word is not looked at.
        char bytes[8];
        std::memset(bytes, 'x', 8);
        std::memcpy(bytes, text.data(), text.size());
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        ASSERT_EQ(logfile::word_value(word, text.size()), m) << text;
    }
}

TEST(WordValue, RefusesAnyByteThatIsNotADigit) {
    if (!logfile::kDigitWords) GTEST_SKIP() << "not used on this host";
    // Tries every byte value at every position of every length. The other bytes are 7, so the byte
    // at that position alone decides between a value and a negative result: '0' in the middle of
    // three gives 707.
    for (int c = 0; c < 256; ++c) {
        const bool digit = c >= '0' && c <= '9';
        for (std::size_t size = 1; size <= 8; ++size)
            for (std::size_t at = 0; at < size; ++at) {
                char bytes[8];
                std::memset(bytes, '7', 8);
                bytes[at] = static_cast<char>(c);
                std::uint64_t word;
                std::memcpy(&word, bytes, 8);
                const std::int64_t v = logfile::word_value(word, size);
                ASSERT_EQ(v >= 0, digit) << c << " at " << at << " of " << size;
                if (digit) {
                    const std::string text(bytes, size);
                    ASSERT_EQ(v, std::stoll(text)) << text;
                }
            }
    }
}

}  // namespace
