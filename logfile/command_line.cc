/*
 * Picks a name out of a program's arguments, turns it into a base name and an input file, and
 * prints the version and the failure messages. completed_name asks the file system through stat;
 * the other name functions work on the text alone. Names travel as string_views, which need not
 * end in a zero byte, so each print passes size and pointer to "%.*s". The two failure functions
 * return 1 for the caller to pass on as the run's status.
 */
#include "logfile/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace logfile {

namespace {

// Only text is folded to lower case, so an ending has to be given in lower case: ".BIN" as the
// ending would match nothing.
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

bool names_a_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Only ENOENT counts as nothing there. Any other stat failure, such as a directory that may not be
// searched, leaves the question open and gives false.
bool names_nothing(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

// The name is a view into argv, not a copy. A lone "--" leaves it unset, while an empty first
// argument sets it to an empty name.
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

void print_version(std::FILE* out, std::string_view program) {
    std::fprintf(out, "%.*s (contestlog) %s\n", static_cast<int>(program.size()), program.data(),
                 CONTESTLOG_VERSION);
}

CompletedName completed_name(std::string_view name, std::string_view extension,
                             std::span<const std::string_view> endings) {
    std::string whole(name);
    CompletedName as_typed{whole, whole + std::string(extension)};
    // The typed name stands unless stat clearly reports NAME.extension as missing, so an existing
    // contest.bin.bin wins over contest.bin.
    if (!names_nothing(as_typed.input)) return as_typed;
    for (const std::string_view ending : endings) {
        if (!ends_with_any_case(name, ending) || !names_a_file(whole)) continue;
        std::string base = whole.substr(0, whole.size() - ending.size());
        // With extension ".bin", "contest.res" gives base "contest" and input "contest.bin".
        // "CONTEST.BIN" stays the input as typed, since a rebuilt "CONTEST.bin" may be another
        // file where case counts.
        std::string input =
            ends_with_any_case(name, extension) ? whole : base + std::string(extension);
        return {std::move(base), std::move(input)};
    }
    return as_typed;
}

std::string base_name_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    // Only '/' ends a component. In "..\LOG.BIN" the backslash is an ordinary character, and the
    // search for the cut starts at it, after the two leading dots.
    std::size_t i = slash == std::string_view::npos ? 0 : slash + 1;
    while (i < name.size() && name[i] == '.')
        ++i;
    // Without a further dot, find gives npos and substr keeps the whole name.
    return std::string(name.substr(0, name.find('.', i)));
}

void print_reason(std::FILE* err, std::string_view program, std::string_view file, int error) {
    std::fprintf(err, "%.*s: %.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(file.size()), file.data(), std::strerror(error));
}

// The errno value comes in as an argument because the print and flush below may change errno
// before the reason is looked up.
int open_failure(const Console& console, std::string_view program, std::string_view file,
                 int error) {
    std::fprintf(console.out, "cannot open %.*s\n", static_cast<int>(file.size()), file.data());
    std::fflush(console.out);
    print_reason(console.err, program, file, error);
    return 1;
}

int failure(const Console& console, std::string_view what, std::string_view file,
            std::string_view reason) {
    std::fflush(console.out);
    std::fprintf(console.err, "cannot %.*s %.*s: %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(file.size()), file.data(),
                 static_cast<int>(reason.size()), reason.data());
    return 1;
}

}  // namespace logfile
