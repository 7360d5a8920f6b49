#include "qslsort/qslsort.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logfile/ascii.h"
#include "logfile/cty.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "logfile/program.h"
#include "qslsort/bureau.h"
#include "qslsort/bureau_order.h"
#include "qslsort/country_index.h"

namespace qslsort {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Labels next to each other in the file with the same heading call: they
// stay together, in their order. (A file sorted by call, as qsl writes it,
// has one run for each call.)
struct Run {
    std::string_view call;  // as its heading gives it; empty for labels without one
    std::string_view to;    // the call the cards go to: the manager's or the home call
    const std::string* manager = nullptr;
    std::size_t begin = 0;  // of its first label; it ends where the next run begins
    std::uint32_t labels = 0;
    std::uint32_t bundle = 0;  // its place in bundles
};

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

void write_label(logfile::OutputFile& out, std::string_view label, const std::string* manager) {
    if (!manager) {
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
            out.write(manager->data(), manager->size());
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
void complete_last_label(logfile::OutputFile& out, std::string_view label) {
    if (label.empty()) return;
    if (label.back() != '\n') {
        if (label.back() == '\r') {
            out.put('\n');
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
void gather_calls(std::span<std::uint32_t> group, const std::vector<Run>& runs) {
    std::vector<std::uint32_t> by_call(group.begin(), group.end());
    std::sort(by_call.begin(), by_call.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = runs[a].call.compare(runs[b].call);
        return c != 0 ? c < 0 : a < b;
    });
    // Each run with the first run of its call.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
    placed.reserve(by_call.size());
    for (std::size_t i = 0; i < by_call.size(); ++i) {
        const bool same = i > 0 && runs[by_call[i]].call == runs[by_call[i - 1]].call;
        placed.emplace_back(same ? placed.back().first : by_call[i], by_call[i]);
    }
    std::sort(placed.begin(), placed.end());
    for (std::size_t i = 0; i < placed.size(); ++i)
        group[i] = placed[i].second;
}

// The bytes of the text that go out next, held while the runs written
// follow each other in the text: the runs that keep their order in the
// file are written at once.
class Pending {
  public:
    Pending(logfile::OutputFile& out, std::string_view text) : out_(out), text_(text) {}

    void add(std::size_t begin, std::size_t end) {
        if (begin != end_) flush();
        if (begin_ == end_) begin_ = begin;
        end_ = end;
    }

    void flush() {
        out_.write(text_.data() + begin_, end_ - begin_);
        begin_ = end_ = 0;
    }

  private:
    logfile::OutputFile& out_;
    std::string_view text_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The labels of a run, which ends at end: as they stand but for a
// manager's heading, and the last label of the file completed.
void write_run(logfile::OutputFile& out, Pending& pending, std::string_view text, const Run& run,
               std::size_t end, std::size_t last_label) {
    std::size_t at = run.begin;
    if (!run.manager) {
        const std::size_t whole = last_label >= at && last_label < end ? last_label : end;
        pending.add(at, whole);
        at = whole;
    }
    if (at == end) return;
    pending.flush();
    while (at < end) {
        std::string_view ignored;
        const std::size_t next = label_end(text, at, ignored);
        const std::string_view label = text.substr(at, next - at);
        write_label(out, label, run.manager);
        if (at == last_label) complete_last_label(out, label);
        at = next;
    }
}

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

    // The label file, read once and whole: the sorted file is its bytes in
    // another order.
    // (Read, not mapped: a file cut short by another program while it is
    // mapped would end the run with SIGBUS.)
    WholeFile file;
    logfile::FileId input_id;
    bool input_known = false;
    {
        logfile::InputFile in;
        if (!in.open(input)) return open_failure(console, input, in.error());
        input_known = in.id(input_id);
        if (!read_whole(input, in, file)) return warn(console, input, std::strerror(in.error()));
    }

    // No output may be written over an input, or over the other output.
    {
        std::vector<logfile::RunFile> inputs;
        inputs.push_back({input, input_known ? std::optional(input_id) : std::nullopt});
        inputs.push_back({options.cty});
        if (!options.via.empty()) inputs.push_back({options.via});
        const std::string_view outputs[] = {sorted_name, list_name};
        if (const std::optional<logfile::Clash> clash =
                logfile::output_over_input(outputs, inputs, true)) {
            return logfile::warn_words(console, "qslsort: cannot write", outputs[clash->output],
                                       "it is the same file as " + std::string(clash->other));
        }
    }

    // The labels: six lines each; the text ends at a DOS end mark. A label
    // is where its bytes begin: it ends where the next one begins.
    const std::string_view text = file.text().substr(0, file.text().find(logfile::kDosEndOfText));
    std::vector<Run> runs;
    std::size_t label_count = 0;
    std::size_t last_label = 0;  // where the last label of the file begins
    std::size_t call_bytes = 0;
    {
        // Room for every run at once: grown as they come, the vector would
        // hold twice the memory. Their number is told from the first
        // megabyte, as a pass to count the lines of the whole file would
        // take a tenth of the run; a file whose labels grow shorter further
        // on only makes the vector grow.
        const std::string_view sample = text.substr(0, 1 << 20);
        const auto lines = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n'));
        const std::size_t most =
            sample.empty() ? 1
                           : lines * (text.size() / sample.size() + 1) / logfile::kLabelLines + 1;
        if (most >= kNone) throw std::bad_alloc();
        runs.reserve(most);
        for (std::size_t at = 0; at < text.size();) {
            std::string_view call;
            const std::size_t end = label_end(text, at, call);
            if (runs.empty() || runs.back().call != call) {
                Run run;
                run.call = call;
                run.begin = at;
                runs.push_back(run);
                call_bytes += call.size();
            }
            ++runs.back().labels;
            ++label_count;
            if (label_count >= kNone) throw std::bad_alloc();
            last_label = at;
            at = end;
        }
    }
    const auto run_end = [&](std::size_t r) {
        return r + 1 < runs.size() ? runs[r + 1].begin : text.size();
    };

    // The bundle of each run, and the bundles in their order.
    std::vector<BundleEntry> bundles;
    // The upper-case home calls of calls written in lower case, which the
    // text does not hold: room for all at once, so that none moves.
    std::string upper_calls;
    upper_calls.reserve(call_bytes);
    {
        CountryIndex index(countries);
        std::unordered_map<std::string, std::uint32_t> bundle_places;
        // The bundle of each country and area, once found.
        const std::size_t country_count = countries.countries().size();
        std::vector<std::uint32_t> bundle_of_area((country_count + 1) * 256, kNone);
        for (Run& run : runs) {
            // The call in upper case, which most calls are already.
            std::string upper;
            std::string_view call = run.call;
            if (std::any_of(call.begin(), call.end(),
                            [](char c) { return c >= 'a' && c <= 'z'; })) {
                upper = logfile::upper_case(call);
                call = upper;
            }
            const std::string_view home = logfile::home_call(call);
            run.manager = managers.manager_of(call);
            if (run.manager) {
                run.to = *run.manager;
            } else if (upper.empty()) {
                run.to = home;
            } else {
                run.to = std::string_view(upper_calls.data() + upper_calls.size(), home.size());
                upper_calls.append(home);
            }
            // The bundle of the call the cards go to.
            const std::string_view to_call = run.manager ? *run.manager : call;
            const std::string_view to_home = run.manager ? logfile::home_call(to_call) : home;
            const logfile::Country* country = index.country_of(to_call, to_home);
            const char area = bundle_area(rules, country, to_home);
            const std::size_t place_of_area =
                (country ? static_cast<std::size_t>(country - countries.countries().data())
                         : country_count) *
                    256 +
                static_cast<unsigned char>(area);
            std::uint32_t& place = bundle_of_area[place_of_area];
            if (place == kNone) {
                Bundle bundle = bundle_of(rules, country, area);
                const auto [it, added] = bundle_places.try_emplace(
                    bundle.key, static_cast<std::uint32_t>(bundles.size()));
                if (added) bundles.push_back({std::move(bundle)});
                place = it->second;
            }
            run.bundle = place;
            bundles[run.bundle].labels += run.labels;
        }
        std::vector<std::uint32_t> order(bundles.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return goes_before(rules, bundles[a].bundle, bundles[b].bundle);
        });
        for (std::size_t i = 0; i < order.size(); ++i)
            bundles[order[i]].rank = i;
    }

    // The runs in bureau order: by bundle, by the call the cards go to,
    // then as they come in the label file.
    std::vector<std::uint32_t> order;
    std::vector<bool> same_to;  // the run goes to the bundle and call of the one before it
    {
        std::vector<OrderKey> keys(runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            keys[r].to = runs[r].to;
            keys[r].rank = static_cast<std::uint32_t>(bundles[runs[r].bundle].rank);
            // The home call of a call without '/' is the call itself.
            keys[r].as_filed = runs[r].to.data() == runs[r].call.data() &&
                               runs[r].to.size() == runs[r].call.size();
        }
        Order sorted = bureau_order(keys, static_cast<std::uint32_t>(bundles.size()));
        order = std::move(sorted.places);
        same_to = std::move(sorted.same_key);
    }
    // The labels of one call stay together, in the place of its first:
    // among the runs whose cards go to one call (a manager's, or the home
    // call of a portable call), those of a call whose labels lie apart in
    // the file are brought together.
    for (std::size_t g = 0; g < order.size();) {
        std::size_t end = g + 1;
        while (end < order.size() && same_to[end])
            ++end;
        // (Two runs are in their place already: of one call, they are
        // together; of two, in the order of their first labels.)
        if (end - g > 2) gather_calls(std::span(order).subspan(g, end - g), runs);
        g = end;
    }
    // A call's runs are together now: it is counted at its first.
    const auto first_of_call = [&](std::size_t i) {
        return !runs[order[i]].call.empty() &&
               (!same_to[i] || runs[order[i - 1]].call != runs[order[i]].call);
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (first_of_call(i)) ++bundles[runs[order[i]].bundle].calls;
    }

    logfile::OutputFile sorted, list;
    for (logfile::OutputFile* out : {&sorted, &list}) {
        const std::string& path = out == &sorted ? sorted_name : list_name;
        if (!out->open(path))
            return logfile::warn_words(console, "qslsort: cannot create", path, out->error());
    }

    std::size_t call_count = 0, unknown = 0;
    std::vector<std::uint32_t> unknown_calls;
    {
        std::uint32_t bundle = kNone;
        Pending pending(sorted, text);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::uint32_t r = order[i];
            const Run& run = runs[r];
            if (run.bundle != bundle) {
                bundle = run.bundle;
                if (options.dividers) {
                    pending.flush();
                    const std::string label = divider(bundles[bundle]);
                    sorted.write(label.data(), label.size());
                }
            }
            if (first_of_call(i)) {
                ++call_count;
                if (!bundles[bundle].bundle.country) {
                    ++unknown;
                    unknown_calls.push_back(r);
                }
            }
            write_run(sorted, pending, text, run, run_end(r), last_label);
        }
        pending.flush();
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
            lines += std::string(runs[r].call);
            if (runs[r].manager) lines += " via " + *runs[r].manager;
            lines += "\n";
        }
        writer.write(lines);
    }

    for (logfile::OutputFile* out : {&sorted, &list}) {
        if (!out->seal()) {
            sorted.discard();
            list.discard();
            return warn(console, out->name(), std::strerror(out->error()));
        }
    }
    logfile::OutputFile* const both[] = {&sorted, &list};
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
