// A signal that ends a run removes the temporary files of its outputs,
// whichever thread makes them: one made on a thread that takes no signal,
// while another takes the signal, is not left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "logfile/file_io.h"
#include "logfile/processors.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

TEST(OutputSignals, ATemporaryFileMadeOnAnotherThreadIsRemoved) {
    ScratchDir dir;
    const std::string target = (dir / "out.txt").string();
    std::mt19937 random(20261221);
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The run: a thread that takes no signal makes and drops the
            // temporary file of an output again and again; this one waits
            // for the signal.
            logfile::remove_temporary_files_on_signals();
            std::atomic<bool> started{false};
            std::thread maker = logfile::quiet_thread([&] {
                for (;;) {
                    logfile::OutputFile out;
                    if (!out.open(target)) ::_exit(3);
                    started.store(true);
                }
            });
            while (!started.load()) {
            }
            for (;;)
                ::pause();
        }
        // Once the child runs, the signal at a moment of its loop.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 3000)(random)));
        ::kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            ADD_FAILURE() << "round " << round << ": " << entry.path().filename() << " left behind";
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            fs::remove(entry.path());
    }
}

}  // namespace
