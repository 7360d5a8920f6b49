// Running a real program with a terminal for its standard input and output,
// the way a user at a console runs it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct TerminalResult {
    int exit_status = -1;  // -1 when a signal ended it
    std::string screen;    // all the terminal got, after its line discipline (LF as CR LF)
    std::string err;       // all it wrote to standard error, which is a pipe
};

// Runs program with args in the folder cwd, with a new pseudo-terminal (in
// its usual modes: echo, LF shown as CR LF) as its controlling terminal,
// standard input and standard output. What is typed goes in once standard
// error has shown type_after (at once when that is empty; after 20 s when
// it never does), so that the echo lands where a user's typing would.
TerminalResult run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& cwd, std::string_view typed = {},
                               std::string_view type_after = {});

}  // namespace test_support
