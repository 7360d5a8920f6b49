/*
 * Builds inputs for the fault tests and checks what a run left: a test lays out a map of names and
 * bytes, runs a program there, then hands the map to the check.
 */
#include "fault_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "log_builder.h"
#include "support.h"

namespace fault_files {

using test_support::read_file;
using test_support::write_file;

void lay_out(const std::filesystem::path& dir, const Files& files) {
    for (const auto& [name, bytes] : files)
        write_file(dir / name, bytes);
}

std::string log_of(int records) {
    std::vector<logfile::QsoRecord> list;
    list.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "K%07d", i);
        // For i = 7 this gives K0000007, band code 2 and a time 420 after the first record's.
        list.push_back(test_support::make_record(call, static_cast<std::int8_t>(1 + i % 6),
                                                 690854447 + 60 * i));
    }
    return test_support::log_bytes(list, 'C', "LOG");
}

std::string listing_of(const std::string& log) {
    test_support::ScratchDir dir;
    write_file(dir / "LOG.bin", log);
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    const auto r = test_support::run_program(LOGDUMP_PATH, {"LOG"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return read_file(dir / "LOG.res");
}

void expect_as_before(const std::filesystem::path& dir, const Files& before,
                      const std::string& what) {
    // Comparing inside EXPECT_TRUE keeps large file contents out of the failure message; only
    // names in before are compared.
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(read_file(dir / name) == bytes) << what << ": " << name << " changed";
    EXPECT_EQ(test_support::temporary_files(dir), std::vector<std::string>{}) << what;
}

}  // namespace fault_files
