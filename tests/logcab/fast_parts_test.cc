// The fast parts of logcab's run against the plain ones they stand in for:
// the check (the calls told apart, the dupes' first contacts, the near
// calls, on any number of threads), and whole runs of both on random logs,
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logcab/check_report.h"
#include "logcab/fast_check.h"
#include "logcab/logcab.h"
#include "logfile/contact_input.h"
#include "logfile/file_io.h"
#include "run_outputs.h"
#include "support.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// 1991-11-23 00:00:00 UTC.
constexpr std::int64_t kStart = 690854400;

// A call of few letters, so that many are one character apart; now and
// then one of 10 to 13 characters (past what a call's code holds) or with
// signs.
std::string random_call(std::mt19937& rnd) {
    static const std::string kCharacters = "AB12/";
    const std::size_t size = rnd() % 8 == 0 ? 10 + rnd() % 4 : 1 + rnd() % 6;
    std::string call;
    for (std::size_t i = 0; i < size; ++i)
        call += rnd() % 50 == 0 ? '!' + static_cast<char>(rnd() % 94) : kCharacters[rnd() % 5];
    return call;
}

struct Contact {
    std::string call;
    int band, mode;
    std::int64_t seconds;
};

// 1930-01-01 00:00:00 UTC: the hours and days of times before 1970.
constexpr std::int64_t kEarly = -1262304000;

// Contacts over three days, now and then one before 1970 or on the hour.
std::vector<Contact> random_contacts(std::mt19937& rnd, std::size_t n) {
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < n / 2 + 1; ++i)
        calls.push_back(random_call(rnd));
    std::vector<Contact> log;
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t seconds = kStart + static_cast<std::int64_t>(rnd() % (3 * 86400));
        if (rnd() % 16 == 0) seconds = kEarly + static_cast<std::int64_t>(rnd() % 7200) - 3600;
        if (rnd() % 16 == 0) seconds -= seconds % 3600;
        log.push_back({calls[rnd() % calls.size()], static_cast<int>(rnd() % 6),
                       static_cast<int>(rnd() % 2), seconds});
    }
    return log;
}

template <typename Check>
std::string report_of(Check&& check, const std::vector<Contact>& log) {
    std::int64_t place = 0;
    for (const Contact& c : log)
        check.add(place += 1 + static_cast<std::int64_t>(c.seconds % 3 == 0), c.call, c.band,
                  c.mode, c.seconds);
    check.finish();
    ScratchDir dir;
    logfile::OutputFile out;
    EXPECT_TRUE(out.open((dir / "LOG.chk").string()));
    check.write(out, "heading");
    EXPECT_TRUE(out.close());
    return read_file(dir / "LOG.chk");
}

TEST(FastContactCheck, GivesThePlainReportOnAnyNumberOfThreads) {
    std::mt19937 rnd(7);
    // The largest log has enough calls for the parts' tables to grow, and
    // enough dupes and calls for the report to be made in several pieces.
    for (const std::size_t size : {0u, 1u, 2u, 40u, 700u, 5000u, 60000u}) {
        const std::vector<Contact> log = random_contacts(rnd, size);
        for (const bool by_mode : {false, true}) {
            const int break_minutes = by_mode ? 5 : 30;
            logcab::ContactCheck plain(by_mode, break_minutes);
            const std::string expected = report_of(plain, log);
            for (const unsigned threads : {1u, 2u, 3u, 8u}) {
                SCOPED_TRACE(testing::Message() << size << " contacts, by mode " << by_mode << ", "
                                                << threads << " threads");
                logcab::FastContactCheck fast(by_mode, break_minutes, threads);
                if (size > 100) fast.reserve(size / 10);  // the table grows past its room
                ASSERT_EQ(report_of(fast, log), expected);
                EXPECT_EQ(fast.contacts(), plain.contacts());
                EXPECT_EQ(fast.dupes(), plain.dupes());
                EXPECT_EQ(fast.uniques(), plain.uniques());
                for (std::size_t i = 0; i < std::min<std::size_t>(log.size(), 5000); ++i)
                    ASSERT_EQ(fast.near_call(log[i].call), plain.near_call(log[i].call))
                        << log[i].call;
                EXPECT_EQ(fast.near_call("NOT WORKED"), -1);
            }
        }
    }
}

TEST(FastContactCheck, GivesThePlainReportWithoutDupesOrUniques) {
    // Every call once (no dupes), every call twice on a band (no uniques),
    // and every call on two bands (neither).
    std::vector<Contact> once, twice, two_bands;
    for (int i = 0; i < 3000; ++i) {
        const std::string call = "K" + std::to_string(i);
        const std::int64_t seconds = kStart + 7 * i;
        once.push_back({call, i % 6, 0, seconds});
        twice.push_back({call, 2, 0, seconds});
        twice.push_back({call, 2, 0, seconds + 1});
        two_bands.push_back({call, 1, 0, seconds});
        two_bands.push_back({call, 4, 0, seconds + 1});
    }
    for (const std::vector<Contact>* log : {&once, &twice, &two_bands}) {
        const std::string expected = report_of(logcab::ContactCheck(false, 30), *log);
        for (const unsigned threads : {1u, 8u})
            EXPECT_EQ(report_of(logcab::FastContactCheck(false, 30, threads), *log), expected);
    }
}

TEST(FastContactCheck, FindsTheNearCallsOfThePlainCheck) {
    // Calls worked once, each near others: one character changed (at the
    // first place, the last, and past the eighth), dropped or added, on
    // calls of one character and of thirteen; and one near none.
    const std::vector<std::string> calls = {"B",
                                            "2",
                                            "BB",
                                            "K1ABC",
                                            "K1ABD",
                                            "K1AB",
                                            "K1ABCD",
                                            "X1ABC",
                                            "1ABC",
                                            "ABCDEFGHIJKLM",
                                            "ABCDEFGHIJKLN",
                                            "ABCDEFGHIJKL",
                                            "ABCDEFGHXJKLM",
                                            "BCDEFGHIJKLM",
                                            "!~",
                                            "~",
                                            "Q/QQ/QQQ/Q"};
    std::vector<Contact> log;
    for (std::size_t i = 0; i < calls.size(); ++i)
        log.push_back(
            {calls[i], static_cast<int>(i % 6), 0, kStart + static_cast<std::int64_t>(i)});
    // In both orders, as the least id wins.
    for (const bool reversed : {false, true}) {
        if (reversed) std::reverse(log.begin(), log.end());
        logcab::ContactCheck plain(false, 30);
        const std::string expected = report_of(plain, log);
        for (const unsigned threads : {1u, 8u}) {
            logcab::FastContactCheck fast(false, 30, threads);
            EXPECT_EQ(report_of(fast, log), expected);
            for (const std::string& call : calls)
                EXPECT_EQ(fast.near_call(call), plain.near_call(call)) << call;
        }
    }
}

TEST(FastContactCheck, CallCodesTellCallsApart) {
    // A call's code is its own up to 9 characters; beyond, and for a byte
    // outside '!' to '~', a hash marked by the top bit.
    const std::vector<std::string> calls = {
        "A",         "B",     "AA",    "~",     "!",          "!!",         "~~~~~~~~~",
        "!!!!!!!!!", "K1ABC", "K1ABD", "1KABC", "ABCDEFGHIJ", "ABCDEFGHIK", std::string("A\0B", 3),
        "A B"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::uint64_t code = logcab::call_code(calls[i]);
        EXPECT_NE(code, 0u);
        const bool hashed = calls[i].size() > 9 ||
                            calls[i].find_first_of(std::string(" \0", 2)) != std::string::npos;
        EXPECT_EQ(code >> 63, hashed ? 1u : 0u) << calls[i];
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(code, logcab::call_code(calls[j])) << calls[i] << " " << calls[j];
    }
}

// A log of records good and bad: bands outside 1 to 6, times of 0, before
// 1930 and near it, calls empty, without their zero byte, with control
// bytes, blanks and lower case; days in and out of order.
std::string random_log(std::mt19937& rnd, std::size_t n, char mode_letter) {
    std::vector<logfile::QsoRecord> records;
    for (std::size_t i = 0; i < n; ++i) {
        std::string call = random_call(rnd);
        switch (rnd() % 12) {
            case 0:
                call.clear();
                break;
            case 1:
                call = "ABCDEFGHIJKLMN";  // all 14 bytes, no zero byte
                break;
            case 2:
                call[0] = static_cast<char>(rnd() % 32);
                break;
            case 3:
                call += " a";
                break;
            case 4:
                call = "k1abc";
                break;
        }
        std::int32_t t = static_cast<std::int32_t>(kStart + (rnd() % 40) * 86400 + rnd() % 86400);
        if (rnd() % 20 == 0) t = 0;
        if (rnd() % 20 == 0) t = -1262304000 + static_cast<std::int32_t>(rnd() % 200) - 100;
        if (rnd() % 20 == 0) t = -static_cast<std::int32_t>(rnd() % 100000);
        const auto band =
            static_cast<std::int8_t>(rnd() % 10 == 0 ? rnd() % 12 - 2 : 1 + rnd() % 6);
        logfile::QsoRecord r = test_support::make_record(
            "", band, t, static_cast<std::int16_t>(rnd() % 4 ? rnd() % 100 : rnd()),
            std::vector<std::string_view>{"CT", "12 ", "A B", "abcd", "\x7f"}[rnd() % 5],
            static_cast<std::int32_t>(140000 + rnd() % 4000), static_cast<std::int32_t>(rnd()),
            static_cast<std::uint8_t>(rnd() % 4));
        std::memcpy(r.call.data(), call.data(), std::min(call.size(), r.call.size()));
        records.push_back(r);
    }
    std::string bytes = test_support::log_bytes(records, mode_letter, "TEST");
    if (rnd() % 2) bytes.resize(bytes.size() - rnd() % 37);  // a piece of a record at the end
    return bytes;
}

using logcab_test::Outputs;
using logcab_test::outputs_of;

TEST(FastRun, WritesWhatThePlainRunWrites) {
    std::mt19937 rnd(5);
    const std::vector<std::vector<std::string>> option_sets = {
        {"--contest", "CQ-WW-CW", "--call", "N0CALL", "--layout", "cqww", "--map",
         "long1=FREQ:100hz", "--sent", "14", "--rcvd", "number"},
        {"--contest", "TEST", "--call", "N0CALL", "--dupe", "band-mode", "--sent-serial", "number",
         "--rcvd", "text,number", "--strict", "--break", "5"},
        {"--contest", "TEST", "--call", "N0CALL", "--mode", "ssb", "--sent", "5NN", "--rcvd",
         "long2"},
    };
    ScratchDir dir;
    for (int round = 0; round < 6; ++round) {
        write_file(dir / "LOG.bin", random_log(rnd, 2000, round % 2 ? 'C' : 0));
        for (const std::vector<std::string>& args : option_sets) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << args[1]);
            const Outputs plain = outputs_of(logcab::run_plain, args, dir);
            EXPECT_EQ(plain.status, 0);
            EXPECT_FALSE(plain.rej.empty());
            EXPECT_TRUE(outputs_of(logcab::run, args, dir) == plain);
        }
    }
    // The listing of a log, read by the plain reader in both runs.
    const std::string listing =
        "  1 11/23/91 0000 K1ABC    20  599  599  5 CT\n"
        "  2 11/23/91 0001 K1ABD    20  599  599  5 CT\n"
        "  3 11/23/91 0002 K1ABC    20  599  599  5 CT\n"
        "  4 13/23/91 0003 K1ABC    20  599  599  5 CT\n";
    write_file(dir / "LOG.res", listing);
    std::vector<std::string> args = option_sets[0];
    args.push_back("-l");
    const Outputs plain = outputs_of(logcab::run_plain, args, dir);
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(outputs_of(logcab::run, args, dir) == plain);
}

}  // namespace
