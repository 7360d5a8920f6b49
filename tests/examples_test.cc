// The bundled example files are what make_example writes.
#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(Examples, MakeExampleWritesTheBundledFiles) {
    test_support::ScratchDir dir;
    const auto r = test_support::run_program(MAKE_EXAMPLE_PATH, {dir.path().string()}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* name : {"contest.bin", "master.qsl"}) {
        // A mismatch does not end the loop, so a difference in contest.bin does not hide one in
        // master.qsl, and the streamed name tells which of them differs.
        EXPECT_EQ(test_support::read_file(dir / name),
                  test_support::read_file(std::filesystem::path(EXAMPLES_DIR) / name))
            << name;
    }
}

}  // namespace
