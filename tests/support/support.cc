/*
 * Runs real programs as child processes for tests and gives them folders, files and streams to
 * work on. A full run feeds and drains the child's pipes in one poll loop and reaps it afterwards,
 * while a started program stays on its own until its pid is waited for. In both, a child that
 * cannot enter its folder ends with 126 and one that cannot execute its program with 127.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace test_support {

namespace {

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// The pointers lead into the strings themselves, so command has to be complete before the call: a
// later push_back may move the words.
std::vector<char*> argv_of(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, std::string_view stdin_data,
                          const std::vector<std::string>& wrapper) {
    // With wrapper {"prlimit", "--"}, program "p" and args {"x"} the command is prlimit -- p x, so
    // argv[0] is the wrapper.
    std::vector<std::string> command = wrapper;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(command);

    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // A copy of in[1] left open in the child would keep it from ever seeing the end of its own
        // standard input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // A blocking write of large input could stall here while the child waits for its output to be
    // read, and neither would go on.
    set_nonblocking(in[1]);
    set_nonblocking(out[0]);
    set_nonblocking(err[0]);

    ProgramResult result;
    std::size_t sent = 0;
    int stdin_fd = in[1];
    // Closing at once gives the child end of file; -1 keeps the descriptor out of the poll set.
    if (stdin_data.empty()) {
        ::close(stdin_fd);
        stdin_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // Ends when both outputs are closed, not when the input is sent. A process the child leaves
    // behind with these outputs open keeps the loop waiting.
    while (out_open || err_open) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (stdin_fd >= 0) fds[n++] = {stdin_fd, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // POLLHUP counts too, though it was not asked for: the read below then gets the
            // remaining bytes, or 0 at the end.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == stdin_fd) {
                const ssize_t w =
                    ::write(stdin_fd, stdin_data.data() + sent, stdin_data.size() - sent);
                if (w > 0) sent += static_cast<std::size_t>(w);
                // An error other than a full pipe counts as all sent, which closes the pipe and
                // drops the rest.
                if (w < 0 && errno != EAGAIN) sent = stdin_data.size();
                if (sent == stdin_data.size()) {
                    ::close(stdin_fd);
                    stdin_fd = -1;
                }
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[i].fd == out[0] ? result.out : result.err)
                    .append(buf, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EAGAIN) {
                (fds[i].fd == out[0] ? out_open : err_open) = false;
            }
        }
    }
    if (stdin_fd >= 0) ::close(stdin_fd);
    ::close(out[0]);
    ::close(err[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by signal 9 gives signal 9 and leaves exit_status at -1.
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd) {
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(command);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        // If the caller had one of 0 to 2 closed, null may be that very number and has to stay
        // open.
        if (null > 2) ::close(null);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

ProgramResult wait_program(pid_t pid) {
    ProgramResult result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // For a pid already collected this returns the defaults, -1 and 0, which no ended program
        // gives.
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// A folder that cannot be opened gives an empty list, since the iterator then equals the end.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> temporary_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find(".tmp-") != std::string::npos) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::ScratchDir() {
    std::string templ =
        (std::filesystem::temp_directory_path() / "contestlog-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in templ, so path_ is taken from it afterwards.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator enters a folder only on the next increment, so the rights are added in
        // time. Links are skipped because permissions would follow them and change the target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

// The "--" ends prlimit's own options, so what follows is taken as the command.
std::vector<std::string> file_size_limit(std::size_t bytes) {
    return {"prlimit", "--fsize=" + std::to_string(bytes), "--"};
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> folder_contents(const std::filesystem::path& path) {
    std::map<std::string, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        // Tested before is_directory, which follows links and would report a link to a folder as a
        // folder.
        if (entry.is_symlink()) {
            names[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            names[name] = "folder";
        } else {
            names[name] = read_file(entry.path());
        }
    }
    return names;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A line that already ends in CR LF comes out as CR CR LF. The reserve is only an estimate of one
// line feed in 32 characters: 3200 characters reserve 3300.
std::string dos(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

Capture::Capture() : file_(::open_memstream(&data_, &size_)) {}

// The stream has to be closed before its buffer is freed, as fclose may still write to it.
Capture::~Capture() {
    std::fclose(file_);
    std::free(data_);
}

// data_ and size_ are current only after a flush or close.
std::string Capture::text() {
    std::fflush(file_);
    return {data_, size_};
}

// Kept by qsl_path alone: a later call with another examples folder gets the first result. The
// reference stays valid as the map grows.
const std::string& example_labels(const std::string& qsl_path,
                                  const std::filesystem::path& examples) {
    static std::map<std::string, std::string> made;
    const auto it = made.find(qsl_path);
    if (it != made.end()) return it->second;
    ScratchDir dir;
    std::filesystem::copy_file(examples / "contest.bin", dir / "contest.bin");
    std::filesystem::copy_file(examples / "master.qsl", dir / "master.qsl");
    const ProgramResult r = run_program(qsl_path, {"contest"}, dir.path());
    // A bad status only records a test failure and goes on. If contest.qsl is missing, read_file
    // throws before the map gets an entry.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return made[qsl_path] = read_file(dir / "contest.qsl");
}

}  // namespace test_support
