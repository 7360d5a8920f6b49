// The command line of logadif.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logadif/logadif.h"
#include "logfile/ascii.h"
#include "logfile/program.h"

namespace logadif {

// Parses the command line into Options and supplies the texts that go with it. read_command_line
// hands the shared parser a table of long options and a callback; the parser passes back option
// codes and values, and the callback checks each value and stores it or returns the reason for
// refusing it. parse_options reduces the same result to a bool and a message. The texts here
// repeat limits that the code below enforces, so both have to change together.
const logfile::Program kProgram = {
    .name = "logadif",
    .help =
        "usage: logadif [OPTIONS] NAME\n"
        "Writes the binary log NAME.bin (or with -l the listing NAME.res) as the ADIF\n"
        "file NAME.adi; records that cannot be a contact are listed in NAME.rej.\n"
        "NAME may end in .bin or .res; options may come before or after it.\n"
        "\n"
        "  -l, --listing            read the listing NAME.res\n"
        "      --mode CW|SSB        the mode of every contact (default: the log's)\n"
        "      --map FIELD=TARGET[:UNIT]\n"
        "                           also write number, text, long1, long2, flag1 or\n"
        "                           flag2 as SRX, STX, SRX_STRING, STX_STRING, CQZ,\n"
        "                           ITUZ or FREQ:hz|10hz|100hz|khz (repeatable)\n"
        "      --station CALL       STATION_CALLSIGN of every contact\n"
        "      --operator CALL      OPERATOR of every contact\n"
        "      --contest ID         CONTEST_ID of every contact\n"
        "      --strict             also reject calls that confirmation services refuse\n"
        "      --help               print this help and exit\n"
        "      --version            print the version and exit\n"
        "CALL and ID are letters, digits, '/', '-' and '_'; CW, SSB and the names of\n"
        "--map may be given in any case.\n",
    .usage = "usage: logadif [OPTIONS] NAME\n",
    .usage_end = "Try 'logadif --help' for more.\n",
    .unknown_option = {"unknown option or missing argument: "},
    .unknown_letter = {"unknown option -"},
    .missing_value = {"unknown option or missing argument: "},
    .no_name = "no NAME given",
    .extra_name = "only one NAME is taken",
    .empty_name = "NAME is empty",
};

namespace {

// A call sign or a contest name: the value goes into an ADIF field as it
// is, so a '<' or a blank would make a field or a record of its own.
bool option_text(const char* option, const char* arg, bool as_call, std::string& out,
                 std::string& error) {
    // arg must not be null: the view measures it up to its terminating zero.
    const std::string_view text(arg);
    // The limit is kMaxOptionText, but the message below spells out 64, so a new limit needs a new
    // message too.
    bool fits = !text.empty() && text.size() <= kMaxOptionText;
    // The ranges are plain ASCII and ignore the locale; a byte of an accented letter fails them
    // whether char is signed or not.
    for (char c : text)
        fits = fits && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_');
    if (!fits) {
        error = std::string(option) +
                " takes 1 to 64 characters, each a letter, a digit, '/', '-' or '_'";
        return false;
    }
    // Reached only for a value that fits, so a refused one leaves out as it was. With as_call,
    // n0call/p is stored as N0CALL/P; a contest name keeps its case.
    out = as_call ? logfile::upper_case(text) : std::string(text);
    return true;
}

}  // namespace

logfile::CommandLine read_command_line(int argc, char** argv, Options& o) {
    // Starting at 256 keeps these codes clear of every one-byte option letter, such as the 'l'
    // that --listing shares with -l.
    enum { kMode = 256, kMap, kStation, kOperator, kContest, kStrict };
    static const option kLong[] = {
        {"listing", no_argument, nullptr, 'l'},
        {"mode", required_argument, nullptr, kMode},
        {"map", required_argument, nullptr, kMap},
        {"station", required_argument, nullptr, kStation},
        {"operator", required_argument, nullptr, kOperator},
        {"contest", required_argument, nullptr, kContest},
        {"strict", no_argument, nullptr, kStrict},
    };
    // Clears what an earlier call left behind; otherwise old mappings would count as duplicates of
    // the new ones.
    o = Options{};
    // Returns nothing when the option is accepted, else the message for the user.
    const auto read = [&o](int code, const char* value) -> std::optional<std::string> {
        std::string error;
        switch (code) {
            case 'l':
                o.listing = true;
                return std::nullopt;
            case kMode:
                if (!logfile::parse_contact_mode(value, o.mode)) return "--mode takes CW or SSB";
                return std::nullopt;
            case kMap: {
                logfile::Mapping m;
                if (!logfile::parse_mapping(value, m, error)) return error;
                // Only targets are compared: number=SRX followed by text=SRX is refused, while one
                // field may pass this loop with two different targets.
                for (const logfile::Mapping& other : o.mappings) {
                    if (other.target == m.target)
                        return "--map: " + std::string(logfile::target_name(m.target)) +
                               " given twice";
                }
                o.mappings.push_back(m);
                return std::nullopt;
            }
            // A repeated --station replaces the earlier value, as do --operator and --contest.
            case kStation:
                if (!option_text("--station", value, true, o.station, error)) return error;
                return std::nullopt;
            case kOperator:
                if (!option_text("--operator", value, true, o.operator_call, error)) return error;
                return std::nullopt;
            case kContest:
                if (!option_text("--contest", value, false, o.contest, error)) return error;
                return std::nullopt;
            case kStrict:
                o.strict = true;
                return std::nullopt;
        }
        // A code without a case ends here as accepted, so a new entry in kLong needs its own case
        // above.
        return std::nullopt;
    };
    logfile::CommandLine line = logfile::read_options(kProgram, "l", kLong, read, argc, argv);
    // Without a NAME, o.name stays empty from the reset above.
    if (line.name) o.name = *line.name;
    return line;
}

// True means only that there was no usage error; the line may still ask for an answer instead of a
// run.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    const logfile::CommandLine line = read_command_line(argc, argv, o);
    error = line.message;
    return line.request != logfile::CommandLine::Request::kUsageError;
}

// The text may be null, as getenv gives for an unset variable; now then supplies the time.
bool created_time(const char* source_date_epoch, std::int64_t now, std::int64_t& created) {
    // Years 1930 to 9999: an ADIF timestamp has four digits of year.
    return logfile::source_date(source_date_epoch, now, logfile::kLastFourDigitYear, created);
}

}  // namespace logadif
