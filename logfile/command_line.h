// The command line of a program that takes the base name of a log.
//
// Only the first argument can ask for help or the version, and only in
// exactly these spellings, so that every name that worked before works the
// same; "--" before a name lets the name itself be one of them.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logfile/console.h"

namespace logfile {

struct CommandLine {
    enum class Request { kRun, kHelp, kVersion };
    Request request = Request::kRun;
    // The name, none when the command line holds none.
    std::optional<std::string_view> name;
};

// "--help" or "-h", "--version", "--" followed by the name, or the name.
// Arguments after the name are passed over.
CommandLine parse_command_line(int argc, char** argv);

// "PROGRAM (contestlog) VERSION" and a line feed.
void print_version(std::FILE* out, std::string_view program);

// The name as the shell completes it: when NAME.extension cannot be found
// and NAME itself ends in one of the endings (in any case) and names a file,
// NAME without that ending is the base name, and NAME itself is the input
// when its ending is the input's extension (CONTEST.BIN from a DOS disk is
// the log). Otherwise NAME is the base name, as it always was. So
// "contest.bin" (what tab completion and *.bin give) names the log
// contest.bin, "my.log" names my.log.bin, and a name that worked before
// works the same. The endings of a log's name are ".bin" and ".res"; the
// label file's is ".qsl".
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

// "PROGRAM: FILE: REASON" and a line feed, the reason for an errno value.
void print_reason(std::FILE* err, std::string_view program, std::string_view file, int error);

// The failures of logdump and logpack, each the run's status 1:
// "cannot open FILE" on standard output and then the reason as print_reason
// gives it; and "cannot WHAT FILE: REASON" on standard error (what is "read"
// or "write"). Standard output is flushed first, so the lines come in order.
int open_failure(const Console& console, std::string_view program, std::string_view file,
                 int error);
int failure(const Console& console, std::string_view what, std::string_view file,
            std::string_view reason);

}  // namespace logfile
