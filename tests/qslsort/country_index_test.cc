// The country index against the country file it shortcuts: the same
// country for every call, in any order of the calls, as its answer kept
// from the call before must never leak into the next.
#include "qslsort/country_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "country_fixture.h"
#include "logfile/cty.h"

namespace {

using logfile::CountryFile;

// Calls around every entry of a country file: the entry itself, its
// starts, its extensions by letters and digits, portable forms and lower
// case, and texts that begin no prefix.
std::vector<std::string> calls_around(const CountryFile& file) {
    std::vector<std::string> calls = {"", "/", "//", "Q", "0", "ZZZZZZZZZZZZ", "1A1A/2B2B"};
    std::vector<std::string> entries;
    for (const auto& [call, country] : file.exact_calls())
        entries.emplace_back(call);
    for (const auto& [prefix, country] : file.prefixes())
        entries.emplace_back(prefix);
    for (const std::string& e : entries) {
        for (std::size_t n = 1; n <= e.size(); ++n)
            calls.push_back(e.substr(0, n));
        for (const char* tail : {"A", "Z", "0", "1AB", "9ZZZ", "AA1A", "/P", "/QRP", "/4"})
            calls.push_back(e + tail);
        calls.push_back("EA8/" + e);
        calls.push_back(e + "/DL1ABC");
        std::string lower = e + "1ab";
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        calls.push_back(lower);
    }
    return calls;
}

// Every call in sorted order (the answers kept are used), then shuffled
// (they are mostly not), then each twice in a row.
void expect_same_countries(const CountryFile& file, std::vector<std::string> calls) {
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> shuffled = calls;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
    std::vector<std::string> twice;
    for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 5000); ++i) {
        twice.push_back(shuffled[i]);
        twice.push_back(shuffled[i]);
    }
    std::vector<const logfile::Country*> want;
    for (const std::vector<std::string>* list : {&calls, &shuffled, &twice}) {
        for (const std::string& call : *list)
            want.push_back(file.country_of(call));
    }
    // On this thread; and then shared by threads, each with its last
    // answer of its own, all three lists at once.
    {
        qslsort::CountryIndex index(file);
        std::size_t differ = 0;
        std::size_t at = 0;
        for (const std::vector<std::string>* list : {&calls, &shuffled, &twice}) {
            for (const std::string& call : *list) {
                const logfile::Country* got = index.country_of(call);
                if (got != want[at] && ++differ <= 20) {
                    ADD_FAILURE() << call << ": " << (got ? got->prefix : "none") << ", not "
                                  << (want[at] ? want[at]->prefix : "none");
                }
                ++at;
            }
        }
        EXPECT_EQ(differ, 0u);

        std::vector<std::size_t> shared_differ(3, 0);
        std::vector<std::thread> pool;
        std::size_t first = 0;
        for (std::size_t t = 0; t < 3; ++t) {
            const std::vector<std::string>* list = t == 0 ? &calls : t == 1 ? &shuffled : &twice;
            pool.emplace_back([&, list, t, first] {
                qslsort::CountryIndex::LastAnswer last;
                for (std::size_t i = 0; i < list->size(); ++i) {
                    const std::string& call = (*list)[i];
                    // Calls in upper case, as the index takes them with a
                    // last answer of the caller's.
                    std::string up = call;
                    std::transform(up.begin(), up.end(), up.begin(), [](char c) {
                        return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
                    });
                    const logfile::Country* got =
                        index.country_of(up, logfile::home_call(up), last);
                    shared_differ[t] += got != want[first + i];
                }
            });
            first += list->size();
        }
        for (std::thread& thread : pool)
            thread.join();
        EXPECT_EQ(shared_differ, std::vector<std::size_t>(3, 0));
    }
}

TEST(CountryIndex, GivesTheCountriesOfTheSmallCountryFile) {
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(file.parse(qslsort_test::kCountryFile, line, reason));
    std::vector<std::string> calls = calls_around(file);
    // Calls whose search runs out of letters, or stops at the longest
    // prefix, before the call that follows them goes further.
    for (const char* c : {"K", "KH", "KH6", "KH7", "KH8", "KH", "KH6XYZ", "KH6XY", "3D", "3D2",
                          "3D2C", "3D2CR", "3D2CRX", "GM", "GM8", "GM3ZET", "G", "GB2ELH/LH"})
        calls.push_back(c);
    expect_same_countries(file, calls);
}

// A prefix listed after a longer one that it begins, and texts given
// twice (the first entity keeps them).
TEST(CountryIndex, GivesTheCountriesOfPrefixesInAnyOrder) {
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(
        file.parse("Hawaii: 31: 61: OC: 21: 157: 10: KH6:\n    KH6X,KH6,KH,=KH6XX;\n"
                   "USA: 5: 8: NA: 37: 91: 5: K:\n    KH6,K,KH,KH6XY,=KH6XX,=K1A;\n",
                   line, reason))
        << line << ": " << reason;
    std::vector<std::string> calls = calls_around(file);
    for (const char* c : {"KH6", "KH6X", "KH6XY", "KH6XYZ", "KH", "KH7", "K", "K1A", "KH6XX"})
        calls.push_back(c);
    expect_same_countries(file, calls);
}

TEST(CountryIndex, GivesTheCountriesOfTheRealCountryFile) {
    const char* path = "/usr/share/hamradio-files/cty.dat";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " (hamradio-files)";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(file.parse(text.str(), line, reason)) << line << ": " << reason;
    expect_same_countries(file, calls_around(file));
}

}  // namespace
