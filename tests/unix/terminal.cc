#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support.h"

namespace test_support {

namespace {

// Appends what fd holds now to text; false at its end or on an error.
bool drain(int fd, std::string& text) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace

TerminalResult run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& cwd, std::string_view typed,
                               std::string_view type_after) {
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(command);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // The test keeps the terminal open until the program has ended, so that
    // nothing it wrote is lost when its side closes.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    int err[2];
    if (slave < 0 || ::pipe(err) != 0) throw std::runtime_error("no terminal or pipe");

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(err[1], 2);
        for (int fd : {master, slave, err[0], err[1]})
            ::close(fd);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);

    TerminalResult result;
    bool err_open = true;
    bool ended = false;
    bool to_type = !typed.empty();
    int status = 0;
    // A prompt that never comes fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended || err_open) {
        if (to_type && (type_after.empty() || result.err.find(type_after) != std::string::npos ||
                        std::chrono::steady_clock::now() > give_up)) {
            if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                throw std::runtime_error("typing failed");
            to_type = false;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {err[0], POLLIN, 0}};
        ::poll(fds, err_open ? 2 : 1, 20);
        drain(master, result.screen);
        if (err_open && !drain(err[0], result.err)) err_open = false;
        if (!ended) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) ended = true;
            if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        }
    }
    // The program has ended: with the last side of the terminal closed, the
    // master reads what is left and then fails.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) & ~O_NONBLOCK);
    drain(master, result.screen);
    ::close(master);
    ::close(err[0]);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

}  // namespace test_support
