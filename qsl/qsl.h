// qsl: merges the binary log <name>.bin into the master list master.qsl,
// counts the new calls and new bands, and writes the sorted master list to
// master.new and QSL labels for the new contacts to <name>.qsl.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "logfile/console.h"
#include "logfile/file_io.h"
#include "qsl/call_entry.h"
#include "qsl/call_text.h"
#include "qsl/fast_labels.h"
#include "qsl/labels.h"
#include "qsl/merge.h"

namespace qsl {

inline constexpr const char* kVersion = "1.02";

// One line of in, without its line end and without any carriage return;
// empty when in is at its end.
std::string read_name(std::FILE* in);

// True when a file written at path would be master.qsl or master.new: the
// same path, or the same file where both exist.
bool overwrites_master_list(const std::string& path);

// Band flags '1' of the calls written, by count (slot 0: calls with none).
using BandHistogram = std::array<std::uint64_t, kBandFlags + 1>;

// Writes calls one after another: each call's labels to the label file and
// its line to master.new, counting it in the band histogram. As a CallSink
// it writes the entries a merge hands on.
class CallWriter final : public CallSink {
  public:
    CallWriter(const RunContext& context, logfile::OutputFile& master_new,
               logfile::OutputFile& labels);

    void write(const CallEntry& entry);
    void put(const CallEntry& entry) override { write(entry); }
    // Room where a bucket's calls are made into their lines on another
    // thread (call_text.h), and written here whole.
    std::unique_ptr<SinkRoom> make_room() override;

    const BandHistogram& histogram() const { return histogram_; }

  private:
    class TextRoom;
    void write(const CallText& text);

    logfile::OutputFile& master_new_;
    logfile::OutputFile& label_file_;
    FastLabelWriter labels_;
    logfile::DosTextWriter master_text_;
    BandHistogram histogram_{};
};

// The histogram's lines, "Calls worked on K bands: N" for K from 1 to 6.
void print_histogram(const BandHistogram& histogram, std::FILE* console);

// The whole run, in the current folder, for the first command-line argument
// (none when there is no argument: the name is then read from in). Returns
// the exit status: 0 when all is written; 1 when memory runs out while
// reading master.qsl, master.qsl or the log cannot be read, master.new or
// the label file cannot be created, or an output would overwrite an input;
// 255 when master.new or the label file cannot be written. The two outputs
// replace the files of their names only when both were written whole.
int run(std::optional<std::string_view> argument, std::FILE* in, const logfile::Console& console);

}  // namespace qsl
