// A whole qsl run over a master list and a log split from one input: the
// first two bytes give the length of master.qsl (FFFF: there is none), the
// rest is LOG.bin. The run ends normally and leaves both inputs as they
// were; its messages have their fixed forms, the label count is the number
// of new calls and new bands, the label file holds one contact line per
// label and master.new one line per call. The outputs are those of the
// reference merge of the tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/master_list.h"
#include "qsl/qsl.h"
#include "reference.h"

namespace {

// The lines of the console as they stand on the screen: what a progress
// line ending in "\r" shows is overwritten by what follows it.
std::vector<std::string> screen_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        fuzz::check(end != std::string::npos, "the console ends with a line feed");
        std::string line = text.substr(at, end - at);
        const std::size_t cr = line.rfind('\r');
        if (cr != std::string::npos) line.erase(0, cr + 1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The count in a message of the form prefix, a decimal number, suffix.
unsigned long long number_in(const std::string& line, const std::string& prefix,
                             const std::string& suffix) {
    fuzz::check(line.size() > prefix.size() + suffix.size() &&
                    line.compare(0, prefix.size(), prefix) == 0 &&
                    line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0,
                "a message of the run");
    const std::string digits =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    fuzz::check(digits.find_first_not_of("0123456789") == std::string::npos &&
                    (digits.size() == 1 || digits[0] != '0'),
                "a count");
    return std::stoull(digits);
}

std::size_t master_lines(const std::string& path) {
    logfile::InputFile in;
    if (!in.open(path)) return 0;
    logfile::DosTextReader reader(in);
    std::string_view line;
    std::size_t n = 0;
    while (reader.read_line(line, logfile::kMasterReadMax))
        ++n;
    return n;
}

// Contact lines of the label file: DD-Mon-YY, the time, the band, then the
// mode and the report of the run. A call (12 characters at most, possibly
// with line feeds of its own) never makes a line of this shape.
std::size_t contact_lines(const std::string& labels, const std::string& mode_and_report) {
    std::size_t n = 0, at = 0;
    while (at < labels.size()) {
        std::size_t end = labels.find('\n', at);
        if (end == std::string::npos) end = labels.size();
        std::string line = labels.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 26 && line[2] == '-' && line[6] == '-' &&
            line.compare(line.size() - mode_and_report.size(), std::string::npos,
                         mode_and_report) == 0)
            ++n;
        at = end + 1;
    }
    return n;
}

// The same merge by the reference of the tests, on the lines and records
// that the run read: the run's outputs must be the reference's, byte for
// byte.
void check_reference_merge(bool has_master) {
    std::vector<std::string> lines;
    if (has_master) {
        logfile::InputFile in;
        fuzz::check(in.open("master.qsl"), "master.qsl opens");
        logfile::DosTextReader reader(in);
        std::string_view line;
        while (reader.read_line(line, logfile::kMasterReadMax))
            lines.emplace_back(line);
    }
    std::vector<logfile::QsoRecord> records;
    char mode = 0;
    logfile::InputFile in;
    fuzz::check(in.open("LOG.bin"), "LOG.bin opens");
    logfile::LogReader reader(in);
    logfile::LogHeader header;
    if (reader.read_header(header)) {
        mode = header.mode_letter;
        logfile::QsoRecord record;
        while (reader.next(record))
            records.push_back(record);
    }
    const reference::Result r = reference::merge(lines, records);
    fuzz::check(reference::master_file(r) == fuzz::get_file("master.new"),
                "master.new as the reference merge writes it");
    fuzz::check(reference::label_file(r, mode) == fuzz::get_file("LOG.qsl"),
                "the labels as the reference merge writes them");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool in_scratch = ::chdir(fuzz::scratch_dir().c_str()) == 0;
    fuzz::check(in_scratch, "chdir to the scratch folder");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t head = size < 2 ? size : 2;
    const unsigned field = size < 2 ? 0u : data[0] | unsigned{data[1]} << 8;
    const bool has_master = field != 0xFFFF;
    const std::size_t master_size = has_master && field < size - head ? field : size - head;
    const std::string master = has_master ? input.substr(head, master_size) : "";
    const std::string log = input.substr(head + (has_master ? master_size : 0));

    if (has_master) {
        fuzz::put_file("master.qsl", master);
    } else {
        std::remove("master.qsl");
    }
    fuzz::put_file("LOG.bin", log);

    const auto [out, err] = fuzz::empty_console();
    fuzz::check(qsl::run("LOG", nullptr, {out, err}) == 0, "qsl succeeds");
    std::fflush(out);
    std::fflush(err);

    fuzz::check(fuzz::get_file("LOG.bin") == log, "the log is unchanged");
    if (has_master) {
        fuzz::check(fuzz::get_file("master.qsl") == master, "master.qsl is unchanged");
    } else {
        fuzz::check(::access("master.qsl", F_OK) != 0, "no master.qsl is made");
    }
    fuzz::check(fuzz::stream_text(err) == (has_master ? "" : "QSL: can't open master.qsl\n"),
                "standard error");

    const std::vector<std::string> lines = screen_lines(fuzz::stream_text(out));
    fuzz::check(lines.size() == 15, "fifteen lines");
    const auto read_master = number_in(lines[1], "READING master.qsl: ", " calls read");
    const auto records = number_in(lines[2], "READING LOG.bin: ", " calls read");
    const auto updates = number_in(lines[3], "QSL: ", " updates for master.qsl");
    const auto new_calls = number_in(lines[4], "QSL: ", " new calls for master.qsl");
    const auto new_bands = number_in(lines[5], "QSL: ", " new band only for master.qsl");
    const auto sorted = number_in(lines[6], "Sorting ", " calls");
    const auto written = number_in(lines[7], "WRITING master.qsl: ", " calls written");
    unsigned long long worked = 0;
    for (std::size_t k = 1; k <= 6; ++k)
        worked += number_in(lines[7 + k], "Calls worked on " + std::to_string(k) + " bands: ", "");
    const auto labels = number_in(lines[14], "label count: ", "");

    fuzz::check(lines[0] == "QSL PROGRAM by ZUTQ - Version 1.02", "the banner");
    fuzz::check(read_master == master_lines("master.qsl"), "a master entry per line");
    fuzz::check(records == (log.size() > 398 ? (log.size() - 398) / 37 : 0), "every record read");
    fuzz::check(updates == new_calls + new_bands && labels == updates,
                "label count = new calls + new bands");
    fuzz::check(updates <= records, "an update per record at most");
    fuzz::check(sorted == read_master + new_calls && written == sorted, "every call written");
    fuzz::check(worked <= written, "the histogram counts calls");

    const std::string master_new = fuzz::get_file("master.new");
    std::size_t line_feeds = 0;
    for (std::size_t i = 0; i < master_new.size(); ++i) {
        if (master_new[i] != '\n') continue;
        fuzz::check(i > 0 && master_new[i - 1] == '\r', "CR LF");
        ++line_feeds;
    }
    // Each call's line has 20 characters and its line feed; every line feed
    // (a call's own ones too) gets a CR before it.
    fuzz::check(master_new.size() == logfile::kMasterLineSize * written + line_feeds,
                "a line of master.new per call");

    const bool cw = log.size() >= 398 && log[167] == 'C';
    fuzz::check(contact_lines(fuzz::get_file("LOG.qsl"), cw ? " CW  599" : " SSB 59 ") == labels,
                "a contact line per label");
    check_reference_merge(has_master);
    return 0;
}
