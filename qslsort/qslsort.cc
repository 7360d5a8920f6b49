#include "qslsort/qslsort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logfile/ascii.h"
#include "logfile/cty.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "logfile/mapped_file.h"
#include "logfile/program.h"
#include "qslsort/bureau.h"
#include "qslsort/bureau_order.h"
#include "qslsort/country_index.h"
#include "qslsort/parallel.h"

namespace qslsort {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Labels next to each other in the file with the same heading call: they
// stay together, in their order. (A file sorted by call, as qsl writes it,
// has one run for each call.) Its texts are held as a start and a size, so
// that a table of runs can be made without a pass to clear it.
struct Run {
    const char* call_at;  // as its heading gives it; empty for labels without one
    const char* to_at;    // the call the cards go to: the manager's or the home call
    std::size_t begin;    // of its first label; it ends where the next run begins
    std::uint32_t call_size;
    std::uint32_t to_size;
    std::uint32_t labels;
    // The country and call area of the call the cards go to, as a place
    // in a table of them: country * 256 + area (the country count for
    // calls of no country).
    std::uint32_t bundle : 31;
    std::uint32_t managed : 1;  // to is the call of its manager

    std::string_view call() const { return {call_at, call_size}; }
    std::string_view to() const { return {to_at, to_size}; }
};

constexpr std::uint32_t kBundleMask = (std::uint32_t(1) << 31) - 1;

// The size of a call, which a run holds in 32 bits: a heading of 4 GiB is
// refused as memory that cannot be had.
std::uint32_t call_size(std::string_view call) {
    if (call.size() > UINT32_MAX) throw std::bad_alloc();
    return static_cast<std::uint32_t>(call.size());
}

struct BundleEntry {
    Bundle bundle;
    std::size_t calls = 0;
    std::size_t labels = 0;
    std::size_t rank = 0;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The whole of a file, read once, into memory that is not cleared first.
// The size of a regular file is taken first, so that its bytes are read in
// place; a file that grows meanwhile is read to its end.
struct WholeFile {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    std::string_view text() const { return {bytes.get(), size}; }
};

bool read_whole(const std::string& path, logfile::InputFile& in, WholeFile& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::size_t room = (ec ? 0 : static_cast<std::size_t>(size)) + (1 << 16);
    file.bytes.reset(new char[room]);
    file.size = 0;
    for (;;) {
        file.size += in.read(file.bytes.get() + file.size, room - file.size);
        if (file.size < room) break;
        std::unique_ptr<char[]> more(new char[2 * room]);
        std::memcpy(more.get(), file.bytes.get(), file.size);
        file.bytes = std::move(more);
        room *= 2;
    }
    return in.error() == 0;
}

constexpr std::string_view kName = "qslsort";

int warn(const logfile::Console& console, std::string_view file, std::string_view reason) {
    return logfile::warn(console, kName, file, reason);
}

// "qslsort: cannot open FILE: REASON".
int open_failure(const logfile::Console& console, std::string_view file, int error) {
    return logfile::warn_words(console, "qslsort: cannot open", file, error);
}

// A small file of the run (the country file, the managers), read whole.
// False after the failure is reported; opened tells an open that failed
// (its errno in error) from a read.
bool read_small_file(const std::string& path, WholeFile& text, bool& opened, int& error) {
    logfile::InputFile in;
    opened = in.open(path);
    error = in.error();
    if (!opened) return false;
    const bool read = read_whole(path, in, text);
    error = in.error();
    return read;
}

// The call of the heading line of a label, "Confirming QSO with:  CALL".
bool heading_call(std::string_view line, std::string_view& call) {
    if (!line.starts_with(logfile::kLabelHeading)) return false;
    line.remove_prefix(logfile::kLabelHeading.size());
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\n'))
        line.remove_suffix(1);
    call = line;
    return true;
}

// The six lines of a divider label, for the wrapper of a bundle.
std::string divider(const BundleEntry& b) {
    std::string text = "\r\nBureau bundle:  " + b.bundle.key + "\r\n";
    text += b.bundle.country ? b.bundle.country->name : std::string("calls of no country");
    text += "\r\n" + std::to_string(b.labels) + (b.labels == 1 ? " label" : " labels") + ", " +
            std::to_string(b.calls) + (b.calls == 1 ? " call" : " calls") + "\r\n\r\n\r\n";
    return text;
}

// The end of the label that begins at at (six lines, fewer only at the
// end of the text), and the call of its heading (empty for none).
std::size_t label_end(std::string_view text, std::size_t at, std::string_view& call) {
    call = {};
    bool headed = false;
    for (std::size_t line = 0; line < logfile::kLabelLines && at < text.size(); ++line) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1
                  : text.size();
        if (!headed) headed = heading_call(text.substr(at, end - at), call);
        at = end;
    }
    return at;
}

// The bytes of a part of the output, as pieces of memory that stays put
// until they are written (the label file's text, the managers, fixed
// texts): a piece that goes on where the one before it ends is added to
// it, so that the runs that keep their order in the file go out at once.
class Pieces {
  public:
    struct Piece {
        const char* data;
        std::size_t size;
    };

    void write(const char* data, std::size_t size) {
        if (size == 0) return;
        if (!pieces_.empty() && pieces_.back().data + pieces_.back().size == data) {
            pieces_.back().size += size;
        } else {
            pieces_.push_back({data, size});
        }
    }

    const std::vector<Piece>& pieces() const { return pieces_; }

  private:
    std::vector<Piece> pieces_;
};

// A label as it stands, or with its manager (empty for none) at the end
// of its heading.
void write_label(Pieces& out, std::string_view label, std::string_view manager) {
    if (manager.empty()) {
        out.write(label.data(), label.size());
        return;
    }
    // The manager goes at the end of the heading's text, before its
    // blanks and its line end.
    std::size_t at = 0;
    while (at < label.size()) {
        std::size_t end = label.find('\n', at);
        end = end == std::string_view::npos ? label.size() : end + 1;
        std::string_view ignored;
        if (heading_call(label.substr(at, end - at), ignored)) {
            std::size_t text_end = end;
            while (text_end > at && (is_blank(label[text_end - 1]) || label[text_end - 1] == '\n'))
                --text_end;
            out.write(label.data(), text_end);
            out.write(" via ", 5);
            out.write(manager.data(), manager.size());
            out.write(label.data() + text_end, label.size() - text_end);
            return;
        }
        at = end;
    }
    out.write(label.data(), label.size());
}

// The last label of a file may end without a line end, or before its
// sixth line: it would run into the next label, and move every label
// after it off the six-line places that qslsheet and the roll printer
// read them by. It gets its line end and blank lines to six.
void complete_last_label(Pieces& out, std::string_view label) {
    if (label.empty()) return;
    if (label.back() != '\n') {
        if (label.back() == '\r') {
            out.write("\n", 1);
        } else {
            out.write("\r\n", 2);
        }
    }
    std::size_t lines = 1;
    for (std::size_t i = 0; i + 1 < label.size(); ++i)
        lines += label[i] == '\n';
    for (; lines < logfile::kLabelLines; ++lines)
        out.write("\r\n", 2);
}

// Runs of one bundle and one call the cards go to, in the order of the
// file: put so that the runs of each call come together, the calls in the
// order of their first runs.
void gather_calls(std::span<std::uint32_t> group, std::span<const Run> runs) {
    std::vector<std::uint32_t> by_call(group.begin(), group.end());
    std::sort(by_call.begin(), by_call.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = runs[a].call().compare(runs[b].call());
        return c != 0 ? c < 0 : a < b;
    });
    // Each run with the first run of its call.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
    placed.reserve(by_call.size());
    for (std::size_t i = 0; i < by_call.size(); ++i) {
        const bool same = i > 0 && runs[by_call[i]].call() == runs[by_call[i - 1]].call();
        placed.emplace_back(same ? placed.back().first : by_call[i], by_call[i]);
    }
    std::sort(placed.begin(), placed.end());
    for (std::size_t i = 0; i < placed.size(); ++i)
        group[i] = placed[i].second;
}

// The labels of a run, which ends at end: as they stand but for a
// manager's heading, and the last label of the file completed.
void write_run(Pieces& out, std::string_view text, const Run& run, std::size_t end,
               std::size_t last_label) {
    std::size_t at = run.begin;
    if (!run.managed) {
        const std::size_t whole = last_label >= at && last_label < end ? last_label : end;
        out.write(text.data() + at, whole - at);
        at = whole;
    }
    while (at < end) {
        std::string_view ignored;
        const std::size_t next = label_end(text, at, ignored);
        const std::string_view label = text.substr(at, next - at);
        write_label(out, label, run.managed ? run.to() : std::string_view());
        if (at == last_label) complete_last_label(out, label);
        at = next;
    }
}

// The least share of the label file worth a thread of its own.
constexpr std::size_t kPartBytes = std::size_t(1) << 20;

// The parts of size bytes, about even, for up to threads threads: one for
// a small file. Part i is [size * i / parts, size * (i + 1) / parts).
std::size_t parts_for(std::size_t size, unsigned threads) {
    return std::min<std::size_t>(threads, 1 + size / kPartBytes);
}

// An open file's descriptor, closed at the end of its scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads fd from where it stands to its end into file, which grows as it
// must.
bool read_rest(int fd, WholeFile& file, std::size_t& room, int& error) {
    for (;;) {
        if (file.size == room) {
            std::unique_ptr<char[]> more(new char[2 * room]);
            std::memcpy(more.get(), file.bytes.get(), file.size);
            file.bytes = std::move(more);
            room *= 2;
        }
        const ssize_t n = ::read(fd, file.bytes.get() + file.size, room - file.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) return true;
        file.size += static_cast<std::size_t>(n);
    }
}

// The label file, read whole into memory that is not cleared first. A
// regular file is read in parts side by side, a thread each, up to the
// size it had; then on to its end, for a file that grows meanwhile. A file
// cut short meanwhile is read up to the first part that came short.
bool read_label_file(int fd, const struct stat& st, unsigned threads, Crew& crew, WholeFile& file,
                     int& error) {
    const bool regular = S_ISREG(st.st_mode) && st.st_size > 0;
    const std::size_t size = regular ? static_cast<std::size_t>(st.st_size) : 0;
    std::size_t room = size + (1 << 16);
    file.bytes.reset(new char[room]);
    file.size = 0;
    if (regular) {
        const std::size_t parts = parts_for(size, threads);
        std::vector<std::size_t> got(parts, 0);
        std::vector<int> errors(parts, 0);
        crew.for_each(parts, [&](std::size_t i) {
            const std::size_t begin = size * i / parts;
            const std::size_t end = size * (i + 1) / parts;
            while (begin + got[i] < end) {
                const std::size_t at = begin + got[i];
                const ssize_t n =
                    ::pread(fd, file.bytes.get() + at, end - at, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    errors[i] = errno;
                    return;
                }
                if (n == 0) return;
                got[i] += static_cast<std::size_t>(n);
            }
        });
        for (std::size_t i = 0; i < parts; ++i) {
            if (errors[i] != 0) {
                error = errors[i];
                return false;
            }
            file.size = size * i / parts + got[i];
            if (file.size < size * (i + 1) / parts) break;
        }
        if (::lseek(fd, static_cast<off_t>(file.size), SEEK_SET) < 0) {
            error = errno;
            return false;
        }
    }
    return read_rest(fd, file, room, error);
}

// A part of the text, searched by one thread: the labels that begin in it,
// taken in runs.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t lines = 0;         // line ends in it
    std::size_t lines_before = 0;  // in the text before it
    std::size_t first_run = 0;     // its room in the table of runs
    std::size_t room = 0;
    std::size_t runs = 0;  // found
    std::size_t labels = 0;
    std::size_t last_label = 0;  // where its last label begins
    // Calls written in lower case, in upper case: the runs hold their texts.
    std::deque<std::string> upper_calls;
    bool countries_found = false;  // by find_countries, its runs' bundles
    // The places of its runs' countries and areas, each once, as found.
    std::vector<std::uint32_t> places;
};

// The labels that begin in the chunk, as runs in its room: a label begins
// the text, or after every sixth line end.
void find_runs(std::string_view text, Chunk& chunk, Run* runs) {
    std::size_t at = chunk.begin;
    if (at > 0 && !(text[at - 1] == '\n' && chunk.lines_before % logfile::kLabelLines == 0)) {
        for (std::size_t line = chunk.lines_before;;) {
            const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
            if (!found) return;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
            if (++line % logfile::kLabelLines == 0) break;
        }
    }
    std::size_t n = 0, labels = 0, last_label = 0;
    while (at < chunk.end) {
        std::string_view call;
        const std::size_t end = label_end(text, at, call);
        if (n == 0 || runs[n - 1].call() != call) {
            // (A label begins after every sixth of the chunk's line ends,
            // or at its start: its room is enough.)
            if (n == chunk.room) throw std::logic_error("qslsort: more labels than line ends");
            runs[n++] = Run{call.data(), nullptr, at, call_size(call), 0, 0, 0, 0};
        }
        ++runs[n - 1].labels;
        ++labels;
        last_label = at;
        at = end;
    }
    // (Set once, as the chunks lie side by side.)
    chunk.runs = n;
    chunk.labels = labels;
    chunk.last_label = last_label;
}

// What the cards of each run of the chunk go to: its call in upper case
// (which most calls are already), sent home, looked up for its manager;
// and the country and call area of the call the cards go to, as a place
// in a table of them (country_count * 256 for calls of no country).
void find_countries(Chunk& chunk, Run* runs, const BureauRules& rules, const Managers& managers,
                    const CountryIndex& index) {
    const logfile::Country* const first_country = rules.countries->countries().data();
    const std::size_t country_count = rules.countries->countries().size();
    CountryIndex::LastAnswer last;
    std::vector<bool> seen((country_count + 1) * 256);
    for (std::size_t k = 0; k < chunk.runs; ++k) {
        Run& run = runs[k];
        std::string_view call = run.call();
        if (std::any_of(call.begin(), call.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            call = chunk.upper_calls.emplace_back(logfile::upper_case(call));
        }
        const std::string_view home = logfile::home_call(call);
        const std::string* manager = managers.manager_of(call);
        const std::string_view to = manager ? std::string_view(*manager) : home;
        run.to_at = to.data();
        run.to_size = call_size(to);
        run.managed = manager != nullptr;
        // The bundle of the call the cards go to.
        const std::string_view to_call = manager ? to : call;
        const std::string_view to_home = manager ? logfile::home_call(to) : home;
        const logfile::Country* country = index.country_of(to_call, to_home, last);
        const char area = bundle_area(rules, country, to_home);
        const std::size_t place =
            (country ? static_cast<std::size_t>(country - first_country) : country_count) * 256 +
            static_cast<unsigned char>(area);
        run.bundle = static_cast<std::uint32_t>(place) & kBundleMask;
        if (!seen[place]) {
            seen[place] = true;
            chunk.places.push_back(static_cast<std::uint32_t>(place));
        }
    }
}

// What find_countries needs, once it is all there: a chunk whose runs are
// found after that is given its countries at once, by the same thread.
struct CountryWork {
    const BureauRules* rules;
    const Managers* managers;
    const CountryIndex* index;
};

// The label file, read and searched for its labels.
struct LabelScan {
    bool done = false;   // false for a file that is not regular, left for later
    int open_error = 0;  // errno of a failed open
    int read_error = 0;  // and of a failed read
    logfile::FileId id;
    bool id_known = false;
    // A regular file is mapped; one that cannot be is read into file.
    logfile::MappedFile mapped;
    WholeFile file;
    std::string_view text;  // up to its end mark
    std::vector<Chunk> chunks;
    std::unique_ptr<Run[]> run_table;  // the runs of each chunk, in its room
};

// Reads the label file and finds its labels, in runs, a chunk of the text
// a thread. With regular_only, a file that is not regular is left for
// later, unopened: a FIFO would wait for its writer, and even an open that
// does not wait lets the writer in, whose bytes are lost when the FIFO is
// closed again unread. (A regular file is opened without waiting, should
// it have become a FIFO since.)
void scan_labels(const std::string& input, unsigned threads, bool regular_only, Crew& crew,
                 const std::atomic<const CountryWork*>& country_work, LabelScan& scan) {
    if (regular_only) {
        struct stat named;
        if (::stat(input.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    }
    Descriptor in;
    in.fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
    struct stat st;
    if (in.fd >= 0 && ::fstat(in.fd, &st) != 0) {
        scan.open_error = errno;
        scan.done = true;
        return;
    }
    if (in.fd < 0) {
        if (regular_only) return;
        scan.open_error = errno;
        scan.done = true;
        return;
    }
    if (regular_only && !S_ISREG(st.st_mode)) return;
    scan.done = true;
    if (S_ISDIR(st.st_mode)) {
        scan.open_error = EISDIR;
        return;
    }
    scan.id = {st.st_dev, st.st_ino};
    scan.id_known = true;
    std::string_view text;
    if (scan.mapped.map(in.fd, st)) {
        text = scan.mapped.text();
    } else {
        if (!read_label_file(in.fd, st, threads, crew, scan.file, scan.read_error)) return;
        text = scan.file.text();
    }

    // The labels: six lines each; the text ends at a DOS end mark. A label
    // is where its bytes begin: it ends where the next one begins. The text
    // is searched in chunks, a thread each: first for the end mark and the
    // line ends, which tell where the first label of each chunk begins;
    // then for its labels, in runs.
    std::vector<Chunk>& chunks = scan.chunks;
    chunks.resize(parts_for(text.size(), threads));
    {
        std::vector<std::size_t> marks(chunks.size(), std::string_view::npos);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            chunks[i].begin = text.size() * i / chunks.size();
            chunks[i].end = text.size() * (i + 1) / chunks.size();
        }
        crew.for_each(chunks.size(), [&](std::size_t i) {
            Chunk& chunk = chunks[i];
            const char* begin = text.data() + chunk.begin;
            const char* end = text.data() + chunk.end;
            if (const void* mark =
                    std::memchr(begin, logfile::kDosEndOfText, chunk.end - chunk.begin)) {
                end = static_cast<const char*>(mark);
                marks[i] = static_cast<std::size_t>(end - text.data());
            }
            chunk.lines = static_cast<std::size_t>(std::count(begin, end, '\n'));
        });
        const auto mark = std::find_if(marks.begin(), marks.end(),
                                       [](std::size_t m) { return m != std::string_view::npos; });
        if (mark != marks.end()) text = text.substr(0, *mark);
    }
    std::size_t room = 0, lines_so_far = 0;
    for (Chunk& chunk : chunks) {
        chunk.begin = std::min(chunk.begin, text.size());
        chunk.end = std::min(chunk.end, text.size());
        if (chunk.begin == chunk.end) chunk.lines = 0;
        chunk.lines_before = lines_so_far;
        lines_so_far += chunk.lines;
        chunk.first_run = room;
        chunk.room = chunk.begin == chunk.end ? 0 : chunk.lines / logfile::kLabelLines + 2;
        room += chunk.room;
    }
    // Room for the runs of each chunk, not cleared first: the threads that
    // fill it take its fresh pages side by side.
    scan.run_table.reset(new Run[room]);
    crew.for_each(chunks.size(), [&](std::size_t i) {
        Run* const runs = scan.run_table.get() + chunks[i].first_run;
        find_runs(text, chunks[i], runs);
        if (const CountryWork* work = country_work.load(std::memory_order_acquire)) {
            // (Where memory runs out, the chunk is left for later, so that
            // the failure comes in its turn.)
            try {
                find_countries(chunks[i], runs, *work->rules, *work->managers, *work->index);
                chunks[i].countries_found = true;
            } catch (const std::bad_alloc&) {
            }
        }
    });
    scan.text = text;
}

// Joins a thread at the end of its scope.
struct Joined {
    std::thread& thread;
    ~Joined() {
        if (thread.joinable()) thread.join();
    }
};

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string right(std::size_t n, std::size_t width) {
    std::string text = std::to_string(n);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

int run(const Options& options, const logfile::Console& console) {
    static constexpr std::string_view kEndings[] = {".qsl"};
    const logfile::CompletedName name = logfile::completed_name(options.name, ".qsl", kEndings);
    const std::string& input = name.input;
    const std::string sorted_name = name.base + "-bureau.qsl";
    const std::string list_name = name.base + "-bureau.txt";

    // The label file is read, and its labels found, while the country
    // file and the managers are read.
    const unsigned threads = options.threads ? options.threads : default_threads();
    LabelScan scan;
    std::exception_ptr scan_failure;
    // The threads of the passes, made by the scanner and driven by it
    // until the label file is read, then by this thread. (Their making
    // waits on the pages the scan takes: this thread, meanwhile, reads the
    // country file and builds its index alone.)
    std::unique_ptr<Crew> crew;
    // Set once the countries of the runs can be found.
    std::atomic<const CountryWork*> country_work{nullptr};
    std::thread scanner;
    try {
        scanner = logfile::quiet_thread([&] {
            try {
                crew = std::make_unique<Crew>(threads);
                scan_labels(input, threads, true, *crew, country_work, scan);
            } catch (...) {
                scan_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // It is read in its turn.
    }
    const Joined joined{scanner};

    // The country file.
    logfile::CountryFile countries;
    {
        WholeFile text;
        int error = 0;
        bool opened = false;
        if (!read_small_file(options.cty, text, opened, error)) {
            if (opened) return warn(console, options.cty, std::strerror(error));
            open_failure(console, options.cty, error);
            if (error == ENOENT && !options.cty_given)
                std::fputs(
                    "qslsort: the country file comes with the package hamradio-files: install "
                    "it, or name a country file with --cty FILE\n",
                    console.err);
            return 1;
        }
        std::uint64_t line = 0;
        std::string reason;
        if (!countries.parse(text.text(), line, reason)) {
            if (line == 0) return warn(console, options.cty, reason);
            return warn(console, options.cty, "line " + std::to_string(line) + ": " + reason);
        }
    }

    BureauRules rules;
    rules.countries = &countries;
    {
        std::string_view list = options.split ? *options.split : kDefaultSplit;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view prefix = list.substr(0, comma);
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
            if (prefix.empty()) continue;
            const logfile::Country* country = countries.country_of_prefix(prefix);
            if (!country) {
                std::fprintf(console.err, "qslsort: --split %s: no country of %s has that prefix\n",
                             std::string(prefix).c_str(), options.cty.c_str());
                return 2;
            }
            rules.split.push_back(country);
        }
    }
    if (!options.home.empty()) {
        rules.home = countries.country_of_prefix(options.home);
        if (!rules.home) {
            std::fprintf(console.err, "qslsort: --home %s: no country of %s has that prefix\n",
                         options.home.c_str(), options.cty.c_str());
            return 2;
        }
    }

    // Built while the label file may still be read.
    const CountryIndex index(countries);

    Managers managers;
    if (!options.via.empty()) {
        WholeFile text;
        int error = 0;
        bool opened = false;
        if (!read_small_file(options.via, text, opened, error)) {
            if (opened) return warn(console, options.via, std::strerror(error));
            return open_failure(console, options.via, error);
        }
        std::uint64_t line = 0;
        std::string reason;
        if (!managers.parse(text.text(), line, reason))
            return warn(console, options.via, "line " + std::to_string(line) + ": " + reason);
    }
    // On several threads, the chunks of the label file not yet searched
    // are given their countries as soon as their runs are found. (On one,
    // the passes come one after the other. A run holds the place of its
    // country and area in 31 bits: a country file of more countries fails
    // below, in its turn.)
    const CountryWork work{&rules, &managers, &index};
    if (threads > 1 && countries.countries().size() < (std::size_t(1) << 23))
        country_work.store(&work, std::memory_order_release);

    // The label file, mapped or read once and whole: the sorted file is its
    // bytes in another order. A regular file is scanned while the country
    // file was read, and its failures told now, in turn.
    if (scanner.joinable()) scanner.join();
    if (scan_failure) std::rethrow_exception(scan_failure);
    if (!crew) crew = std::make_unique<Crew>(threads);
    if (!scan.done) scan_labels(input, threads, false, *crew, country_work, scan);
    if (scan.open_error != 0) return open_failure(console, input, scan.open_error);
    if (scan.read_error != 0) return warn(console, input, std::strerror(scan.read_error));

    // No output may be written over an input, or over the other output.
    {
        std::vector<logfile::RunFile> inputs;
        inputs.push_back({input, scan.id_known ? std::optional(scan.id) : std::nullopt});
        inputs.push_back({options.cty});
        if (!options.via.empty()) inputs.push_back({options.via});
        const std::string_view outputs[] = {sorted_name, list_name};
        if (const std::optional<logfile::Clash> clash =
                logfile::output_over_input(outputs, inputs, true)) {
            return logfile::warn_words(console, "qslsort: cannot write", outputs[clash->output],
                                       "it is the same file as " + std::string(clash->other));
        }
    }
    // The cache of the sorted file to be replaced is let go while the
    // labels are sorted, not when it is opened (its new bytes then take
    // those pages, and the old file goes in half the time once the new one
    // is in place).
    std::thread dropper;
    try {
        dropper = logfile::quiet_thread(
            [target = logfile::follow_links(sorted_name)] { logfile::let_go_of_cache(target); });
    } catch (const std::system_error&) {
        // It goes when the file is opened.
    }
    const Joined dropped{dropper};
    const std::string_view text = scan.text;
    std::vector<Chunk>& chunks = scan.chunks;
    const std::unique_ptr<Run[]>& run_table = scan.run_table;
    // (A run holds the place of its country and area in 31 bits.)
    if (countries.countries().size() >= (std::size_t(1) << 23)) throw std::bad_alloc();
    {
        crew->for_each(chunks.size(), [&](std::size_t i) {
            if (!chunks[i].countries_found)
                find_countries(chunks[i], run_table.get() + chunks[i].first_run, rules, managers,
                               index);
        });
    }
    // The runs of the chunks in one table: a run that goes on from one
    // chunk into the next is one.
    std::size_t label_count = 0;
    std::size_t last_label = 0;  // where the last label of the file begins
    for (const Chunk& chunk : chunks) {
        label_count += chunk.labels;
        if (chunk.labels > 0) last_label = chunk.last_label;
    }
    if (label_count >= kNone) throw std::bad_alloc();
    std::size_t run_count = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.runs == 0) continue;
        Run* const from = run_table.get() + chunk.first_run;
        std::size_t k = 0;
        if (run_count > 0 && run_table[run_count - 1].call() == from->call()) {
            run_table[run_count - 1].labels += from->labels;
            k = 1;
        }
        if (run_table.get() + run_count != from + k)
            std::memmove(run_table.get() + run_count, from + k, (chunk.runs - k) * sizeof(Run));
        run_count += chunk.runs - k;
    }
    const std::span<Run> runs(run_table.get(), run_count);
    const auto run_end = [&](std::size_t r) {
        return r + 1 < runs.size() ? runs[r + 1].begin : text.size();
    };

    // The bundles of the countries and areas that the runs go to (each
    // chunk found its own), and the bundles in their order.
    std::vector<BundleEntry> bundles;
    std::vector<std::uint32_t> rank_of;  // of each bundle
    // The rank of the bundle of each country and area that a run goes to.
    const std::size_t country_count = countries.countries().size();
    std::vector<std::uint32_t> rank_of_area((country_count + 1) * 256, kNone);
    {
        std::unordered_map<std::string, std::uint32_t> bundle_places;
        std::vector<std::uint32_t> areas;
        for (const Chunk& chunk : chunks) {
            for (const std::uint32_t area_place : chunk.places) {
                std::uint32_t& place = rank_of_area[area_place];
                if (place != kNone) continue;
                const std::size_t country_place = area_place / 256;
                const logfile::Country* country =
                    country_place < country_count ? &countries.countries()[country_place] : nullptr;
                Bundle bundle = bundle_of(rules, country, static_cast<char>(area_place % 256));
                const auto [it, added] = bundle_places.try_emplace(
                    bundle.key, static_cast<std::uint32_t>(bundles.size()));
                if (added) bundles.push_back({std::move(bundle)});
                place = it->second;
                areas.push_back(area_place);
            }
        }
        std::vector<std::uint32_t> order(bundles.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return goes_before(rules, bundles[a].bundle, bundles[b].bundle);
        });
        rank_of.resize(bundles.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            bundles[order[i]].rank = i;
            rank_of[order[i]] = static_cast<std::uint32_t>(i);
        }
        for (const std::uint32_t area_place : areas)
            rank_of_area[area_place] = rank_of[rank_of_area[area_place]];
    }

    logfile::OutputFile sorted, list;
    for (logfile::OutputFile* out : {&sorted, &list}) {
        const std::string& path = out == &sorted ? sorted_name : list_name;
        if (!out->open(path))
            return logfile::warn_words(console, "qslsort: cannot create", path, out->error());
    }
    // The runs in bureau order: by bundle, by the call the cards go to,
    // then as they come in the label file. Each bundle is sorted on a
    // thread of its own, and written as soon as it and those before it are.
    BureauOrder sorter(static_cast<std::uint32_t>(runs.size()),
                       static_cast<std::uint32_t>(bundles.size()), *crew, [&](std::uint32_t r) {
                           const Run& run = runs[r];
                           // The home call of a call without '/' is the call
                           // itself.
                           return OrderKey{
                               run.to(), rank_of_area[run.bundle],
                               run.to_at == run.call_at && run.to_size == run.call_size};
                       });
    const std::span<std::uint32_t> order = sorter.places();
    // The run goes to the bundle and call of the one before it.
    const std::span<const std::uint8_t> same_to = sorter.same_key();
    // A call's runs are together once its bundle is sorted: it is counted
    // at its first.
    const auto first_of_call = [&](std::size_t i) {
        return !runs[order[i]].call().empty() &&
               (!same_to[i] || runs[order[i - 1]].call() != runs[order[i]].call());
    };
    std::vector<std::uint32_t> bundle_of_rank(bundles.size());
    for (std::uint32_t b = 0; b < bundles.size(); ++b)
        bundle_of_rank[rank_of[b]] = b;
    // What each bundle gives the writer, by rank.
    struct BundleOutput {
        std::string divider;
        Pieces bytes;
        std::vector<std::uint32_t> unknown_calls;  // its calls of no country
    };
    std::vector<BundleOutput> outputs(bundles.size());
    const auto sort_bundle = [&](std::size_t rank) {
        const auto r = static_cast<std::uint32_t>(rank);
        sorter.sort_rank(r);
        // The labels of one call stay together, in the place of its first:
        // among the runs whose cards go to one call (a manager's, or the
        // home call of a portable call), those of a call whose labels lie
        // apart in the file are brought together.
        for (std::size_t g = sorter.begin(r); g < sorter.end(r);) {
            std::size_t end = g + 1;
            while (end < sorter.end(r) && same_to[end])
                ++end;
            // (Two runs are in their place already: of one call, they are
            // together; of two, in the order of their first labels.)
            if (end - g > 2) gather_calls(order.subspan(g, end - g), runs);
            g = end;
        }
        // Its bytes, for the writer: its divider, then its runs' labels.
        BundleEntry& entry = bundles[bundle_of_rank[r]];
        BundleOutput& output = outputs[r];
        for (std::size_t i = sorter.begin(r); i < sorter.end(r); ++i) {
            entry.labels += runs[order[i]].labels;
            if (!first_of_call(i)) continue;
            ++entry.calls;
            if (!entry.bundle.country) output.unknown_calls.push_back(order[i]);
        }
        if (options.dividers) {
            output.divider = divider(entry);
            output.bytes.write(output.divider.data(), output.divider.size());
        }
        for (std::size_t i = sorter.begin(r); i < sorter.end(r); ++i)
            write_run(output.bytes, text, runs[order[i]], run_end(order[i]), last_label);
    };

    std::size_t call_count = 0, unknown = 0;
    std::vector<std::uint32_t> unknown_calls;
    {
        TaskLine line(*crew, bundles.size(), sort_bundle);
        for (std::uint32_t rank = 0; rank < bundles.size(); ++rank) {
            line.wait(rank);
            BundleOutput& output = outputs[rank];
            for (const Pieces::Piece& piece : output.bytes.pieces())
                sorted.write(piece.data, piece.size);
            call_count += bundles[bundle_of_rank[rank]].calls;
            unknown += output.unknown_calls.size();
            unknown_calls.insert(unknown_calls.end(), output.unknown_calls.begin(),
                                 output.unknown_calls.end());
            output = BundleOutput();
        }
    }

    {
        std::vector<const BundleEntry*> in_order(bundles.size());
        for (const BundleEntry& b : bundles)
            in_order[b.rank] = &b;
        logfile::DosTextWriter writer(list);
        std::string lines = padded("Bundle", 9) + padded("Country", 27) + "   Calls  Labels\n";
        for (const BundleEntry* b : in_order) {
            lines += padded(b->bundle.key, 9) +
                     padded(b->bundle.country ? b->bundle.country->name : "(no country)", 27) +
                     right(b->calls, 8) + right(b->labels, 8) + "\n";
            writer.write(lines);
            lines.clear();
        }
        lines +=
            padded("Total", 9) +
            padded(std::to_string(bundles.size()) + (bundles.size() == 1 ? " bundle" : " bundles"),
                   27) +
            right(call_count, 8) + right(label_count, 8) + "\n";
        lines += "Calls of no country: " + std::to_string(unknown) + "\n";
        for (const std::uint32_t r : unknown_calls) {
            lines += runs[r].call();
            if (runs[r].managed) {
                lines += " via ";
                lines += runs[r].to();
            }
            lines += "\n";
        }
        writer.write(lines);
    }

    // A mapped label file that another program cut short or wrote to
    // meanwhile gave no one text: what was made of it is dropped.
    if (scan.mapped.changed()) {
        sorted.discard();
        list.discard();
        return warn(console, input, "changed while it was read, nothing written");
    }

    // The threads end, and the memory of the run is let go, while the
    // outputs go to the disk.
    crew->stop();
    std::thread freer;
    try {
        freer = logfile::quiet_thread([&] {
            scan = LabelScan();
            sorter.clear();
            countries = logfile::CountryFile();
        });
    } catch (const std::system_error&) {
        // It goes at the end.
    }
    const Joined freed{freer};
    logfile::OutputFile* const both[] = {&sorted, &list};
    if (!logfile::seal_together(both)) {
        const logfile::OutputFile& failed = sorted.error() ? sorted : list;
        sorted.discard();
        list.discard();
        return warn(console, failed.name(), std::strerror(failed.error()));
    }
    if (!logfile::put_in_place_together(both)) {
        const logfile::OutputFile& failed = sorted.error() ? sorted : list;
        return warn(console, failed.name(), std::strerror(failed.error()));
    }
    std::fprintf(console.out, "QSLSORT: %zu labels, %zu calls, %zu bundles, %zu unknown\n",
                 label_count, call_count, bundles.size(), unknown);
    return 0;
}

int main_program(int argc, char** argv, const logfile::Console& console) {
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options, console))
        return *status;
    // The labels are held in memory until both outputs are written; when
    // that runs out, nothing is written (an OutputFile not closed leaves
    // the old file).
    try {
        return run(options, console);
    } catch (const std::bad_alloc&) {
        std::fputs("qslsort: out of memory, nothing written\n", console.err);
        return 1;
    }
}

}  // namespace qslsort
