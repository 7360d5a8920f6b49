#include "qslsort/qslsort.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "logfile/cty.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "logfile/program.h"
#include "qslsort/bureau.h"
#include "qslsort/country_index.h"

namespace qslsort {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// A call of the labels, and where its cards go.
struct CallEntry {
    std::string_view call;    // as its heading gives it; empty for labels without one
    std::uint32_t first = 0;  // its first and last label
    std::uint32_t last = 0;
    std::uint32_t labels = 0;
    std::uint32_t bundle = 0;  // its place in bundles
    std::string_view to;       // the call the cards go to: the manager's or the home call
    const std::string* manager = nullptr;
};

// The calls of the labels by their text: a flat table of their places in
// the calls, for hundreds of thousands of them.
class CallTable {
  public:
    CallTable() : slots_(1 << 12, kNone), mask_((1 << 12) - 1) {}

    // The place of a call in calls: kNone for a call not there yet, to be
    // set to where it goes before the next find.
    std::uint32_t& find(std::string_view call, const std::vector<CallEntry>& calls) {
        if (2 * calls.size() >= slots_.size()) grow(calls);
        for (std::size_t i = hash(call) & mask_;; i = (i + 1) & mask_) {
            std::uint32_t& slot = slots_[i];
            if (slot == kNone || calls[slot].call == call) return slot;
        }
    }

  private:
    static std::size_t hash(std::string_view call) {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (const char c : call) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3u;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    void grow(const std::vector<CallEntry>& calls) {
        slots_.assign(2 * slots_.size(), kNone);
        mask_ = slots_.size() - 1;
        for (std::uint32_t c = 0; c < calls.size(); ++c) {
            std::size_t i = hash(calls[c].call) & mask_;
            while (slots_[i] != kNone)
                i = (i + 1) & mask_;
            slots_[i] = c;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

// A call in the sort: its bundle's rank, and the first eight bytes of the
// call its cards go to as a number (in the order of the bytes, padded with
// zeros), so that most comparisons need no look at the call itself.
struct SortEntry {
    std::uint64_t head = 0;
    std::uint32_t rank = 0;
    std::uint32_t call = 0;
};

std::uint64_t leading_bytes(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return head;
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

// The whole of a file, read once. The size of a regular file is taken
// first, so that the text is not copied as it grows.
bool read_whole(const std::string& path, logfile::InputFile& in, std::string& text) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) text.reserve(static_cast<std::size_t>(size) + 1);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = in.read(buffer, sizeof buffer);
        text.append(buffer, n);
        if (n < sizeof buffer) break;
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
bool read_small_file(const std::string& path, std::string& text, bool& opened, int& error) {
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

void write_label(logfile::OutputFile& out, std::string_view label, const CallEntry& call) {
    if (!call.manager) {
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
            out.write(call.manager->data(), call.manager->size());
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
        std::string text;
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
        if (!countries.parse(text, line, reason)) {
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
        std::string text;
        int error = 0;
        bool opened = false;
        if (!read_small_file(options.via, text, opened, error)) {
            if (opened) return warn(console, options.via, std::strerror(error));
            return open_failure(console, options.via, error);
        }
        std::uint64_t line = 0;
        std::string reason;
        if (!managers.parse(text, line, reason))
            return warn(console, options.via, "line " + std::to_string(line) + ": " + reason);
    }

    // The label file, read once and whole: the sorted file is its bytes in
    // another order.
    // (Read, not mapped: a file cut short by another program while it is
    // mapped would end the run with SIGBUS.)
    std::string read_text;
    std::string_view text;
    logfile::FileId input_id;
    bool input_known = false;
    {
        logfile::InputFile in;
        if (!in.open(input)) return open_failure(console, input, in.error());
        input_known = in.id(input_id);
        if (!read_whole(input, in, read_text))
            return warn(console, input, std::strerror(in.error()));
        text = read_text;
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
    const std::size_t text_end = std::min(text.find(logfile::kDosEndOfText), text.size());
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> next;  // the next label of the same call
    std::vector<CallEntry> calls;
    std::size_t call_bytes = 0;
    {
        // Room for every label and call at once: grown as they come, the
        // vectors would hold twice the memory. Their number is told from the
        // first megabyte, as a pass to count the lines of the whole file
        // would take a tenth of the run; a file whose labels grow shorter
        // further on only makes the vectors grow.
        const std::size_t sample = std::min<std::size_t>(text_end, 1 << 20);
        const auto lines =
            static_cast<std::size_t>(std::count(text.data(), text.data() + sample, '\n'));
        const std::size_t most =
            sample == 0 ? 1 : lines * (text_end / sample + 1) / logfile::kLabelLines + 1;
        if (most >= kNone) throw std::bad_alloc();
        starts.reserve(most + 1);
        next.reserve(most);
        calls.reserve(most);
        CallTable call_places;
        const std::string_view all(text.data(), text_end);
        std::size_t at = 0;
        while (at < text_end) {
            starts.push_back(at);
            std::string_view call;
            bool headed = false;
            for (std::size_t line = 0; line < logfile::kLabelLines && at < text_end; ++line) {
                const void* found = std::memchr(text.data() + at, '\n', text_end - at);
                const std::size_t end =
                    found
                        ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) +
                              1
                        : text_end;
                if (!headed) headed = heading_call(all.substr(at, end - at), call);
                at = end;
            }
            const auto index = static_cast<std::uint32_t>(next.size());
            next.push_back(kNone);
            std::uint32_t& place = call_places.find(call, calls);
            if (place == kNone) {
                place = static_cast<std::uint32_t>(calls.size());
                CallEntry entry;
                entry.call = call;
                entry.first = index;
                calls.push_back(entry);
                call_bytes += call.size();
            } else {
                next[calls[place].last] = index;
            }
            calls[place].last = index;
            ++calls[place].labels;
        }
        starts.push_back(text_end);
    }

    // The bundle of each call, and the bundles in their order.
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
        for (CallEntry& entry : calls) {
            const std::string call = upper_case(entry.call);
            entry.manager = managers.manager_of(call);
            if (entry.manager) {
                entry.to = *entry.manager;
            } else if (call == entry.call) {
                entry.to = logfile::home_call(entry.call);
            } else {
                const std::string_view home = logfile::home_call(call);
                entry.to = std::string_view(upper_calls.data() + upper_calls.size(), home.size());
                upper_calls.append(home);
            }
            const std::string_view bundle_call = entry.manager ? *entry.manager : call;
            const logfile::Country* country = index.country_of(bundle_call);
            const char area = bundle_area(rules, country, bundle_call);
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
            entry.bundle = place;
            if (!entry.call.empty()) ++bundles[entry.bundle].calls;
            bundles[entry.bundle].labels += entry.labels;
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

    // The calls in bureau order: by bundle, by the call the cards go to,
    // then as they come in the label file. The first bytes of the call the
    // cards go to, as a number, decide most comparisons at once.
    std::vector<SortEntry> order(calls.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = {leading_bytes(calls[i].to),
                    static_cast<std::uint32_t>(bundles[calls[i].bundle].rank), i};
    std::sort(order.begin(), order.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.head != b.head) return a.head < b.head;
        const std::string_view x = calls[a.call].to;
        const std::string_view y = calls[b.call].to;
        if (x != y) return x < y;
        return a.call < b.call;
    });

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
        for (const SortEntry& sorted_call : order) {
            const std::uint32_t c = sorted_call.call;
            const CallEntry& entry = calls[c];
            if (entry.bundle != bundle) {
                bundle = entry.bundle;
                if (options.dividers) {
                    const std::string label = divider(bundles[bundle]);
                    sorted.write(label.data(), label.size());
                }
            }
            if (!entry.call.empty()) {
                ++call_count;
                if (!bundles[bundle].bundle.country) {
                    ++unknown;
                    unknown_calls.push_back(c);
                }
            }
            for (std::uint32_t l = entry.first; l != kNone; l = next[l]) {
                std::string_view bytes(text.data() + starts[l], starts[l + 1] - starts[l]);
                write_label(sorted, bytes, entry);
                if (l + 1 == next.size()) complete_last_label(sorted, bytes);
            }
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
            right(call_count, 8) + right(next.size(), 8) + "\n";
        lines += "Calls of no country: " + std::to_string(unknown) + "\n";
        for (const std::uint32_t c : unknown_calls) {
            lines += std::string(calls[c].call);
            if (calls[c].manager) lines += " via " + *calls[c].manager;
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
                 next.size(), call_count, bundles.size(), unknown);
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
