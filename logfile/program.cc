/*
 * Carries a program from its arguments to its file names and its exit status. Parsing prints
 * nothing: it returns a CommandLine whose request answer() then turns into output and a status, or
 * into no value when the run should go on. Names are completed by looking at which files exist,
 * and outputs are compared with inputs by file identity, so that links and different spellings of
 * a path are seen through. The warning functions all end in one warn_words, which returns the
 * status 1 for the caller to pass on.
 */
#include "logfile/program.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "logfile/version.h"

namespace logfile {

namespace {

// The codes of --help and --version, apart from any option's letter or
// code.
constexpr int kHelpCode = 0x10000;
constexpr int kVersionCode = 0x10001;

// Only text is folded to lower case, so ending must be given in lower case: LOG.BIN matches
// ".bin", but nothing matches ".BIN".
bool ends_with_any_case(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    text.remove_prefix(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != ending[i]) return false;
    }
    return true;
}

// Symbolic links are followed, and anything but a folder counts, a device or pipe too.
bool names_a_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Only ENOENT counts as nothing there. After another failure, such as a folder that may not be
// searched, the file may exist, and completed_name keeps the name as typed.
bool names_nothing(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string worded(const Wording& wording, std::string_view argument) {
    std::string text(wording.before);
    text += argument;
    text += wording.after;
    return text;
}

CommandLine usage(std::string message) {
    CommandLine line;
    line.request = CommandLine::Request::kUsageError;
    line.message = std::move(message);
    return line;
}

// Where a file written at name lands: its symbolic links followed as an
// OutputFile follows them, also one that points to no file yet, in a folder
// with its own links resolved.
std::filesystem::path landing_path(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(follow_links(std::string(name)), ec);
    // weakly_canonical resolves the part of the path that exists and appends the rest, so an
    // output not yet made still gets a comparable path. If that fails, the path is only tidied as
    // text.
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

std::optional<FileId> id_of_name(std::string_view name) {
    FileId id;
    if (!file_id(std::string(name), id)) return std::nullopt;
    return id;
}

}  // namespace

// A missing name is not an error here: with no arguments, or with "--" alone, the request stays
// kRun and name stays empty, for the caller to deal with. The name is a view into argv.
CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    if (argc < 2) return line;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        line.request = CommandLine::Request::kHelp;
    } else if (first == "--version") {
        line.request = CommandLine::Request::kVersion;
    } else if (first == "--") {
        if (argc > 2) line.name = argv[2];
    } else {
        line.name = first;
    }
    return line;
}

CommandLine read_options(const Program& program, std::string_view letters,
                         std::span<const ::option> options, const OptionReader& read, int argc,
                         char** argv) {
    // '-' hands each name over in its place (as code 1), whatever
    // POSIXLY_CORRECT says; ':' tells a missing value from an unknown
    // option.
    std::string shorts = "-:";
    shorts += letters;
    if (program.help_letters) shorts += "hV";
    // Copied because getopt_long needs one array closed by an entry of zeros, with the two added
    // options inside it.
    std::vector<::option> longs(options.begin(), options.end());
    // Without help_letters the code lies outside the range of letters, which leaves 'h' and 'V'
    // free for options of the program's own.
    longs.push_back({"help", no_argument, nullptr, program.help_letters ? 'h' : kHelpCode});
    longs.push_back({"version", no_argument, nullptr, program.help_letters ? 'V' : kVersionCode});
    longs.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    // getopt_long keeps its place in globals: start afresh for every
    // command line (a test reads many), and report errors ourselves.
    optind = 0;
    opterr = 0;
    std::vector<std::string_view> names;
    int c;
    while ((c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1) {
        if (c == 1) {
            names.push_back(optarg);
        } else if (c == kHelpCode || (program.help_letters && c == 'h')) {
            line.request = CommandLine::Request::kHelp;
            return line;
        } else if (c == kVersionCode || (program.help_letters && c == 'V')) {
            line.request = CommandLine::Request::kVersion;
            return line;
        } else if (c == ':') {
            // A value can only be missing at the end of the command line, so the argument just
            // passed is the one that lacks it.
            return usage(worded(program.missing_value, argv[optind - 1]));
        } else if (c == '?') {
            // For an unknown long option getopt_long leaves optopt at 0, so the letter wording is
            // used only where there is a letter to show.
            if (optopt > 0 && optopt < 256 && !program.unknown_letter.before.empty()) {
                const char letter = static_cast<char>(optopt);
                return usage(worded(program.unknown_letter, {&letter, 1}));
            }
            return usage(worded(program.unknown_option, argv[optind - 1]));
        } else if (std::optional<std::string> message = read(c, optarg)) {
            return usage(std::move(*message));
        }
    }
    // The loop also ends at "--", with optind just past it; what follows is taken as names even
    // where it begins with '-'.
    for (int i = optind; i < argc; ++i)
        names.push_back(argv[i]);
    if (names.empty()) return usage(std::string(program.no_name));
    if (names.size() > 1) return usage(std::string(program.extra_name));
    if (names[0].empty() && !program.empty_name.empty())
        return usage(std::string(program.empty_name));
    line.name = names[0];
    return line;
}

// No value means that the run goes on; a number is the exit status to end with. A usage error
// leaves the switch and is reported below it.
std::optional<int> answer(const Program& program, const CommandLine& line, const Console& console) {
    switch (line.request) {
        case CommandLine::Request::kRun:
            return std::nullopt;
        case CommandLine::Request::kHelp:
            std::fwrite(program.help.data(), 1, program.help.size(), console.out);
            return 0;
        case CommandLine::Request::kVersion:
            // The name is a string_view, which need not end in a zero byte, so its length is
            // passed along with it.
            std::fprintf(console.out, "%.*s (contestlog) %s\n",
                         static_cast<int>(program.name.size()), program.name.data(),
                         CONTESTLOG_VERSION);
            return 0;
        case CommandLine::Request::kUsageError:
            break;
    }
    return usage_error(program, line.message, console);
}

int usage_error(const Program& program, std::string_view message, const Console& console) {
    std::fprintf(console.err, "%.*s: %.*s\n%.*s%.*s", static_cast<int>(program.name.size()),
                 program.name.data(), static_cast<int>(message.size()), message.data(),
                 static_cast<int>(program.usage.size()), program.usage.data(),
                 static_cast<int>(program.usage_end.size()), program.usage_end.data());
    return 2;
}

CompletedName completed_name(std::string_view name, std::string_view extension,
                             std::span<const std::string_view> endings) {
    std::string whole(name);
    CompletedName as_typed{whole, whole + std::string(extension)};
    // The completed name is tried first: if contest.bin.bin exists, typing contest.bin still means
    // that file, with contest.bin as the base.
    if (!names_nothing(as_typed.input)) return as_typed;
    for (const std::string_view ending : endings) {
        if (!ends_with_any_case(name, ending) || !names_a_file(whole)) continue;
        std::string base = whole.substr(0, whole.size() - ending.size());
        // With the extension ".bin", contest.bin is itself the input, while contest.res gives the
        // base contest and the input contest.bin. That input is not checked here, so opening it
        // may still fail.
        std::string input =
            ends_with_any_case(name, extension) ? whole : base + std::string(extension);
        return {std::move(base), std::move(input)};
    }
    return as_typed;
}

std::string base_name_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    std::size_t i = slash == std::string_view::npos ? 0 : slash + 1;
    while (i < name.size() && name[i] == '.')
        ++i;
    return std::string(name.substr(0, name.find('.', i)));
}

int warn_words(const Console& console, std::string_view words, std::string_view file,
               std::string_view reason) {
    std::fflush(console.out);
    std::fprintf(console.err, "%.*s %.*s: %.*s\n", static_cast<int>(words.size()), words.data(),
                 static_cast<int>(file.size()), file.data(), static_cast<int>(reason.size()),
                 reason.data());
    return 1;
}

int warn_words(const Console& console, std::string_view words, std::string_view file, int error) {
    return warn_words(console, words, file, std::strerror(error));
}

int warn(const Console& console, std::string_view program, std::string_view file,
         std::string_view reason) {
    // The colon is added to the program's name here, so that warn_words needs only one layout for
    // both kinds of message. The temporary string lives until the call returns.
    return warn_words(console, std::string(program) + ":", file, reason);
}

int warn(const Console& console, std::string_view program, std::string_view file, int error) {
    return warn(console, program, file, std::strerror(error));
}

int open_failure(const Console& console, std::string_view program, std::string_view file,
                 int error) {
    // The first line goes to console.out, which warn flushes before it writes the reason to
    // console.err. The error comes in as a value, so this printing cannot change it.
    std::fprintf(console.out, "cannot open %.*s\n", static_cast<int>(file.size()), file.data());
    return warn(console, program, file, error);
}

std::optional<FileId> id_of(const InputFile& file) {
    FileId id;
    if (!file.id(id)) return std::nullopt;
    return id;
}

// Takes the outputs in order and compares each with all inputs first, then, if asked, with the
// outputs before it. The view in the Clash is the caller's own name and lasts only as long as that
// does.
std::optional<Clash> output_over_input(std::span<const std::string_view> outputs,
                                       std::span<const RunFile> inputs, bool outputs_apart) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::optional<FileId> out_id = id_of_name(outputs[k]);
        if (out_id) {
            for (const RunFile& in : inputs) {
                // The id of the open file comes first, since its name may by now lead to another
                // file. An input without any id never equals out_id, which is known to be set
                // here.
                const std::optional<FileId> in_id = in.id ? in.id : id_of_name(in.name);
                if (in_id == out_id) return Clash{k, in.name};
            }
        }
        if (!outputs_apart) continue;
        for (std::size_t j = 0; j < k; ++j) {
            const std::optional<FileId> other_id = id_of_name(outputs[j]);
            // Ids decide only when both files exist. If either is missing, the paths where they
            // would land are compared, so a link to a file not yet made clashes with that file's
            // own name.
            const bool same = out_id && other_id
                                  ? out_id == other_id
                                  : landing_path(outputs[k]) == landing_path(outputs[j]);
            if (same) return Clash{k, outputs[j]};
        }
    }
    return std::nullopt;
}

bool output_is_input(std::string_view output, const RunFile& input) {
    return output_over_input({&output, 1}, {&input, 1}).has_value();
}

// Use date only when this returns true: for "12x" it has already been set to 12 when the text is
// refused. The bound last applies to the given text, not to now.
bool source_date(const char* text, std::int64_t now, std::int64_t last, std::int64_t& date) {
    if (text == nullptr) {
        date = now;
        return true;
    }
    const std::string_view digits(text);
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, date);
    // from_chars takes a minus sign and stops quietly at the first character that is no digit,
    // hence the checks of the first character and of ptr. A number too large for 64 bits shows in
    // ec.
    return !digits.empty() && digits[0] != '-' && ec == std::errc() && ptr == end && date <= last;
}

}  // namespace logfile
