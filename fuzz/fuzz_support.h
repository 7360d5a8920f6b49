// Shared pieces of the fuzz targets: a scratch folder for the files a
// target writes, and a check that aborts with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process's own, made on first use.
const std::string& scratch_dir();

// Writes bytes to a file in the scratch folder and returns its path.
std::string put_file(std::string_view name, std::string_view bytes);
std::string get_file(const std::string& path);
// Two streams for a program's standard output and standard error, made on
// first use and emptied at every call.
struct ConsoleFiles {
    std::FILE* out;
    std::FILE* err;
};
ConsoleFiles empty_console();

// All that was written to a stream opened for update, from its start.
std::string stream_text(std::FILE* f);

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz
