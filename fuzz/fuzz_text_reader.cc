// A DOS text read line by line gives back the text with its CRs dropped,
// up to its first Ctrl-Z, in pieces of at most the given size that end at
// a line feed or at the size.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t max_chars = 1 + data[0] % 120;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string expected;
    for (char c : text) {
        if (c == 26) break;
        if (c != '\r') expected.push_back(c);
    }

    logfile::InputFile in;
    fuzz::check(in.open(fuzz::put_file("text.txt", text)), "open");
    logfile::DosTextReader reader(in);
    std::string joined;
    std::string_view line;
    while (reader.read_line(line, max_chars)) {
        fuzz::check(!line.empty() && line.size() <= max_chars, "line size");
        const std::size_t lf = line.find('\n');
        fuzz::check(lf == std::string_view::npos || lf == line.size() - 1, "line ends at its LF");
        joined += line;
    }
    fuzz::check(joined == expected, "lines give back the text");
    return 0;
}
