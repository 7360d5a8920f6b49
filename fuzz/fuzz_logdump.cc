// The input as a binary log, listed by logdump: one line per whole record,
// and the log itself never changed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "logdump/logdump.h"

namespace {

class NoTicks : public logdump::TickSource {
  public:
    std::uint32_t read_ticks() override { return ++ticks_; }
    void idle() override {}

  private:
    std::uint32_t ticks_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string bin = fuzz::put_file("LOG.bin", bytes);
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    NoTicks ticks;
    const std::string base = fuzz::scratch_dir() + "/LOG";
    fuzz::check(logdump::run(base, {devnull, devnull}, ticks) == 0, "logdump succeeds");

    const std::string listing = fuzz::get_file(base + ".res");
    const std::size_t records = size > 398 ? (size - 398) / 37 : 0;
    std::size_t crlf = 0;
    for (std::size_t i = 0; i + 1 < listing.size(); ++i)
        if (listing[i] == '\r' && listing[i + 1] == '\n') ++crlf;
    // Calls and short texts may hold line feeds of their own.
    fuzz::check(crlf >= records, "a line per record");
    fuzz::check(listing.empty() == (records == 0), "empty listing only without records");
    fuzz::check(fuzz::get_file(bin) == bytes, "the log is unchanged");
    return 0;
}
