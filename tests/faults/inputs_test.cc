// Inputs that cannot be read to their end, or that are no plain file: a
// read error in the middle of an input, a master list the user may not
// read, a log that comes through a pipe. A read error fails the run and
// replaces no output; a pipe reads as the file would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fault_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using fault_files::expect_as_before;
using fault_files::Files;
using fault_files::lay_out;
using fault_files::listing_of;
using fault_files::log_of;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

using test_support::kQslBanner;

// A master list of every other call of log_of, each worked on 40 m, so that
// a merge has new calls and new bands.
std::string master_of(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "K%07d      010000\r\n", 2 * i);
        text += line;
    }
    return text;
}

// Whether a command runs here at all.
bool runs(const std::vector<std::string>& command) {
    const auto r = run_program(command.front(), {command.begin() + 1, command.end()},
                               fs::temp_directory_path());
    return r.signal == 0 && r.exit_status == 0;
}

// The second read of the named input fails with EIO (strace injects the
// error). Each input is larger than 256 KB, so that the failure comes in
// its middle, after a first buffer full was read.
TEST(ReadErrors, FailTheRunAndReplaceNoOutput) {
    if (!runs({"strace", "-qq", "-o", "/dev/null", "true"}))
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    const std::string log = log_of(10000);
    const std::string small_log = log_of(100);
    const struct {
        const char* what;
        const char* program;
        Files inputs;
        std::vector<std::string> outputs;
        std::string failing;
        std::string err;
    } cases[] = {
        {"logdump",
         LOGDUMP_PATH,
         {{"LOG.bin", log}},
         {"LOG.res"},
         "LOG.bin",
         "cannot read LOG.bin: Input/output error\n"},
        {"logpack",
         LOGPACK_PATH,
         {{"LOG.res", listing_of(log_of(5000))}},
         {"LOG.bin"},
         "LOG.res",
         "cannot read LOG.res: Input/output error\n"},
        {"qsl",
         QSL_PATH,
         {{"master.qsl", master_of(20000)}, {"LOG.bin", small_log}},
         {"master.new", "LOG.qsl"},
         "master.qsl",
         "QSL: unable to read master.qsl: Input/output error\n"},
        {"qsl",
         QSL_PATH,
         {{"master.qsl", master_of(100)}, {"LOG.bin", log}},
         {"master.new", "LOG.qsl"},
         "LOG.bin",
         "QSL: unable to read LOG.bin: Input/output error\n"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.what) + " failing to read " + c.failing;
        ScratchDir dir;
        ASSERT_GT(c.inputs.at(c.failing).size(), 256u << 10) << what;
        Files before = c.inputs;
        for (const std::string& name : c.outputs)
            before[name] = "old " + name + "\r\n";
        lay_out(dir.path(), before);
        std::vector<std::string> wrapper;
        if (test_support::sanitized_build()) {
            // The leak check cannot run in a traced program.
            const char* options = std::getenv("ASAN_OPTIONS");
            wrapper = {"env", std::string("ASAN_OPTIONS=") + (options ? options : "") +
                                  (options && *options ? ":" : "") + "detect_leaks=0"};
        }
        for (const char* arg : {"strace", "-qq", "-f", "-o", "/dev/null", "-P"})
            wrapper.push_back(arg);
        wrapper.push_back((dir / c.failing).string());
        for (const char* arg : {"-e", "trace=read", "-e", "inject=read:error=EIO:when=2", "--"})
            wrapper.push_back(arg);
        const auto r = run_program(c.program, {"LOG"}, dir.path(), {}, wrapper);
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_status, 1) << what;
        EXPECT_EQ(r.err, c.err) << what;
        expect_as_before(dir.path(), before, what);
    }
}

// A master list that is there but that the user may not read ends the run
// before anything is written: going on would leave its calls out of
// master.new. As root the run is made as a user without the right.
TEST(UnreadableMasterList, EndsTheRun) {
    std::vector<std::string> wrapper;
    if (::geteuid() == 0) {
        wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        std::vector<std::string> probe = wrapper;
        probe.push_back("true");
        if (!runs(probe)) GTEST_SKIP() << "root, and setpriv cannot run a program as another user";
    }
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const Files readable = {{"LOG.bin", log_of(10)}, {"master.new", "old master.new\r\n"}};
    lay_out(dir.path(), readable);
    for (const auto& [name, bytes] : readable)
        fs::permissions(dir / name, static_cast<fs::perms>(0666));
    write_file(dir / "master.qsl", master_of(5));
    fs::permissions(dir / "master.qsl", static_cast<fs::perms>(0200));

    const auto r = run_program(QSL_PATH, {"LOG"}, dir.path(), {}, wrapper);
    if (r.exit_status == 126 || r.exit_status == 127)
        GTEST_SKIP() << "the other user cannot run " << QSL_PATH;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "QSL: unable to read master.qsl: Permission denied\n");
    EXPECT_EQ(r.out, kQslBanner);
    expect_as_before(dir.path(), readable, "master.qsl unreadable");
    EXPECT_EQ(read_file(dir / "master.qsl"), master_of(5));
    EXPECT_FALSE(fs::exists(dir / "LOG.qsl"));
}

// Writes bytes into a FIFO once a reader has opened it, in pieces of
// uneven size so that the reader gets them in fragments. finish() lets a
// writer whose reader never came go, and waits for it.
class FifoWriter {
  public:
    FifoWriter(fs::path path, std::string bytes)
        : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { write_all(); }) {}
    ~FifoWriter() { finish(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    void finish() {
        if (!thread_.joinable()) return;
        // Opening the other end unblocks the writer's open; closed at once,
        // it ends the writer's writes with EPIPE.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        thread_.join();
    }

  private:
    void write_all() {
        // A reader that goes early gives EPIPE, not a signal for the whole
        // test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(path_.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::size_t pieces[] = {1, 97, 300, 4096, 65536 + 11};
        std::size_t at = 0;
        for (int k = 0; at < bytes_.size(); ++k) {
            const std::size_t n = std::min(pieces[k % 5], bytes_.size() - at);
            const ssize_t w = ::write(fd, bytes_.data() + at, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            at += static_cast<std::size_t>(w);
        }
        ::close(fd);
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
    }

    fs::path path_;
    std::string bytes_;
    std::thread thread_;
};

// A log that comes through a pipe (a FIFO named NAME.bin) is read as the
// same log from a file: its header read, not sought past. Both runs give
// the same console output and the same files.
TEST(LogFromAPipe, ReadsAsFromAFile) {
    const std::string log = log_of(5000);
    const struct {
        const char* what;
        const char* program;
        Files others;  // the inputs besides the log
        std::vector<std::string> outputs;
    } cases[] = {
        {"logdump", LOGDUMP_PATH, {}, {"LOG.res"}},
        {"qsl", QSL_PATH, {{"master.qsl", master_of(300)}}, {"master.new", "LOG.qsl"}},
    };
    for (const auto& c : cases) {
        ScratchDir from_file;
        lay_out(from_file.path(), c.others);
        write_file(from_file / "LOG.bin", log);
        const auto expected = run_program(c.program, {"LOG"}, from_file.path());
        ASSERT_EQ(expected.exit_status, 0) << c.what << "\n" << expected.err;

        ScratchDir from_pipe;
        lay_out(from_pipe.path(), c.others);
        ASSERT_EQ(::mkfifo((from_pipe / "LOG.bin").c_str(), 0644), 0);
        FifoWriter writer(from_pipe / "LOG.bin", log);
        const auto r = run_program(c.program, {"LOG"}, from_pipe.path());
        writer.finish();
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.exit_status, 0) << c.what;
        EXPECT_EQ(r.out, expected.out) << c.what;
        EXPECT_EQ(r.err, expected.err) << c.what;
        for (const std::string& name : c.outputs)
            EXPECT_TRUE(read_file(from_pipe / name) == read_file(from_file / name))
                << c.what << ": " << name;
        EXPECT_TRUE(fs::is_fifo(from_pipe / "LOG.bin")) << c.what;
        EXPECT_EQ(temporary_files(from_pipe.path()), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
