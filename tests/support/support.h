// What the tests share: running a real program in a scratch folder, and
// small file helpers.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The first line qsl writes in every run.
inline const std::string kQslBanner = "QSL PROGRAM by ZUTQ - Version 1.02\n";

// A command line in the form exec and getopt take it: pointers to the
// words of command and a null pointer after them, valid while command is.
std::vector<char*> argv_of(std::vector<std::string>& command);

struct ProgramResult {
    int exit_status = -1;  // the status the program ended with, -1 when a signal ended it
    int signal = 0;        // the signal that ended it, 0 when it ended by itself
    std::string out;       // all it wrote to standard output
    std::string err;       // all it wrote to standard error
};

// Runs program with args in the folder cwd, with stdin_data on its standard
// input, and waits for it. A non-empty wrapper (such as {"prlimit",
// "--as=100000000", "--"}) is put in front of the command.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, std::string_view stdin_data = {},
                          const std::vector<std::string>& wrapper = {});

// Starts program with args in the folder cwd, with nothing on its standard
// input and its output thrown away, and returns at once: the test looks at
// its files or signals it while it runs. wait_program collects its end.
pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd);
ProgramResult wait_program(pid_t pid);

// The names of the files in folder that are an output's temporary file
// (NAME.tmp-XXXXXX), in order.
std::vector<std::string> temporary_files(const std::filesystem::path& folder);

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of its scope.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A wrapper for run_program that runs the program under a limit of bytes
// on the size of every file it writes: a write past it fails with EFBIG
// ("File too large"), the way a full disk fails one with ENOSPC.
std::vector<std::string> file_size_limit(std::size_t bytes);

// A stream that keeps in memory what is written to it, for a program's
// console in an in-process test.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::FILE* file() { return file_; }
    // Everything written so far.
    std::string text();

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

std::string read_file(const std::filesystem::path& path);

// What a folder holds: each name with its bytes, "-> TARGET" for a
// symbolic link and "folder" for a folder, to compare a folder whole
// before and after a run.
std::map<std::string, std::string> folder_contents(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The text with every line feed written as CR LF, as the programs write
// their text files.
std::string dos(std::string_view text);

// The label file that the qsl at qsl_path writes for the example log and
// master list of the examples folder (made once, then kept).
const std::string& example_labels(const std::string& qsl_path,
                                  const std::filesystem::path& examples);

// True in the build with AddressSanitizer, where an address-space limit
// cannot be used.
constexpr bool sanitized_build() {
#ifdef CONTESTLOG_SANITIZED
    return true;
#else
    return false;
#endif
}

}  // namespace test_support
