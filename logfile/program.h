// The shell every program of the package runs in: its table of texts,
// --help and --version, the command line, the names of its files, the
// failures as they are reported, and the check that no output is one of the
// run's inputs.
//
// logdump, logpack and qsl keep the command line of the DOS programs they
// stand in for (parse_command_line); logadif, qslsheet and the programs to
// come take options anywhere on the line (read_options). The DOS programs'
// own messages stay theirs: the shell prints the reason that follows them.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logfile/console.h"
#include "logfile/file_io.h"

namespace logfile {

// A usage error's message about one argument: before, the argument, after.
struct Wording {
    std::string_view before;
    std::string_view after = {};
};

// A program as the shell shows it. Where two programs word a usage error
// differently, the difference is here, not in the code.
struct Program {
    std::string_view name;
    std::string_view help;  // the text of --help
    // A usage error is "NAME: MESSAGE", then usage, then usage_end, on
    // standard error.
    std::string_view usage = {};
    std::string_view usage_end = {};
    // -h and -V, besides --help and --version.
    bool help_letters = false;
    // The usage errors read_options finds itself. An unknown letter is
    // worded with the letter alone when unknown_letter has words, else as
    // any unknown option (the argument as given).
    Wording unknown_option = {};
    Wording unknown_letter = {};
    Wording missing_value = {};
    std::string_view no_name = {};
    std::string_view extra_name = {};
    std::string_view empty_name = {};  // none: an empty name is a name
};

// The table of a program that takes one label file, NAME.qsl: its help
// serves as its usage too, its usage errors are worded alike.
constexpr Program label_file_program(std::string_view name, std::string_view help) {
    return {
        .name = name,
        .help = help,
        .usage = help,
        .help_letters = true,
        .unknown_option = {"unknown option '", "'"},
        .missing_value = {"", " needs a value"},
        .no_name = "no label file given",
        .extra_name = "one label file only",
    };
}

struct CommandLine {
    enum class Request { kRun, kHelp, kVersion, kUsageError };
    Request request = Request::kRun;
    // The name, none when the command line holds none.
    std::optional<std::string_view> name;
    std::string message;  // of a usage error
};

// The command line of the DOS programs. Only the first argument can ask for
// help or the version, and only in exactly these spellings ("--help" or
// "-h", "--version"), so that every name that worked before works the same;
// "--" before a name lets the name itself be one of them. Arguments after
// the name are passed over.
CommandLine parse_command_line(int argc, char** argv);

// One option of a program's own, as read_options hands it on: its code
// (its letter, or the val of its long option) and its value (null for
// none). Returns the message of a usage error, or nothing to go on.
using OptionReader = std::function<std::optional<std::string>(int code, const char* value)>;

// The command line of the package's own programs: the options (letters
// as getopt takes them, ':' after one that takes a value; long options,
// --help and --version added) before or after the one name, whatever
// POSIXLY_CORRECT says; "--" ends the options, so that a name may begin
// with '-'. Stops at the first usage error, --help or --version.
CommandLine read_options(const Program& program, std::string_view letters,
                         std::span<const ::option> options, const OptionReader& read, int argc,
                         char** argv);

// Answers a command line that asks for no run: the help or
// "PROGRAM (contestlog) VERSION" on console.out (status 0), or the usage
// error on console.err (status 2). Nothing for a run.
std::optional<int> answer(const Program& program, const CommandLine& line, const Console& console);
int usage_error(const Program& program, std::string_view message, const Console& console);

// The name as the shell completes it: when NAME.extension cannot be found
// and NAME itself ends in one of the endings (in any case) and names a file,
// NAME without that ending is the base name, and NAME itself is the input
// when its ending is the input's extension (CONTEST.BIN from a DOS disk is
// the log). Otherwise NAME is the base name, as it always was. So
// "contest.bin" (what tab completion and *.bin give) names the log
// contest.bin, "my.log" names my.log.bin, and a name that worked before
// works the same. The endings of a log's name are ".bin" and ".res"; the
// label file's is ".qsl". The rule of logdump, logpack and the package's
// own programs.
struct CompletedName {
    std::string base;   // for the names of the outputs
    std::string input;  // the input file
};
inline constexpr std::string_view kLogEndings[] = {".bin", ".res"};
CompletedName completed_name(std::string_view name, std::string_view extension,
                             std::span<const std::string_view> endings = kLogEndings);

// The name cut before the first '.' of its last path component that follows
// the component's leading dots, as qsl has always cut it: LOG.BIN and LOG
// give LOG, ..\LOG.BIN gives ..\LOG, ../contest.2024/LOG.BIN gives
// ../contest.2024/LOG.
std::string base_name_of(std::string_view name);

// A failure, in the manner of warn(3): "PROGRAM: FILE: REASON" and a line
// feed on console.err, the reason for an errno value or given. console.out
// is flushed first, so that the lines come in order. Returns 1, the status
// of most failures.
int warn(const Console& console, std::string_view program, std::string_view file,
         std::string_view reason);
int warn(const Console& console, std::string_view program, std::string_view file, int error);
// The same line with a program's own words before the file: "WORDS FILE:
// REASON" ("cannot write LOG.res: ...", "QSL: unable to read LOG.bin: ...").
int warn_words(const Console& console, std::string_view words, std::string_view file,
               std::string_view reason);
int warn_words(const Console& console, std::string_view words, std::string_view file, int error);

// logdump's and logpack's failed open: "cannot open FILE" on standard
// output, then the reason as warn gives it. Returns 1.
int open_failure(const Console& console, std::string_view program, std::string_view file,
                 int error);

// A file of a run, for the check below: its name, and the id of the open
// file (none: the file the name names, when there is one).
struct RunFile {
    std::string_view name;
    std::optional<FileId> id = std::nullopt;
};
std::optional<FileId> id_of(const InputFile& file);

// An output that would be written over another file of the run: the
// output's place among the outputs, and the name of the other file.
struct Clash {
    std::size_t output;
    std::string_view other;
};

// The first output that is one of the inputs under another name (a hard or
// symbolic link); with outputs_apart also one that is an output before it,
// which for outputs not yet there is the place their links lead to (a link
// that points to no file yet). An input that is not there is not one.
std::optional<Clash> output_over_input(std::span<const std::string_view> outputs,
                                       std::span<const RunFile> inputs, bool outputs_apart = false);
// The same for the one output and the one input of most runs.
bool output_is_input(std::string_view output, const RunFile& input);

// The time SOURCE_DATE_EPOCH gives (text, null when it is not set) as
// date: a decimal count of seconds since 1970, at most last; without it,
// now. False for any other text.
bool source_date(const char* text, std::int64_t now, std::int64_t last, std::int64_t& date);

// 9999-12-31 23:59:59 UTC: a date of four digits of year ends here.
inline constexpr std::int64_t kLastFourDigitYear = 253402300799;

}  // namespace logfile
