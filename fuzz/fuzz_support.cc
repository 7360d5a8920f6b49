/*
 * Gives the fuzz targets their files and console streams. The folder and the two streams are made
 * once per process and reused, so a file stays until it is overwritten or removed, while the
 * streams are emptied for each run.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fuzz {

const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string templ = "/tmp/contestlog-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so templ then holds the real path.
        check(::mkdtemp(templ.data()) != nullptr, "mkdtemp");
        return templ;
    }();
    return dir;
}

std::string put_file(std::string_view name, std::string_view bytes) {
    const std::string path = scratch_dir() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "write scratch file");
    return path;
}

std::string get_file(const std::string& path) {
    // A file that can't be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ConsoleFiles empty_console() {
    static std::FILE* out = std::tmpfile();
    static std::FILE* err = std::tmpfile();
    check(out && err, "console files");
    // Rewinding flushes pending output before the cut; flushed later, it would reappear in the
    // emptied file.
    std::rewind(out);
    std::rewind(err);
    check(::ftruncate(::fileno(out), 0) == 0 && ::ftruncate(::fileno(err), 0) == 0,
          "empty the console files");
    return {out, err};
}

std::string stream_text(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

}  // namespace fuzz
