// A reference merge for the tests: the rules of qsl's merge written plainly
// on the standard library (a map of the calls, a stable sort, its own master
// line parser and its own writers of master.new and the label file), sharing
// nothing with qsl/ but the formats of logfile/. A fault in qsl's fast path
// cannot hide here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logfile/record.h"

namespace reference {

// A master line read: the call up to the first blank or zero byte, at most
// twelve characters; the flags of columns 15 to 20, '0' where the line holds
// none.
struct MasterLine {
    std::string call;
    std::string flags;
};
MasterLine parse_master_line(std::string_view line);

// A contact to confirm: its band index (0 = 160 m to 5 = 10 m) and time.
struct Note {
    int band;
    std::int32_t qso_time;
    bool operator==(const Note&) const = default;
};

struct Entry {
    std::string call;
    std::string flags;
    std::vector<Note> notes;  // by band
    bool operator==(const Entry&) const = default;
};

struct Result {
    std::vector<Entry> entries;  // in the order of the master list
    std::uint64_t records = 0;
    std::uint64_t new_calls = 0;
    std::uint64_t new_bands = 0;
    std::uint64_t labels = 0;
    bool operator==(const Result&) const = default;
};

// The merge of master lines (each with or without its line feed) and
// records: a contact on a band whose flag is '0' makes it '1' and gets a
// note; any other flag is a known band. A call new to the list gets an entry
// with every flag '0' first. Of repeated master lines of one call the first
// takes the contacts. The entries come out stably sorted by their calls as
// unsigned bytes.
Result merge(const std::vector<std::string>& master_lines,
             const std::vector<logfile::QsoRecord>& records);

// A note's date and time as a label shows them: "DD-Mon-YY HHMMZ", or four
// blanks for the time of time value 0.
std::string date_and_time(std::int32_t qso_time);

// The bytes of master.new for the result, CR LF line ends.
std::string master_file(const Result& result);

// The bytes of the label file, for a log whose header holds mode_letter.
std::string label_file(const Result& result, char mode_letter);

// Calls worked on k bands (flags '1'), for k from 0 to 6.
std::vector<std::uint64_t> band_histogram(const Result& result);

}  // namespace reference
