// The command line of logcab.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logcab/logcab.h"
#include "logfile/ascii.h"
#include "logfile/cabrillo.h"
#include "logfile/program.h"

namespace logcab {

// The help text repeats by hand limits and defaults that the code holds elsewhere: 75 characters
// (kMaxHeaderText), 6 lines of 45 (kMaxAddressLines, kMaxAddressText) and the break of 30 minutes
// (Options::break_minutes). Change both places together. The extern declaration in logcab.h gives
// this const object external linkage; without it the name would be local to one source file.
const logfile::Program kProgram = {
    .name = "logcab",
    .help =
        "usage: logcab --contest ID --call CALL (--sent TEXT | --sent-serial FIELD)\n"
        "              --rcvd FIELD[,FIELD] [OPTIONS] NAME\n"
        "Writes the binary log NAME.bin (or with -l the listing NAME.res) as the\n"
        "Cabrillo 3.0 entry NAME.cbr, with the check report NAME.chk (contacts by band,\n"
        "rates, dupes, calls worked once); records that cannot be a contact are listed\n"
        "in NAME.rej. NAME may end in .bin or .res; options may come before or after it.\n"
        "\n"
        "  -l, --listing            read the listing NAME.res\n"
        "      --contest ID         CONTEST: the sponsor's name of the contest\n"
        "      --call CALL          CALLSIGN: and the call sent in every QSO line\n"
        "      --sent TEXT          the exchange sent, the same in every contact\n"
        "      --sent-serial FIELD  the field that holds the serial sent\n"
        "      --rcvd FIELD[,FIELD] the field or two that hold the exchange received\n"
        "                           (FIELD: number, text, long1, long2, flag1, flag2)\n"
        "      --layout universal|cqww\n"
        "                           the QSO columns (default universal; cqww adds the\n"
        "                           transmitter)\n"
        "      --map FIELD=FREQ:UNIT the field that holds the frequency, in hz, 10hz,\n"
        "                           100hz or khz (default: the band's lower edge)\n"
        "      --mode CW|SSB        the mode of every contact (default: the log's)\n"
        "      --dupe band|band-mode\n"
        "                           a dupe is a call worked before on the same band\n"
        "                           (default), or on the same band and mode\n"
        "      --break MINUTES      the shortest off-time (default 30)\n"
        "      --category-operator, --category-band, --category-mode,\n"
        "      --category-power, --category-station, --category-transmitter,\n"
        "      --category-assisted VALUE\n"
        "                           the categories, by the values of Cabrillo 3.0\n"
        "      --operators CALLS, --name TEXT, --club TEXT, --email TEXT,\n"
        "      --location TEXT      header tags (up to 75 characters)\n"
        "      --address TEXT       an ADDRESS line (up to 6 of 45 characters)\n"
        "      --soapbox TEXT       a SOAPBOX line (repeatable)\n"
        "      --claimed-score N    CLAIMED-SCORE (logcab does not score)\n"
        "      --strict             also reject calls that confirmation services refuse\n"
        "      --help               print this help and exit\n"
        "      --version            print the version and exit\n",
    .usage =
        "usage: logcab --contest ID --call CALL (--sent TEXT | --sent-serial FIELD)\n"
        "              --rcvd FIELD[,FIELD] [OPTIONS] NAME\n",
    .usage_end = "Try 'logcab --help' for more.\n",
    .unknown_option = {"unknown option or missing argument: "},
    .unknown_letter = {"unknown option -"},
    .missing_value = {"unknown option or missing argument: "},
    .no_name = "no NAME given",
    .extra_name = "only one NAME is taken",
    .empty_name = "NAME is empty",
};

namespace {

// Compares ranges instead of calling isalnum, so the locale has no say and a negative char simply
// falls outside them.
bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A text of the header: 1 to max characters of printable ASCII.
std::optional<std::string> header_text(const char* option, std::string_view text, std::size_t max) {
    // The result is the complaint, not the text: nullopt means the value is good, which is why
    // callers test for a result and return it. A text of exactly max characters still passes.
    bool ok = !text.empty() && text.size() <= max;
    // Tabs and line breaks fail here, so a value cannot split its header line. Bytes from 0x80 up
    // fail too: where char is signed they are below ' ', where it is unsigned they are above '~'.
    for (char c : text)
        ok = ok && c >= ' ' && c <= '~';
    if (ok) return std::nullopt;
    return std::string(option) + " takes 1 to " + std::to_string(max) +
           " characters of printable ASCII";
}

// A text of characters allowed (and max at most), for --contest, --call
// and --sent: they stand in fixed columns or as one word.
bool word(std::string_view text, std::size_t max, std::string_view others) {
    // A blank passes only if others holds one, and no caller's does, so an accepted text stays a
    // single word.
    bool ok = !text.empty() && text.size() <= max;
    for (char c : text)
        ok = ok && (is_letter_or_digit(c) || others.find(c) != std::string_view::npos);
    return ok;
}

}  // namespace

// Clears the options, hands the table and the function read to read_options, and then looks for
// what is still missing. That last check has to wait until the whole line is read, because options
// may come in any order.
logfile::CommandLine read_command_line(int argc, char** argv, Options& o) {
    // The codes start at 256, above the letters of short options, so none can be taken for 'l'.
    // kCategory must stay last: the categories use kCategory + 0 to kCategory + 6, and a name
    // added after it would share its code with one of them.
    enum {
        kContest = 256,
        kCall,
        kSent,
        kSentSerial,
        kRcvd,
        kLayout,
        kMap,
        kMode,
        kDupe,
        kBreak,
        kOperators,
        kName,
        kAddress,
        kClub,
        kEmail,
        kLocation,
        kSoapbox,
        kClaimedScore,
        kStrict,
        kCategory,  // kCategory + i: the category i of logfile::kCabrilloCategories
    };
    // --listing carries the code of its short form, so -l and --listing reach the same case. The
    // category rows must follow the order of logfile::kCabrilloCategories, since the number added
    // to kCategory is used as the index there and in Options::categories.
    static const option kLong[] = {
        {"listing", no_argument, nullptr, 'l'},
        {"contest", required_argument, nullptr, kContest},
        {"call", required_argument, nullptr, kCall},
        {"sent", required_argument, nullptr, kSent},
        {"sent-serial", required_argument, nullptr, kSentSerial},
        {"rcvd", required_argument, nullptr, kRcvd},
        {"layout", required_argument, nullptr, kLayout},
        {"map", required_argument, nullptr, kMap},
        {"mode", required_argument, nullptr, kMode},
        {"dupe", required_argument, nullptr, kDupe},
        {"break", required_argument, nullptr, kBreak},
        {"operators", required_argument, nullptr, kOperators},
        {"name", required_argument, nullptr, kName},
        {"address", required_argument, nullptr, kAddress},
        {"club", required_argument, nullptr, kClub},
        {"email", required_argument, nullptr, kEmail},
        {"location", required_argument, nullptr, kLocation},
        {"soapbox", required_argument, nullptr, kSoapbox},
        {"claimed-score", required_argument, nullptr, kClaimedScore},
        {"strict", no_argument, nullptr, kStrict},
        {"category-operator", required_argument, nullptr, kCategory + 0},
        {"category-band", required_argument, nullptr, kCategory + 1},
        {"category-mode", required_argument, nullptr, kCategory + 2},
        {"category-power", required_argument, nullptr, kCategory + 3},
        {"category-station", required_argument, nullptr, kCategory + 4},
        {"category-transmitter", required_argument, nullptr, kCategory + 5},
        {"category-assisted", required_argument, nullptr, kCategory + 6},
    };
    // Must come before read runs, which fills o through a reference; it also keeps an earlier
    // call's values from lasting into this one.
    o = Options{};
    // Takes one option and answers nullopt when it is accepted, or the message to show. An option
    // given again replaces its earlier value, except --address and --soapbox, which add a line.
    const auto read = [&o](int code, const char* value) -> std::optional<std::string> {
        // Making a string_view from a null pointer is undefined, so an option without a value is
        // read as an empty text.
        const std::string_view text(value ? value : "");
        switch (code) {
            case 'l':
                o.listing = true;
                return std::nullopt;
            case kStrict:
                o.strict = true;
                return std::nullopt;
            case kContest:
                // The check uses the constant but the message spells the number out, here and in
                // the cases below; change them together.
                if (!word(text, kMaxContestText, "-"))
                    return "--contest takes 1 to 32 characters, each a letter, a digit or '-'";
                o.contest = logfile::upper_case(text);
                return std::nullopt;
            case kCall:
                // QsoLines puts this call into each line without measuring it again, so this is
                // the check that keeps it within its column.
                if (!word(text, logfile::kCabrilloWidths[logfile::kSentCall], "/"))
                    return "--call takes 1 to 13 characters, each a letter, a digit or '/'";
                o.call = logfile::upper_case(text);
                return std::nullopt;
            case kSent:
                if (!word(text, logfile::kCabrilloWidths[logfile::kSentExchange], "/-+"))
                    return "--sent takes 1 to 6 characters, each a letter, a digit, '/', '-' "
                           "or '+'";
                o.sent = logfile::upper_case(text);
                // The last of --sent and --sent-serial wins. QsoLines prefers sent_serial whenever
                // it is set, so one left over would hide the constant text.
                o.sent_serial.reset();
                return std::nullopt;
            case kSentSerial: {
                logfile::Source s;
                // Only the field's name can be checked here; whether its value fits the column is
                // known only when each contact's line is made.
                if (!logfile::source_of_name(text, s))
                    return "--sent-serial takes number, text, long1, long2, flag1 or flag2";
                o.sent_serial = s;
                o.sent.clear();
                return std::nullopt;
            }
            case kRcvd: {
                // A second --rcvd starts over; otherwise its fields would count with the first
                // one's towards the limit of two.
                o.received.clear();
                std::string_view rest = text;
                // Takes one name per pass. For "number,text" the first comma is at 6, so "number"
                // is stored and rest becomes "text"; then no comma is found, substr(0, npos) takes
                // all of rest, and the loop ends.
                for (;;) {
                    const std::size_t comma = rest.find(',');
                    logfile::Source s;
                    // The count is tested before the name, so "number,text,long1" is refused on
                    // the third pass whatever the third name is.
                    if (o.received.size() == 2 ||
                        !logfile::source_of_name(rest.substr(0, comma), s))
                        return "--rcvd takes FIELD or FIELD,FIELD, each number, text, long1, "
                               "long2, flag1 or flag2";
                    o.received.push_back(s);
                    if (comma == std::string_view::npos) break;
                    // A comma in last place makes comma + 1 equal to the size, which substr
                    // allows; the next pass then looks up an empty name.
                    rest = rest.substr(comma + 1);
                }
                return std::nullopt;
            }
            case kLayout: {
                const std::string layout = logfile::upper_case(text);
                if (layout == "UNIVERSAL") {
                    o.layout = logfile::CabrilloLayout::universal;
                } else if (layout == "CQWW") {
                    o.layout = logfile::CabrilloLayout::cqww;
                } else {
                    return "--layout takes universal or cqww";
                }
                return std::nullopt;
            }
            case kMap: {
                // Parsed into a local first, so a refused mapping leaves o.freq as it was.
                logfile::Mapping m;
                std::string error;
                if (!logfile::parse_mapping(text, m, error)) return error;
                // A mapping can parse well and still aim at another target; o.freq is used only as
                // a frequency, so those are turned away with a pointer to the right options.
                if (m.target != logfile::Target::freq)
                    return "--map: logcab maps FREQ only (the exchanges: --sent-serial, --rcvd)";
                o.freq = m;
                return std::nullopt;
            }
            case kMode:
                if (!logfile::parse_contact_mode(text, o.mode)) return "--mode takes CW or SSB";
                return std::nullopt;
            case kDupe: {
                const std::string dupe = logfile::upper_case(text);
                if (dupe == "BAND") {
                    o.dupe = Dupe::band;
                } else if (dupe == "BAND-MODE") {
                    o.dupe = Dupe::band_mode;
                } else {
                    return "--dupe takes band or band-mode";
                }
                return std::nullopt;
            }
            case kBreak: {
                int minutes = 0;
                bool ok = !text.empty() && text.size() <= 4;
                for (char c : text) {
                    ok = ok && c >= '0' && c <= '9';
                    minutes = minutes * 10 + (c - '0');
                }
                // The range is tested apart from the digits: "0" and "1441" are all digits and
                // still refused, while "0030" is taken as 30. The upper end, 1440, is one day.
                if (!ok || minutes < 1 || minutes > 1440)
                    return "--break takes a number of minutes from 1 to 1440";
                o.break_minutes = minutes;
                return std::nullopt;
            }
            case kClaimedScore: {
                bool ok = !text.empty() && text.size() <= 12;
                for (char c : text)
                    ok = ok && c >= '0' && c <= '9';
                if (!ok) return "--claimed-score takes a whole number of up to 12 digits";
                // Kept as text and never turned into a number, so the header shows the digits just
                // as given, leading zeros included.
                o.claimed_score = std::string(text);
                return std::nullopt;
            }
            case kOperators:
                // The header texts refuse an empty value because write_header takes an empty
                // string as not given and leaves its tag out. Of these texts only the operators
                // are put in upper case.
                if (auto e = header_text("--operators", text, kMaxHeaderText)) return e;
                o.operators = logfile::upper_case(text);
                return std::nullopt;
            case kName:
                if (auto e = header_text("--name", text, kMaxHeaderText)) return e;
                o.operator_name = std::string(text);
                return std::nullopt;
            case kClub:
                if (auto e = header_text("--club", text, kMaxHeaderText)) return e;
                o.club = std::string(text);
                return std::nullopt;
            case kEmail:
                if (auto e = header_text("--email", text, kMaxHeaderText)) return e;
                o.email = std::string(text);
                return std::nullopt;
            case kLocation:
                if (auto e = header_text("--location", text, kMaxHeaderText)) return e;
                o.location = std::string(text);
                return std::nullopt;
            case kSoapbox:
                if (auto e = header_text("--soapbox", text, kMaxHeaderText)) return e;
                o.soapbox.emplace_back(text);
                return std::nullopt;
            case kAddress:
                if (auto e = header_text("--address", text, kMaxAddressText)) return e;
                // Tested before the line is added, so the sixth is taken and the seventh refused.
                if (o.address.size() == kMaxAddressLines)
                    return "--address is taken at most 6 times";
                o.address.emplace_back(text);
                return std::nullopt;
        }
        // The categories' codes are computed, so they are handled by range: --category-power
        // arrives as kCategory + 3 and fills categories[3]. A code that matches neither a case nor
        // this range ends in nullopt, so a new table row without a case would be accepted and do
        // nothing.
        if (code >= kCategory && code < kCategory + 7) {
            const logfile::CabrilloCategory& c = logfile::kCabrilloCategories[code - kCategory];
            // An empty result means the value is not allowed. What gets stored is the text
            // returned here, not the user's own spelling.
            const std::string_view v = logfile::cabrillo_category_value(c, text);
            if (v.empty()) {
                std::string values;
                for (std::string_view allowed : c.values)
                    values += (values.empty() ? "" : ", ") + std::string(allowed);
                // Rebuilds the option's name from the header tag, so CATEGORY-POWER is reported as
                // --category-power. This holds only while the table's option names are the tags in
                // lower case.
                std::string option = "--" + std::string(c.tag);
                for (char& ch : option)
                    ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
                return option + " takes " + values;
            }
            o.categories[code - kCategory] = std::string(v);
        }
        return std::nullopt;
    };
    logfile::CommandLine line = logfile::read_options(kProgram, "l", kLong, read, argc, argv);
    if (line.name) o.name = *line.name;
    // Needed options are looked for only when the line asks for a run, so another request, or an
    // error already found, keeps its own answer.
    if (line.request == logfile::CommandLine::Request::kRun) {
        // Names only the first one missing, in this order. Empty can stand for not given because
        // read refuses empty values for --contest, --call and --sent. The exchange needs both
        // tests, since --sent-serial clears sent.
        const char* missing = o.contest.empty()                  ? "--contest"
                              : o.call.empty()                   ? "--call"
                              : o.sent.empty() && !o.sent_serial ? "--sent or --sent-serial"
                              : o.received.empty()               ? "--rcvd"
                                                                 : nullptr;
        if (missing) {
            line.request = logfile::CommandLine::Request::kUsageError;
            line.message = std::string(missing) + " is needed";
        }
    }
    return line;
}

// Only a usage error gives false; any other request, not just a run, gives true. error receives
// the line's message in either case, so go by the result and not by whether error is empty.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    const logfile::CommandLine line = read_command_line(argc, argv, o);
    error = line.message;
    return line.request != logfile::CommandLine::Request::kUsageError;
}

}  // namespace logcab
