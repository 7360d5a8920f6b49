#include "qsl/qsl.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "logfile/coding.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/master_list.h"
#include "logfile/memory.h"
#include "logfile/processors.h"
#include "logfile/program.h"
#include "logfile/progress.h"
#include "qsl/arena.h"
#include "qsl/labels.h"
#include "qsl/merge.h"
#include "qsl/ordered_work.h"

namespace qsl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMasterList = "master.qsl";
constexpr const char* kNewMasterList = "master.new";

// Memory held back while the master list and the log are read, and given
// back before the files are written, so that a run that ran out of memory
// on the log can still write what it has.
constexpr std::size_t kWriteReserve = 1 << 20;

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (!ec) return p;
    p = fs::absolute(path, ec);
    return (ec ? path : p).lexically_normal();
}

// The failures that the DOS program never met: its own words, then the
// reason.
void write_failure(const logfile::Console& console, const std::string& name, int error) {
    logfile::warn_words(console, "QSL: unable to write", name, error);
}

void read_failure(const logfile::Console& console, const std::string& name, int error) {
    logfile::warn_words(console, "QSL: unable to read", name, error);
}

// The reason for a failed open, after the message that says which file.
void open_failure_reason(const logfile::Console& console, const std::string& name, int error) {
    logfile::warn(console, "qsl", name, error);
}

// The message for a lack of memory while the master list is read, after
// the given number of lines (0 before the first); the run's status.
int memory_failure(const logfile::Console& console, std::uint64_t count) {
    std::fprintf(console.out, "Calloc failure: line count = %" PRIu64 "\n", count);
    return 1;
}

// The master lines and records a run will read, by the sizes of its files
// (as this program writes them); 0 for a file whose size is unknown.
std::uint64_t expected_calls(const std::string& log_name) {
    std::error_code ec;
    std::uintmax_t calls = 0;
    const std::uintmax_t master_bytes = fs::file_size(kMasterList, ec);
    if (!ec) calls += master_bytes / (logfile::kMasterLineSize + 1);
    const std::uintmax_t log_bytes = fs::file_size(log_name, ec);
    if (!ec && log_bytes > logfile::kHeaderSize)
        calls += (log_bytes - logfile::kHeaderSize) / logfile::kRecordSize;
    return calls;
}

// Reads master.qsl into the merge, one entry per line, counting the lines
// in count. False, after the message, when memory runs out or the file
// cannot be read.
bool read_master_lines(const logfile::Console& console, Merge& merge, std::uint64_t& count) {
    logfile::InputFile file;
    if (!file.open(kMasterList)) {
        // No memory for the file itself is a lack of memory like any other
        // while the master list is read.
        if (file.error() == ENOMEM) {
            memory_failure(console, count);
            return false;
        }
        // Only a master list that is not there is the start of a new one;
        // one that is there but cannot be read would lose every call in it.
        if (file.error() != ENOENT) {
            read_failure(console, kMasterList, file.error());
            return false;
        }
        std::fflush(console.out);
        std::fputs("QSL: can't open master.qsl\n", console.err);
        std::fprintf(console.out, "READING %s: %" PRIu64 " calls read\n", kMasterList, count);
        return true;
    }
    logfile::DosTextReader text(file);
    logfile::ProgressLine progress(console.out, std::string("READING ") + kMasterList + ": ",
                                   " calls read");
    std::string_view line;
    while (text.read_line(line, logfile::kMasterReadMax)) {
        ++count;
        if (count % 100 == 0) progress.show(count);
        if (!merge.add_master_line(line)) {
            progress.settle();
            memory_failure(console, count);
            return false;
        }
    }
    if (file.error() != 0) {
        progress.settle();
        read_failure(console, kMasterList, file.error());
        return false;
    }
    progress.finish(count);
    return true;
}

bool read_master_list(const logfile::Console& console, Merge& merge) {
    std::uint64_t count = 0;
    try {
        return read_master_lines(console, merge, count);
    } catch (const std::bad_alloc&) {
        // No memory for the file's buffers or the progress text: reported as
        // for an entry.
        memory_failure(console, count);
        return false;
    }
}

// Merges every record of the log. Stops early, after the message, when
// memory runs out.
void merge_log(const logfile::Console& console, const std::string& log_name,
               logfile::InputFile& file, RunContext& context, Merge& merge) {
    logfile::LogReader reader(file);
    logfile::LogHeader header;
    if (!reader.read_header(header)) return;
    choose_mode(context, header.mode_letter);

    logfile::ProgressLine progress(console.out, "READING " + log_name + ": ", " calls read");
    while (const char* record = reader.next_bytes()) {
        const bool kept = merge.add(record);
        if (merge.records() % 100 == 0) progress.show(merge.records());
        if (!kept) {
            progress.settle();
            std::fprintf(console.out, "Out of memory on call %" PRIu64 "      \n", merge.records());
            return;
        }
    }
}

// The threads that merge the buckets while this one writes them: none for a
// run of fewer than kCallsForThreads master lines and records, where
// starting them and their rooms costs more than they save, else one fewer
// than the processors the run may use (by its affinity), up to
// kMostThreads in all. A single worker saves nothing: what it hands over
// crosses from one processor's cache to another's, which costs as much as
// the merge it took over. (Medians of 9 to 15 runs on a busy VM of 15
// processors, a guide more than a measure: for as many records as master
// calls, on one processor and on six, 42 and 49 ms at 100,000, 91 and 91 at
// 300,000, 151 and 127 at 500,000; at 1,000,000, 238 ms on one processor,
// 246 on two, 200 on three and 164 on six.)
constexpr std::size_t kMostThreads = 6;
constexpr std::size_t kFewestThreads = 3;
constexpr std::uint64_t kCallsForThreads = 1'000'000;

std::size_t merge_workers(const Merge& merge) {
    if (merge.calls() + merge.records() < kCallsForThreads) return 0;
    const std::size_t threads = logfile::usable_processors(kMostThreads);
    return threads < kFewestThreads ? 0 : threads - 1;
}

}  // namespace

std::string read_name(std::FILE* in) {
    std::string name;
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        if (c != '\r') name.push_back(static_cast<char>(c));
    }
    return name;
}

bool overwrites_master_list(const std::string& path) {
    const fs::path target = resolved(path);
    for (const char* master : {kMasterList, kNewMasterList}) {
        std::error_code ec;
        if (target == resolved(master) || fs::equivalent(path, master, ec)) return true;
    }
    return false;
}

CallWriter::CallWriter(const RunContext& context, logfile::OutputFile& master_new,
                       logfile::OutputFile& labels)
    : master_new_(master_new),
      label_file_(labels),
      labels_(context, labels),
      master_text_(master_new) {}

void CallWriter::write(const CallEntry& entry) {
    using namespace logfile::bytes;
    ++histogram_[count_marked(bytes_equal(load_bytes(entry.bands, kBandFlags), '1'))];
    labels_.write(entry);
    char* line = master_text_.begin_line(logfile::kMasterLineSize);
    const std::size_t size = logfile::format_master_line(entry.call, entry.bands, line);
    if (holds_line_feed(entry)) {
        master_text_.end_line(line, size);
    } else {
        master_text_.end_single_line(line, size);
    }
}

// A bucket's calls made into their text on a worker thread, and written
// here.
class CallWriter::TextRoom final : public SinkRoom {
  public:
    explicit TextRoom(CallWriter& writer) : writer_(writer) {}
    bool make(CallEntry* const* entries, std::size_t n) override {
        return make_call_text(writer_.labels_.blocks(), entries, n, text_);
    }
    void hand_on() override { writer_.write(text_); }

  private:
    CallWriter& writer_;
    CallText text_;
};

std::unique_ptr<SinkRoom> CallWriter::make_room() {
    try {
        return std::make_unique<TextRoom>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CallWriter::write(const CallText& text) {
    for (std::size_t k = 0; k <= kBandFlags; ++k)
        histogram_[k] += text.histogram[k];
    // (A buffer that never took a byte has no memory at all.)
    if (text.labels.size() > 0) label_file_.write(text.labels.data(), text.labels.size());
    if (text.master_lines.size() > 0)
        master_new_.write(text.master_lines.data(), text.master_lines.size());
}

void print_histogram(const BandHistogram& histogram, std::FILE* console) {
    for (std::size_t k = 1; k <= kBandFlags; ++k)
        std::fprintf(console, "Calls worked on %zu bands: %" PRIu64 "\n", k, histogram[k]);
}

namespace {

// The DOS program named master.qsl here, though the lines go to master.new.
constexpr const char* kWritingProgress = "WRITING master.qsl: ";
constexpr const char* kWritingCount = " calls written";

void unable_to_open_labels(std::FILE* console, const std::string& label_name) {
    std::fprintf(console, "QSL: unable to open %s file\n", label_name.c_str());
}

}  // namespace

int run(std::optional<std::string_view> argument, std::FILE* in, const logfile::Console& console) {
    std::fprintf(console.out, "QSL PROGRAM by ZUTQ - Version %s\n", kVersion);
    std::fflush(console.out);

    // The DOS program waited for the name without a word; at a terminal a
    // prompt says what it waits for.
    if (!argument && ::isatty(::fileno(in)) == 1) {
        std::fputs("Log name: ", console.err);
        std::fflush(console.err);
    }
    const std::string base_name =
        logfile::base_name_of(argument ? std::string(*argument) : read_name(in));
    const std::string log_name = base_name + ".bin";
    const std::string label_name = base_name + ".qsl";
    if (overwrites_master_list(label_name)) {
        std::fprintf(console.out, "QSL: %s would overwrite the master list\n", label_name.c_str());
        return 1;
    }
    // An output that is an input under another name (a symbolic or hard
    // link) would be replaced while it is read.
    const std::string_view output_names[] = {kNewMasterList, label_name};
    const logfile::RunFile inputs[] = {{kMasterList}, {log_name}};
    if (const std::optional<logfile::Clash> clash =
            logfile::output_over_input(output_names, inputs)) {
        const std::string other(clash->other);
        std::fprintf(console.out, "QSL: %s would overwrite %s\n",
                     std::string(output_names[clash->output]).c_str(), other.c_str());
        return 1;
    }

    logfile::MallocBuffer reserve = logfile::try_allocate(kWriteReserve);
    RunContext context;
    Arena arena;
    Merge merge(context, arena, expected_calls(log_name));
    if (!merge.ready()) return memory_failure(console, 0);
    if (!read_master_list(console, merge)) return 1;

    logfile::InputFile log;
    if (!log.open(log_name)) {
        // The DOS program's message has no line end.
        std::fprintf(console.out, "QSL: unable to open %s", log_name.c_str());
        open_failure_reason(console, log_name, log.error());
        return 1;
    }
    merge_log(console, log_name, log, context, merge);
    if (log.error() != 0) {
        read_failure(console, log_name, log.error());
        return 1;
    }
    log.close();
    // The reserve goes to the writing.
    reserve.reset();

    // Both outputs are opened before the summary, so that the calls can be
    // written while the merge puts them in order, bucket by bucket; the
    // messages still come in their order, the failures among them.
    logfile::OutputFile master_new;
    logfile::OutputFile labels;
    if (master_new.open(kNewMasterList)) labels.open(label_name);
    std::optional<CallWriter> writer;
    if (labels.is_open()) writer.emplace(context, master_new, labels);
    merge.finish(writer ? &*writer : nullptr, merge_workers(merge));

    std::fprintf(console.out, "READING %s: %" PRIu64 " calls read\n", log_name.c_str(),
                 merge.records());
    std::fprintf(console.out, "QSL: %" PRIu64 " updates for master.qsl\n",
                 merge.new_calls() + merge.new_bands());
    std::fprintf(console.out, "QSL: %" PRIu64 " new calls for master.qsl\n", merge.new_calls());
    std::fprintf(console.out, "QSL: %" PRIu64 " new band only for master.qsl\n", merge.new_bands());

    if (!master_new.is_open()) {
        std::fputs("QSL: unable to open master.new\n", console.out);
        open_failure_reason(console, kNewMasterList, master_new.error());
        return 1;
    }
    std::fprintf(console.out, "Sorting %" PRIu64 " calls\n", merge.calls());
    if (!labels.is_open()) {
        unable_to_open_labels(console.out, label_name);
        open_failure_reason(console, label_name, labels.error());
    } else {
        // The calls were written during the merge; their progress is told
        // now, in its place among the messages.
        logfile::ProgressLine progress(console.out, kWritingProgress, kWritingCount);
        for (std::uint64_t k = 100; k <= merge.calls(); k += 100)
            progress.show(k);
        progress.finish(merge.calls());
        print_histogram(writer->histogram(), console.out);
    }
    std::fprintf(console.out, "label count: %" PRIu64 "\n", context.label_count);

    // Without its labels the new master list is not put in place either:
    // the cards for its new calls would never be written.
    if (!labels.is_open()) return 1;
    // Both files are put in place only when both were written whole.
    logfile::OutputFile* const outputs[] = {&labels, &master_new};
    if (!logfile::seal_together(outputs)) {
        if (labels.error() != 0) write_failure(console, label_name, labels.error());
        if (master_new.error() != 0) write_failure(console, kNewMasterList, master_new.error());
        return 255;
    }
    // The two land together or not at all: a master list without its
    // labels would lose the cards of its new calls, labels without their
    // master list would be printed again next time.
    if (!logfile::put_in_place_together(outputs)) {
        if (labels.error() != 0) write_failure(console, label_name, labels.error());
        if (master_new.error() != 0) write_failure(console, kNewMasterList, master_new.error());
        return 255;
    }
    return 0;
}

}  // namespace qsl
