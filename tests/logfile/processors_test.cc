// Work shared out among threads: every task done once, on the threads it
// says; a task's exception at the caller once all have stopped; and the
// threads it starts take no signal that ends the run.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "logfile/processors.h"

namespace {

TEST(ParallelFor, EveryTaskOnceOnTheThreadsItSays) {
    for (const unsigned threads : {1u, 2u, 8u}) {
        for (const std::size_t count : {0u, 1u, 3u, 5000u}) {
            std::vector<std::atomic<int>> done(count);
            std::atomic<bool> worker_in_range{true};
            logfile::parallel_for(threads, count, [&](std::size_t i, unsigned worker) {
                if (worker >= threads) worker_in_range = false;
                ++done[i];
            });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(done[i].load(), 1) << threads << " threads, " << count << " tasks, " << i;
            EXPECT_TRUE(worker_in_range) << threads << " threads, " << count << " tasks";
        }
    }
}

TEST(ParallelFor, ATasksExceptionReachesTheCaller) {
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(logfile::parallel_for(4, 1000,
                                       [&](std::size_t i) {
                                           ++ran;
                                           if (i == 7) throw std::runtime_error("task 7");
                                       }),
                 std::runtime_error);
    EXPECT_LE(ran.load(), 1000u);
}

// A signal that ends the run must reach the thread that makes and renames
// the outputs, which holds it while it does: its handler, run on another
// thread, would end the run with a temporary file just made.
TEST(ParallelFor, ItsThreadsTakeNoSignal) {
    std::atomic<int> others{0}, open_to_signals{0};
    const auto check = [&] {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (!sigismember(&mask, sig)) ++open_to_signals;
    };
    // The caller's task waits until another thread has taken one.
    logfile::parallel_for(4, 8, [&](std::size_t, unsigned worker) {
        if (worker == 0) {
            while (others.load() == 0)
                std::this_thread::yield();
            return;
        }
        check();
        ++others;
    });
    EXPECT_GT(others.load(), 0);
    std::thread quiet = logfile::quiet_thread(check);
    quiet.join();
    EXPECT_EQ(open_to_signals.load(), 0);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
}

}  // namespace
