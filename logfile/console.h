// Where a program's messages go: standard output and standard error in a
// real run, any pair of streams in a test.
#pragma once

#include <cstdio>

namespace logfile {

struct Console {
    std::FILE* out;
    std::FILE* err;
};

}  // namespace logfile
