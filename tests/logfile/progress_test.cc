#include "logfile/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support.h"

namespace {

// What a run writes to a stream that is not a terminal.
using test_support::Capture;

// To a pipe or a file every count is written, for names of every length.
TEST(ProgressLine, CountsRewrittenInPlace) {
    for (const std::string& name : {std::string("LOG.bin"), std::string(300, 'L') + ".bin"}) {
        Capture console;
        logfile::ProgressLine progress(console.file(), "READING " + name + ": ", " calls read");
        for (std::uint64_t count : {100ull, 200ull, 18446744073709551615ull})
            progress.show(count);
        EXPECT_EQ(console.text(), "READING " + name + ": 100 calls read\r" + "READING " + name +
                                      ": 200 calls read\r" + "READING " + name +
                                      ": 18446744073709551615 calls read\r");
    }
}

TEST(ProgressLine, WidthAndClosingCount) {
    Capture console;
    {
        logfile::ProgressLine progress(console.file(), "LOGDUMP: ", " calls read", 4);
        progress.show(100);
        progress.show(10000);
        progress.finish(10050);
    }
    EXPECT_EQ(console.text(),
              "LOGDUMP:  100 calls read\rLOGDUMP: 10000 calls read\rLOGDUMP: 10050 calls read\n");
}

}  // namespace
