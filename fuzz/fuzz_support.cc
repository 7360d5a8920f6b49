#include "fuzz_support.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fuzz {

const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string templ = "/tmp/contestlog-fuzz-XXXXXX";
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
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fuzz
