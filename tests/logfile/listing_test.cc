/*
 * Checks the text of listing lines in both directions: records are formatted into lines, and lines
 * are split into columns and turned back into records. line_of gives the library's line and
 * printf_line builds the same line with snprintf, so the two can be compared over many values.
 * Both take the calendar from utc_breakdown and the band text from band_name, so dates and band
 * names are pinned by the lines written out in full. The column tests feed formatted lines to
 * split_listing_line and then compare encoded records.
 */
#include "logfile/listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "log_builder.h"

namespace {

using logfile::QsoRecord;
using test_support::make_record;

// The formatter returns the length it wrote, and the string is made from pointer and length, so
// buf needs no terminating zero. The caller must provide room for kMaxListingLine characters.
std::string line_of(const QsoRecord& r, std::int64_t running_number) {
    char buf[logfile::kMaxListingLine];
    return {buf, logfile::format_listing_line(r, running_number, buf)};
}

// What the printf format of the listing gives for the same record, with the
// date and time texts made by printf from the same breakdown.
std::string printf_line(const QsoRecord& r, long long running_number) {
    // mon counts from 0 and year from 1900. The format %2.2d sets a least width and cuts nothing,
    // so the year 2000 comes out as 100.
    const logfile::UtcTime tm = logfile::utc_breakdown(r.qso_time);
    char date[32], time[8];
    std::snprintf(date, sizeof date, "%2.2d/%2.2d/%2.2d", tm.mon + 1, tm.mday, tm.year);
    // Time value 0 still gets a date, 01/01/70, but four blanks in place of 0000, which keeps the
    // later columns where they are.
    if (r.qso_time == 0) {
        std::snprintf(time, sizeof time, "    ");
    } else {
        std::snprintf(time, sizeof time, "%2.2d%2.2d", tm.hour, tm.min);
    }
    // The %s conversions need zero-terminated texts, hence the strings. The temporary string for
    // the band name below lives until the snprintf call has returned, so its pointer stays valid.
    const std::string call(r.call_text()), short_text(r.short_text_text());
    char line[512];
    // All widths are least widths: a longer value is printed whole and pushes the rest of the line
    // to the right. The casts to long are there to match %9ld.
    const int n = std::snprintf(
        line, sizeof line, "%s %s %4lld %3s %-14s %-3d %-4s %-6s %9ld %9ld %d %d\n", date, time,
        running_number, std::string(logfile::band_name(r.band_code)).c_str(), call.c_str(),
        r.number, short_text.c_str(), "______", static_cast<long>(r.first_long),
        static_cast<long>(r.second_long), r.first_flag() ? 1 : 0, r.second_flag() ? 1 : 0);
    return {line, static_cast<std::size_t>(n)};
}

TEST(ListingLine, TheExampleRecordAsFirstLine) {
    // 474647010 is 14:23:30 on 15 January 1985, and the seconds are not printed. The last
    // argument, 0x01, sets the first flag alone, so the line ends in 1 0.
    const QsoRecord r = make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 0x01);
    const std::string line = line_of(r, 1);
    EXPECT_EQ(line,
              "01/15/85 1423    1  20 N0CALL         5   MA   ______ 123456789         0 1 0\n");
    // When no value overflows, the twelve columns take 66 characters and the blanks between them
    // 11; with the line feed that makes 78.
    EXPECT_EQ(line.size(), 78u);
}

TEST(ListingLine, ColumnRules) {
    struct Case {
        const char* what;
        QsoRecord record;
        std::int64_t running_number;
        const char* line;
    };
    const Case cases[] = {
        {"time value 0: 01/01/70 and a blank time", make_record("K1ABC", 2, 0), 7,
         "01/01/70         7  80 K1ABC          0        ______         0         0 0 0\n"},
        {"band 0 fills its column", make_record("W1AW", 0, 487693385), 12,
         "06/15/85 1423   12 ALL W1AW           0        ______         0         0 0 0\n"},
        {"negative and wide numbers move the rest",
         make_record("DL1XX", 6, 474647010, -5, "X", -1, INT32_MIN, 0x03), 10000,
         "01/15/85 1423 10000  10 DL1XX          -5  X    ______        -1 -2147483648 1 1\n"},
        {"number 1000 takes four places", make_record("G3ABC", 5, 474647010, 1000, "ABCD"), 3,
         "01/15/85 1423    3  15 G3ABC          1000 ABCD ______         0         0 0 0\n"},
        {"year 2000 has three digits", make_record("VE3XYZ", 3, 947944980), 1,
         "01/15/100 1403    1  40 VE3XYZ         0        ______         0         0 0 0\n"},
        {"a 13-character call", make_record("VP2E/K1ABC/QR", 1, 474647010), 2,
         "01/15/85 1423    2 160 VP2E/K1ABC/QR  0        ______         0         0 0 0\n"},
        {"a code outside 0 to 6", make_record("N0CALL", 9, 474647010), 4,
         "01/15/85 1423    4 ??? N0CALL         0        ______         0         0 0 0\n"},
        {"a time before 1970", make_record("N0CALL", 1, -1), 5,
         "12/31/69 2359    5 160 N0CALL         0        ______         0         0 0 0\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_of(c.record, c.running_number), c.line) << c.what;
    }
}

// The formatter against printf itself, over values that overflow every
// column and over a spread of dates.
TEST(ListingLine, EqualsThePrintfFormat) {
    const std::int32_t longs[] = {0,        1,        -1,        12345,     1234567,   10000000,
                                  99999999, -9999999, 100000000, 999999999, INT32_MAX, INT32_MIN};
    const std::int16_t numbers[] = {0, 5, -5, 99, 100, 999, 1000, INT16_MAX, INT16_MIN};
    // 0 prints a blank time while 1 and 59 print 0000. 946684799 and 946684800 are the last second
    // of 1999 and the first of 2000, where the year grows from 99 to 100.
    const std::int32_t times[] = {0,         1,         59,        474647010, 487693385,
                                  946684799, 946684800, INT32_MAX, -1,        INT32_MIN};
    const char* calls[] = {"", "K", "N0CALL", "VP2E/K1ABC", "ABCDEFGHIJKLM", "LONGCALLFULL14"};
    const char* shorts[] = {"", "O", "OH", "ABCD", "ABCDE"};
    const std::int64_t running[] = {1, 999, 9999, 10000, 32768, 1000000, 10000000000};
    int n = 0;
    for (std::int32_t first : longs)
        for (std::int16_t number : numbers)
            for (std::int32_t t : times) {
                // The loops make 12 * 9 * 10 = 1080 records, and the remaining fields are picked
                // from i by remainders so that they vary without further loops. Band codes run
                // from -1 to 7, one past each end of the known range.
                const int i = n++;
                QsoRecord r = make_record(calls[i % 6], static_cast<std::int8_t>(i % 9 - 1), t,
                                          number, shorts[i % 5], first, longs[(i / 3) % 12],
                                          static_cast<std::uint8_t>(i % 4));
                const std::int64_t rn = running[i % 7];
                ASSERT_EQ(line_of(r, rn), printf_line(r, rn)) << i;
            }
}

// A line feed anywhere in the call's or the short text's bytes (even past
// the text's end, where a test may only err to the safe side) is reported,
// and a line with none reported holds no line feed before its end.
TEST(ListingLine, LineFeedsInTheTextFields) {
    const std::size_t call_size = logfile::kCallSize, text_size = logfile::kShortTextSize;
    // The last value of at lies past both fields, so nothing is placed and the record serves as
    // the case that must not be reported.
    for (std::size_t at = 0; at <= call_size + text_size; ++at) {
        for (const char* other : {"", "K1ABC", "ABCDEFGHIJKLM"}) {
            QsoRecord r = make_record(other, 4, 487693385, 5, "OH", -1, 0, 3);
            if (at < call_size) r.call[at] = '\n';
            if (at >= call_size && at < call_size + text_size) r.short_text[at - call_size] = '\n';
            const bool placed = at < call_size + text_size;
            EXPECT_EQ(logfile::texts_hold_line_feed(r), placed) << at << " " << other;
            const std::string line = line_of(r, 1);
            // This holds the promise a caller relies on: with nothing reported, the first line
            // feed is the one that ends the line.
            if (!logfile::texts_hold_line_feed(r)) {
                EXPECT_EQ(line.find('\n'), line.size() - 1) << at << " " << other;
            }
        }
    }
}

// One formatter over a log in time order reuses the date of the day before;
// it must still change the date at every midnight, on both sides of 1970.
TEST(ListingLine, AFormatterFollowsTheDaysOfALog) {
    logfile::ListingFormatter formatter;
    char buf[logfile::kMaxListingLine];
    std::int64_t n = 0;
    // A step of 3599 seconds is one short of an hour, so the clock time drifts from day to day.
    // The first value is seven seconds before a midnight: it prints as 12/28/69 2359 and the next
    // one as 12/29/69 0059.
    for (std::int64_t t = -3 * 86400 - 7; t < 3 * 86400; t += 3599) {
        // The two bases alternate, so each call jumps between days around 1970 and days around
        // 2000, and the one formatter has to change its date both forwards and backwards.
        for (std::int64_t base : {std::int64_t{0}, std::int64_t{946684800}}) {
            const QsoRecord r = make_record("K1ABC", 4, static_cast<std::int32_t>(base + t));
            ++n;
            ASSERT_EQ(std::string(buf, formatter.format(r, n, buf)), printf_line(r, n)) << t;
        }
    }
}

TEST(ListingTime, DateAndTimeTexts) {
    struct Case {
        logfile::TimeValue t;
        const char* date;
        const char* time;
    };
    // 60 is the first value here with a printed time, 0001. INT32_MAX is 03:14:07 on 19 January
    // 2038, which gives the year as 138 and drops the seconds.
    const Case cases[] = {{0, "01/01/70", "    "},
                          {60, "01/01/70", "0001"},
                          {487693385, "06/15/85", "1423"},
                          {947944980, "01/15/100", "1403"},
                          {INT32_MAX, "01/19/138", "0314"}};
    for (const Case& c : cases) {
        const logfile::ListingTime lt = logfile::format_listing_time(c.t);
        EXPECT_EQ(lt.date_text(), c.date) << c.t;
        EXPECT_EQ(lt.time_text(), c.time) << c.t;
    }
}

// The parser reads back what the formatter writes: every field of a record
// whose texts have no blank, with a short text that begins with a letter or
// a digit.
TEST(ListingColumns, ReadBackWhatTheFormatterWrites) {
    const QsoRecord records[] = {
        make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 0x01),
        make_record("VP2E/K1ABC/MM", 1, 947944980, -32768, "5NN9", INT32_MIN, INT32_MAX, 0x03),
        make_record("W1AW", 6, 487693385, 32767, "A", -1, 7, 0x02),
    };
    for (const QsoRecord& r : records) {
        // The six digits of 123456 overflow the running number's column of four, so the columns
        // cannot be found by fixed positions.
        const std::string line = line_of(r, 123456);
        const logfile::ListingColumns c = logfile::split_listing_line(line);
        ASSERT_TRUE(c.complete()) << line;
        EXPECT_TRUE(c.dated) << line;
        const logfile::ListingTime lt = logfile::format_listing_time(r.qso_time);
        EXPECT_EQ(c.first, lt.date_text()) << line;
        EXPECT_EQ(c.time, lt.time_text()) << line;
        EXPECT_EQ(c.running_number, "123456") << line;
        EXPECT_EQ(c.placeholder, logfile::kListingPlaceholder) << line;
        // The listing shows minutes only, so the exact time cannot come from the text and is given
        // from r, as is the trailer below. The comparison therefore tests the other fields.
        QsoRecord back = make_record("", 0, r.qso_time);
        logfile::record_from_columns(c, back);
        back.trailer = r.trailer;
        // Comparing the encoded forms covers the whole stored record at once. The sizes are passed
        // so that zero bytes inside do not end the strings early.
        char a[logfile::kRecordSize], b[logfile::kRecordSize];
        logfile::encode_record(r, a);
        logfile::encode_record(back, b);
        EXPECT_EQ(std::string(a, sizeof a), std::string(b, sizeof b)) << line;
    }
}

// Which column is which when the line has fewer than it should.
TEST(ListingColumns, ColumnsAreTakenInOrder) {
    // With a date first, the second column is the time; without one, as with 474647010, there is
    // no time column. In the 01/01/70 line the blank time shifts everything by one: 7 is taken for
    // the time, 80 for the running number, K1ABC for the band and 0 for the call.
    const struct {
        std::string_view line;
        bool dated, complete;
        std::string_view time, call, first_long, second_flag;
    } cases[] = {
        {"01/15/85 1423 1 20 N0CALL 5 MA ______ 9 0 1 0\n", true, true, "1423", "N0CALL", "9",
         "0\n"},
        {"474647010 1 20 N0CALL 5 MA ______\n", false, true, "", "N0CALL", "", ""},
        // A blank time text: the running number is taken for the time.
        {"01/01/70      7  80 K1ABC 0 MA ______ 0 0 0 0\n", true, true, "7", "0", "0", ""},
        {"01/15/85 1423 1 20 N0CALL 5 MA\n", true, false, "1423", "", "", ""},
        {"01/15/85\n", true, false, "", "", "", ""},
        {"", false, false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        const logfile::ListingColumns columns = logfile::split_listing_line(c.line);
        EXPECT_EQ(columns.dated, c.dated) << c.line;
        // A line is complete once it reaches the placeholder column; the numbers and flags after
        // it may be absent, as in the second case.
        EXPECT_EQ(columns.complete(), c.complete) << c.line;
        EXPECT_EQ(columns.time, c.time) << c.line;
        // A line that ends before the placeholder yields no call even if one stands in it,
        // although its time is still given.
        EXPECT_EQ(columns.call, c.call) << c.line;
        EXPECT_EQ(columns.first_long, c.first_long) << c.line;
        // The last column runs to the end of the line and keeps the line feed, hence "0\n".
        EXPECT_EQ(columns.second_flag, c.second_flag) << c.line;
    }
}

}  // namespace
