#include "qsl/qsl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "logfile/command_line.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/memory.h"
#include "logfile/progress.h"
#include "qsl/arena.h"
#include "qsl/call_table.h"
#include "qsl/labels.h"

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

void write_failure(const logfile::Console& console, const std::string& name, int error) {
    std::fflush(console.out);
    std::fprintf(console.err, "QSL: unable to write %s: %s\n", name.c_str(), std::strerror(error));
}

// The reason for a failed open, after the message that says which file.
void open_failure_reason(const logfile::Console& console, const std::string& name, int error) {
    std::fflush(console.out);
    logfile::print_reason(console.err, "qsl", name, error);
}

void read_failure(const logfile::Console& console, const std::string& name, int error) {
    std::fflush(console.out);
    std::fprintf(console.err, "QSL: unable to read %s: %s\n", name.c_str(), std::strerror(error));
}

// The first output of the run that is one of its inputs under another name
// (a symbolic or hard link), and that input; false when there is none.
bool output_is_an_input(const std::string& log_name, const std::string& label_name,
                        std::string& output, std::string& input) {
    for (const std::string& out : {std::string(kNewMasterList), label_name}) {
        logfile::FileId out_id;
        if (!logfile::file_id(out, out_id)) continue;
        for (const std::string& in : {std::string(kMasterList), log_name}) {
            logfile::FileId in_id;
            if (logfile::file_id(in, in_id) && in_id == out_id) {
                output = out;
                input = in;
                return true;
            }
        }
    }
    return false;
}

// Master lines are linked this many lines after they are read, so that the
// slots they go to are fetched while the lines in between are handled.
constexpr std::size_t kLinkBehind = 16;

// The table is sized for the whole of master.qsl once this many lines have
// shown how long its lines are, taking them as no shorter than a master
// line written by this program (22 bytes with CR LF): a list of shorter
// lines grows the table on the way, and one whose first lines are short
// gets no table many times too large.
constexpr std::uint64_t kSampleLines = 1024;
constexpr std::uintmax_t kMasterLineBytes = kMasterLineSize + 1;

struct TableDeleter {
    void operator()(CallTable* table) const {
        table->~CallTable();
        std::free(table);
    }
};

CallTable* make_table() {
    void* memory = std::malloc(sizeof(CallTable));
    return memory ? new (memory) CallTable : nullptr;
}

// The message for a lack of memory while the master list is read, after
// the given number of lines (0 before the first); the run's status.
int memory_failure(const logfile::Console& console, std::uint64_t count) {
    std::fprintf(console.out, "Calloc failure: line count = %" PRIu64 "\n", count);
    return 1;
}

// Reads master.qsl into the table and the list, one entry per line,
// counting the lines in count. False, after the message, when memory runs
// out.
bool read_master_lines(const logfile::Console& console, Arena& arena, CallTable& table,
                       CallList& list, std::uint64_t& count) {
    logfile::InputFile file;
    if (!file.open(kMasterList)) {
        // Only a master list that is not there is the start of a new one;
        // one that is there but cannot be read would lose every call in it.
        if (file.error() != ENOENT) {
            read_failure(console, kMasterList, file.error());
            return false;
        }
        std::fflush(console.out);
        std::fputs("QSL: can't open master.qsl\n", console.err);
    } else {
        std::error_code ec;
        const std::uintmax_t file_bytes = fs::file_size(kMasterList, ec);
        std::uintmax_t sample_bytes = 0;
        logfile::DosTextReader text(file);
        logfile::ProgressLine progress(console.out, std::string("READING ") + kMasterList + ": ",
                                       " calls read");
        std::string_view line;
        while (text.read_line(line, kMasterReadMax)) {
            ++count;
            if (count % 100 == 0) progress.show(count);
            sample_bytes += line.size() + 1;  // and its CR
            if (count == kSampleLines && !ec) {
                const std::uintmax_t line_bytes = std::max(sample_bytes / count, kMasterLineBytes);
                table.reserve(static_cast<std::size_t>(file_bytes / line_bytes));
            }
            const std::size_t unlinked = std::min(list.size(), kLinkBehind);
            CallEntry* entry = arena.make<CallEntry>();
            if (!entry || !list.make_room() || !table.make_room(unlinked + 1)) {
                progress.settle();
                memory_failure(console, count);
                return false;
            }
            list.push(entry);
            parse_master_line(line, *entry);
            table.prefetch(full_call_hash(entry->call));
            // The entries are linked in the order of the lines.
            const std::size_t n = list.size();
            if (n > kLinkBehind) table.find_or_add(list[n - 1 - kLinkBehind]);
        }
        if (file.error() != 0) {
            progress.settle();
            read_failure(console, kMasterList, file.error());
            return false;
        }
        const std::size_t n = list.size();
        for (std::size_t i = n > kLinkBehind ? n - kLinkBehind : 0; i < n; ++i)
            table.find_or_add(list[i]);
        progress.finish(count);
        return true;
    }
    std::fprintf(console.out, "READING %s: %" PRIu64 " calls read\n", kMasterList, count);
    return true;
}

bool read_master_list(const logfile::Console& console, Arena& arena, CallTable& table,
                      CallList& list) {
    std::uint64_t count = 0;
    try {
        return read_master_lines(console, arena, table, list, count);
    } catch (const std::bad_alloc&) {
        // No memory for the file's buffers or the progress text: reported as
        // for an entry.
        memory_failure(console, count);
        return false;
    }
}

struct MergeCounts {
    std::uint64_t records = 0;
    std::uint64_t new_calls = 0;
    std::uint64_t new_bands = 0;
};

// How far ahead of the merge the records are read, and where on the way
// the memory their merge touches is fetched: first the slots of their calls
// (when they are read), then the entry those slots name, then its first
// note and then its second, which a new note may have to go past.
constexpr std::size_t kReadAhead = 32;
constexpr std::size_t kEntryAhead = 16;
constexpr std::size_t kNotesAhead = 8;
constexpr std::size_t kSecondNoteAhead = 4;

// Merges every record of the log into the table: a new call gets an entry
// in the list, a known call a new band flag, and both a note. Stops early,
// after the message, when memory runs out.
MergeCounts merge_log(const logfile::Console& console, const std::string& log_name,
                      logfile::InputFile& file, RunContext& context, Arena& arena, CallTable& table,
                      CallList& list) {
    MergeCounts counts;
    logfile::LogReader reader(file);
    logfile::LogHeader header;
    if (!reader.read_header(header)) return counts;
    choose_mode(context, header.mode_letter);

    // The records read but not yet merged, with their calls as entries hold
    // them.
    struct Ahead {
        logfile::QsoRecord record;
        char call[kCallMax + 1];
        std::uint64_t hash;
        const CallEntry* entry;  // what the table holds for the hash, a hint
    };
    Ahead ahead[kReadAhead];
    auto at = [&ahead](std::size_t k) -> Ahead& { return ahead[k % kReadAhead]; };
    std::size_t read = 0;
    bool more = true;

    // The entry tried for a record; kept for the next record when the call
    // turns out to be known.
    CallEntry* candidate = nullptr;
    logfile::ProgressLine progress(console.out, "READING " + log_name + ": ", " calls read");
    for (std::size_t next = 0;; ++next) {
        while (more && read < next + kReadAhead) {
            Ahead& a = at(read);
            if (!reader.next(a.record)) {
                more = false;
                break;
            }
            load_call(a.call, a.record.call.data(), false);
            a.hash = full_call_hash(a.call);
            a.entry = nullptr;
            table.prefetch(a.hash);
            ++read;
        }
        if (next == read) break;
        if (next + kEntryAhead < read) {
            Ahead& a = at(next + kEntryAhead);
            a.entry = table.peek(a.hash);
            if (a.entry) prefetch_entry(a.entry);
        }
        if (next + kNotesAhead < read) {
            const Ahead& a = at(next + kNotesAhead);
            if (a.entry && a.entry->notes) __builtin_prefetch(a.entry->notes);
        }
        if (next + kSecondNoteAhead < read) {
            const Ahead& a = at(next + kSecondNoteAhead);
            if (a.entry && a.entry->notes && a.entry->notes->next)
                __builtin_prefetch(a.entry->notes->next);
        }
        const Ahead& a = at(next);
        const logfile::QsoRecord& record = a.record;

        ++counts.records;
        if (counts.records % 100 == 0) progress.show(counts.records);
        // A record outside the six bands has no flag to set: it is only
        // counted.
        const int band = logfile::band_index(record.band_code);
        if (band < 0) continue;

        if (candidate) {
            std::memset(candidate, 0, sizeof *candidate);
        } else {
            candidate = arena.make<CallEntry>();
        }
        // Everything this record may need, so that nothing fails halfway.
        if (!candidate || !arena.reserve(sizeof(QsoNote)) || !list.make_room() ||
            !table.make_room()) {
            progress.settle();
            std::fprintf(console.out, "Out of memory on call %" PRIu64 "      \n", counts.records);
            break;
        }
        std::memcpy(candidate->call, a.call, sizeof a.call);
        std::memset(candidate->bands, '0', kBandFlags);
        candidate->bands[band] = '1';

        CallEntry* entry = table.find_or_add(candidate);
        if (entry == candidate) {
            add_note(context, arena, *entry, record);
            list.push(entry);
            ++counts.new_calls;
            candidate = nullptr;
        } else if (entry->bands[band] == '0') {
            entry->bands[band] = '1';
            ++counts.new_bands;
            add_note(context, arena, *entry, record);
        }
    }
    return counts;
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

std::string base_name_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    std::size_t i = slash == std::string_view::npos ? 0 : slash + 1;
    while (i < name.size() && name[i] == '.')
        ++i;
    return std::string(name.substr(0, name.find('.', i)));
}

bool overwrites_master_list(const std::string& path) {
    const fs::path target = resolved(path);
    for (const char* master : {kMasterList, kNewMasterList}) {
        std::error_code ec;
        if (target == resolved(master) || fs::equivalent(path, master, ec)) return true;
    }
    return false;
}

int run(std::optional<std::string_view> argument, std::FILE* in, const logfile::Console& console) {
    std::fprintf(console.out, "QSL PROGRAM by ZUTQ - Version %s\n", kVersion);
    std::fflush(console.out);

    // The DOS program waited for the name without a word; at a terminal a
    // prompt says what it waits for.
    if (!argument && ::isatty(::fileno(in)) == 1) {
        std::fputs("Log name: ", console.err);
        std::fflush(console.err);
    }
    RunContext context;
    context.base_name = base_name_of(argument ? std::string(*argument) : read_name(in));
    const std::string log_name = context.base_name + ".bin";
    const std::string label_name = context.base_name + ".qsl";
    if (overwrites_master_list(label_name)) {
        std::fprintf(console.out, "QSL: %s would overwrite the master list\n", label_name.c_str());
        return 1;
    }
    if (std::string output, input; output_is_an_input(log_name, label_name, output, input)) {
        std::fprintf(console.out, "QSL: %s would overwrite %s\n", output.c_str(), input.c_str());
        return 1;
    }

    logfile::MallocBuffer reserve = logfile::try_allocate(kWriteReserve);
    Arena arena;
    CallList list;
    // The table comes from malloc, like every block whose lack the run
    // reports itself.
    std::unique_ptr<CallTable, TableDeleter> table(make_table());
    if (!table || !table->ready()) return memory_failure(console, 0);
    if (!read_master_list(console, arena, *table, list)) return 1;

    logfile::InputFile log;
    if (!log.open(log_name)) {
        // The DOS program's message has no line end.
        std::fprintf(console.out, "QSL: unable to open %s", log_name.c_str());
        open_failure_reason(console, log_name, log.error());
        return 1;
    }
    const MergeCounts counts = merge_log(console, log_name, log, context, arena, *table, list);
    if (log.error() != 0) {
        read_failure(console, log_name, log.error());
        return 1;
    }
    log.close();
    table.reset();
    reserve.reset();

    std::fprintf(console.out, "READING %s: %" PRIu64 " calls read\n", log_name.c_str(),
                 counts.records);
    std::fprintf(console.out, "QSL: %" PRIu64 " updates for master.qsl\n",
                 counts.new_calls + counts.new_bands);
    std::fprintf(console.out, "QSL: %" PRIu64 " new calls for master.qsl\n", counts.new_calls);
    std::fprintf(console.out, "QSL: %" PRIu64 " new band only for master.qsl\n", counts.new_bands);

    logfile::OutputFile master_new;
    if (!master_new.open(kNewMasterList)) {
        std::fputs("QSL: unable to open master.new\n", console.out);
        open_failure_reason(console, kNewMasterList, master_new.error());
        return 1;
    }
    std::fprintf(console.out, "Sorting %zu calls\n", list.size());
    sort_calls(list);

    logfile::OutputFile labels;
    write_labels(context, list, master_new, labels, console.out);
    if (!labels.is_open()) open_failure_reason(console, label_name, labels.error());
    std::fprintf(console.out, "label count: %" PRIu64 "\n", context.label_count);

    // Without its labels the new master list is not put in place either:
    // the cards for its new calls would never be written.
    if (!labels.is_open()) return 1;
    // Both files are put in place only when both were written whole.
    int status = 0;
    if (!labels.seal()) {
        write_failure(console, label_name, labels.error());
        status = 255;
    }
    if (!master_new.seal()) {
        write_failure(console, kNewMasterList, master_new.error());
        status = 255;
    }
    if (status != 0) return status;
    if (!labels.put_in_place()) {
        write_failure(console, label_name, labels.error());
        return 255;
    }
    if (!master_new.put_in_place()) {
        write_failure(console, kNewMasterList, master_new.error());
        return 255;
    }
    return 0;
}

}  // namespace qsl
