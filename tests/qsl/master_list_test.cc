// The master list's line: reading, writing, and the call as a line or a
// log record holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "logfile/master_list.h"
#include "reference.h"

namespace {

// A call and its flags as logfile keeps them, zeroed.
struct Fields {
    Fields() = default;
    Fields(std::string_view text, std::string_view bands) {
        logfile::set_master_call(call, text);
        std::copy(bands.begin(), bands.end(), flags);
    }
    std::string call_text() const { return std::string(call, std::strlen(call)); }
    char call[logfile::kMasterCallMax + 1] = {};
    char flags[logfile::kMasterFlags + 1] = {};
};

// Random bytes, most of them the ones that end or shape a call or a line:
// blanks, zero bytes, line feeds, and letters, digits, '/' and bytes above
// 127 in between.
std::string random_bytes(std::mt19937& rnd, std::size_t length) {
    static const std::string common = std::string("  \0\n/") + "AKW019az\xC4\xFF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += rnd() % 4 ? common[rnd() % common.size()] : static_cast<char>(rnd() % 256);
    return text;
}

TEST(LoadCall, AgreesWithSetCall) {
    std::mt19937 rnd(5);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_bytes(rnd, logfile::kMasterCallMax + rnd() % 4);
        for (bool blank : {false, true}) {
            char expected[logfile::kMasterCallMax + 1];
            logfile::set_master_call(expected, blank ? text.substr(0, text.find(' ')) : text);
            char call[logfile::kMasterCallMax + 1];
            std::memset(call, 'x', sizeof call);
            logfile::load_master_call(call, text.data(), blank);
            ASSERT_EQ(std::string(call, sizeof call), std::string(expected, sizeof call))
                << testing::PrintToString(text) << " " << blank;
        }
    }
}

TEST(MasterLine, FormatAndReadBack) {
    char line[logfile::kMasterLineSize];
    const Fields abcd("ABCD", "100100");
    const std::size_t n = logfile::format_master_line(abcd.call, abcd.flags, line);
    EXPECT_EQ(std::string(line, n), "ABCD          100100\n");

    for (std::string call : {"", "K", "VP2E/K1ABC", "ABCDEFGHIJKL", "\xC4\xD6"}) {
        const Fields e(call, "1x0-01");
        const std::size_t size = logfile::format_master_line(e.call, e.flags, line);
        ASSERT_EQ(size, logfile::kMasterLineSize);
        Fields back;
        logfile::parse_master_line({line, size}, back.call, back.flags);
        EXPECT_EQ(back.call_text(), call);
        EXPECT_STREQ(back.flags, "1x0-01");
    }
}

TEST(MasterLine, LinesOfEveryShape) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        const char* call;
        const char* bands;
    } cases[] = {
        {"ABCD          100100\n", "ABCD", "100100"},
        {"ABCD          100100", "ABCD", "100100"},            // the last line, without a line end
        {"ABCDEFGHIJKLM 100100\n", "ABCDEFGHIJKL", "100100"},  // 13 and 14 characters: cut to 12,
        {"ABCDEFGHIJKLMN100100\n", "ABCDEFGHIJKL", "100100"},  // flags still from column 15
        {"              000001\n", "", "000001"},              // a leading blank: empty call
        {"W1AW          1x2Y-0\n", "W1AW", "1x2Y-0"},          // flags as they stand
        {"K1ABC\n", "K1ABC", "000000"},  // short: the line end is not the call
        {"K1ABC", "K1ABC", "000000"},
        {"W1AW          11\n", "W1AW", "110000"},  // missing flags read as '0'
        {"\n", "", "000000"},
        {"", "", "000000"},
        {"K1\tABC        010000\n", "K1\tABC", "010000"},  // only the blank ends a call
        {"K1\0ABC        100000\n"s, "K1", "100000"},      // nor can a zero byte be in one
        {"W1AW          10\0"
         "001\n"s,
         "W1AW", "100001"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "ABCDEFGHIJKL", "OPQRST"},
    };
    for (const auto& c : cases) {
        Fields e;
        logfile::parse_master_line(c.line, e.call, e.flags);
        EXPECT_EQ(e.call_text(), c.call) << c.line;
        EXPECT_STREQ(e.flags, c.bands) << c.line;
    }
}

// The master line of entries of every kind, against printf's.
TEST(MasterLine, FormatAgreesWithPrintf) {
    std::mt19937 rnd(17);
    for (int i = 0; i < 50000; ++i) {
        Fields e;
        logfile::set_master_call(e.call, random_bytes(rnd, rnd() % 15));
        // Now and then bytes after a zero byte too, which "%s" never reaches.
        if (rnd() % 8 == 0)
            std::memcpy(e.call, random_bytes(rnd, logfile::kMasterCallMax).data(),
                        logfile::kMasterCallMax);
        // Six flags of any kind; now and then a zero byte among them, which
        // ends them for "%6.6s".
        const std::string flags = random_bytes(rnd, logfile::kMasterFlags);
        std::memcpy(e.flags, flags.data(), logfile::kMasterFlags);
        if (rnd() % 2) std::replace(e.flags, e.flags + logfile::kMasterFlags, '\0', '0');
        char expected[64];
        const int n = std::snprintf(expected, sizeof expected, "%-14.14s%6.6s\n", e.call, e.flags);
        char line[logfile::kMasterLineSize];
        const std::size_t size = logfile::format_master_line(e.call, e.flags, line);
        ASSERT_EQ(std::string(line, size), std::string(expected, static_cast<std::size_t>(n)))
            << testing::PrintToString(e.call_text());
    }
}

// Lines of every length and content read as the plain rule says, and as
// the reference merge reads them: the call
// up to the first blank, zero byte or end of the line, at most twelve
// characters; the flags from columns 15 to 20, '0' where there is none.
TEST(MasterLine, ReadingAgreesWithThePlainRule) {
    std::mt19937 rnd(19);
    for (int i = 0; i < 50000; ++i) {
        std::string line = random_bytes(rnd, rnd() % 30);
        if (rnd() % 2) line += '\n';
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        std::string call(body.substr(0, body.find(' ')));
        call = call.substr(0, call.find('\0')).substr(0, logfile::kMasterCallMax);
        std::string flags;
        for (std::size_t c = logfile::kMasterCallColumns; c < logfile::kMasterCallColumns + 6; ++c)
            flags += c < body.size() && body[c] != '\0' ? body[c] : '0';

        Fields e;
        logfile::parse_master_line(line, e.call, e.flags);
        ASSERT_EQ(e.call_text(), call) << testing::PrintToString(line);
        ASSERT_EQ(std::string(e.flags, sizeof e.flags), flags + '\0')
            << testing::PrintToString(line);
        ASSERT_EQ(reference::parse_master_line(line).call, call) << testing::PrintToString(line);
        ASSERT_EQ(reference::parse_master_line(line).flags, flags) << testing::PrintToString(line);
        for (std::size_t k = call.size(); k <= logfile::kMasterCallMax; ++k)
            ASSERT_EQ(e.call[k], '\0') << testing::PrintToString(line);
    }
}

}  // namespace
