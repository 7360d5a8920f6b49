// Master lines of any content, parsed and written back: the call is the
// line up to its first blank (at most 12 characters, up to a zero byte),
// the flags are columns 15 to 20, the written line has the fixed layout and
// reads back to the same entry. The whole input is one line, and so is each
// piece of it up to a line feed; neighbouring pieces sort as their calls.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "logfile/master_list.h"
#include "qsl/call_entry.h"

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

void check_line(std::string_view line, qsl::CallEntry& entry) {
    entry = {};
    logfile::parse_master_line(line, entry.call, entry.bands);

    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    std::string_view call = body.substr(0, body.find(' '));
    call = call.substr(0, call.find('\0'));
    call = call.substr(0, qsl::kCallMax);
    fuzz::check(qsl::call_text(entry) == call, "the call up to a blank, at most 12 characters");
    for (std::size_t i = call.size(); i <= qsl::kCallMax; ++i)
        fuzz::check(entry.call[i] == '\0', "zeros after the call");
    for (std::size_t i = 0; i < qsl::kBandFlags; ++i) {
        const std::size_t column = logfile::kMasterCallColumns + i;
        const char c = column < body.size() && body[column] != '\0' ? body[column] : '0';
        fuzz::check(entry.bands[i] == c, "the flags are columns 15 to 20");
    }
    fuzz::check(entry.bands[qsl::kBandFlags] == '\0', "the flags end");

    char out[logfile::kMasterLineSize];
    const std::size_t n = logfile::format_master_line(entry.call, entry.bands, out);
    const std::string written(out, n);
    fuzz::check(n == logfile::kMasterLineSize, "a master line has 20 columns and its line feed");
    fuzz::check(written.compare(0, call.size(), call) == 0 &&
                    written.substr(call.size(), logfile::kMasterCallColumns - call.size()) ==
                        std::string(logfile::kMasterCallColumns - call.size(), ' '),
                "the call in columns 1 to 14, blank-filled");
    fuzz::check(written.compare(logfile::kMasterCallColumns, qsl::kBandFlags, entry.bands) == 0,
                "the flags in columns 15 to 20");
    fuzz::check(written.back() == '\n', "the line feed");

    qsl::CallEntry back{};
    logfile::parse_master_line(written, back.call, back.bands);
    fuzz::check(std::memcmp(back.call, entry.call, sizeof entry.call) == 0 &&
                    std::memcmp(back.bands, entry.bands, sizeof entry.bands) == 0,
                "a written line reads back to the same entry");
    char again[logfile::kMasterLineSize];
    fuzz::check(logfile::format_master_line(back.call, back.bands, again) == n &&
                    std::memcmp(again, out, n) == 0,
                "and is written the same again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qsl::CallEntry whole;
    check_line(input, whole);

    qsl::CallEntry previous{}, current{};
    bool first = true;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t end = input.find('\n', at);
        end = end == std::string_view::npos ? input.size() : end + 1;
        check_line(input.substr(at, end - at), current);
        if (!first) {
            const int order = sign(qsl::compare_calls(&previous, &current));
            fuzz::check(order == sign(qsl::call_text(previous).compare(qsl::call_text(current))),
                        "calls sort as unsigned bytes, a beginning first");
            fuzz::check(order == -sign(qsl::compare_calls(&current, &previous)),
                        "the order is antisymmetric");
        }
        previous = current;
        first = false;
        at = end;
    }
    return 0;
}
