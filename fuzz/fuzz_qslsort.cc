// qslsort on any label file and any country file: it ends with 0 and a
// sorted file that holds the labels of the label file, each byte for byte,
// in some order, or with 1 or 2, a message and no output. The input is
// the country file, a zero byte, and the label file; the first byte picks
// the options.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qslsort/options.h"
#include "qslsort/qslsort.h"

namespace {

// The six-line blocks of a label file as the sorted file holds them: the
// text up to a Ctrl-Z, a line end added to a last line without one, and
// blank lines to six to a last label without them.
std::vector<std::string> blocks_of(std::string text, bool cut_at_end_mark) {
    if (cut_at_end_mark) text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> blocks;
    std::size_t at = 0, lines = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end + 1 - at);
        if (end == std::string::npos) {
            line += line.back() == '\r' ? "\n" : "\r\n";
            end = text.size() - 1;
        }
        if (lines++ % 6 == 0) blocks.emplace_back();
        blocks.back() += line;
        at = end + 1;
    }
    // A short last label is completed with blank lines.
    for (; lines % 6 != 0; ++lines)
        blocks.back() += "\r\n";
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min(bytes.find('\0'), bytes.size());
    const std::string cty = bytes.substr(0, split);
    const std::string labels = split < bytes.size() ? bytes.substr(split + 1) : std::string();

    qslsort::Options options;
    options.cty = fuzz::put_file("cty.dat", cty);
    options.cty_given = true;
    const std::string input = fuzz::put_file("F.qsl", labels);
    options.name = input.substr(0, input.size() - 4);
    if (data[0] & 1) options.home = "DL";
    if (data[0] & 2) options.split = "";
    options.dividers = (data[0] & 4) != 0;
    // One thread, or a few that sort the bundles while this one writes.
    options.threads = (data[0] & 8) != 0 ? 3 : 1;
    const std::string sorted = options.name + "-bureau.qsl";
    const std::string list = options.name + "-bureau.txt";
    std::filesystem::remove(sorted);
    std::filesystem::remove(list);

    const fuzz::ConsoleFiles console = fuzz::empty_console();
    const int status = qslsort::run(options, {console.out, console.err});
    std::fflush(console.out);
    std::fflush(console.err);
    const std::string err = fuzz::stream_text(console.err);
    if (status != 0) {
        fuzz::check(status == 1 || status == 2, "status 1 or 2");
        fuzz::check(err.starts_with("qslsort: ") && err.ends_with("\n"), "a message");
        fuzz::check(!std::filesystem::exists(sorted) && !std::filesystem::exists(list),
                    "no output after a refusal");
        return 0;
    }
    fuzz::check(err.empty(), "no message after a run");
    fuzz::check(std::filesystem::exists(list), "the list is written");
    std::vector<std::string> out = blocks_of(fuzz::get_file(sorted), false);
    if (options.dividers) {
        // The dividers are labels of their own; the file's labels are kept.
        std::erase_if(out,
                      [](const std::string& b) { return b.starts_with("\r\nBureau bundle:  "); });
        std::vector<std::string> in = blocks_of(labels, true);
        std::erase_if(in,
                      [](const std::string& b) { return b.starts_with("\r\nBureau bundle:  "); });
        fuzz::check(out == in, "the labels, each byte for byte");
    } else {
        fuzz::check(out == blocks_of(labels, true), "the labels, each byte for byte");
    }
    return 0;
}
