// The crew that qslsort's passes share, and the task line on it: every
// task done once, on the threads it says, round after round on the same
// threads, which take no signal; a task's exception at the caller, with
// the crew still of use; after stop(), the caller alone.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qslsort/parallel.h"

namespace {

TEST(Crew, EveryTaskOnceRoundAfterRound) {
    for (const unsigned threads : {1u, 2u, 8u}) {
        qslsort::Crew crew(threads);
        EXPECT_EQ(crew.threads(), threads);
        // Rounds of several sizes on the same threads: none, one, fewer
        // tasks than threads, many more.
        for (const std::size_t count : {0u, 1u, 3u, 1000u, 5u, 20000u}) {
            std::vector<std::atomic<int>> done(count);
            std::atomic<bool> worker_in_range{true};
            crew.for_each(count, [&](std::size_t i, unsigned worker) {
                if (worker >= crew.threads()) worker_in_range = false;
                ++done[i];
            });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(done[i].load(), 1) << threads << " threads, " << count << " tasks, " << i;
            EXPECT_TRUE(worker_in_range) << threads << " threads, " << count << " tasks";
        }
    }
}

TEST(Crew, SharesTheWorkAmongItsThreads) {
    // Tasks that wait until two threads have each taken one: done only if
    // the crew runs them side by side.
    qslsort::Crew crew(2);
    std::atomic<int> started{0};
    crew.for_each(2, [&](std::size_t) {
        ++started;
        while (started.load() < 2)
            std::this_thread::yield();
    });
    EXPECT_EQ(started.load(), 2);
}

// The run's own threads take no signal that ends it: those reach only the
// thread that makes and renames the outputs, which holds them meanwhile.
TEST(Crew, ItsThreadsTakeNoSignal) {
    qslsort::Crew crew(4);
    std::atomic<int> workers{0}, open_to_signals{0};
    const auto check = [&] {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (!sigismember(&mask, sig)) ++open_to_signals;
    };
    // (The caller's task waits for a worker to have taken one.)
    crew.for_each(8, [&](std::size_t, unsigned worker) {
        if (worker == 0) {
            while (workers.load() == 0)
                std::this_thread::yield();
            return;
        }
        check();
        ++workers;
    });
    EXPECT_GT(workers.load(), 0);
    std::thread quiet = logfile::quiet_thread(check);
    quiet.join();
    EXPECT_EQ(open_to_signals.load(), 0);
    // The caller's own mask is as it was.
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
}

TEST(Crew, ATasksExceptionReachesTheCallerAndTheCrewGoesOn) {
    qslsort::Crew crew(4);
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(crew.for_each(100,
                               [&](std::size_t i) {
                                   ++ran;
                                   if (i == 7) throw std::runtime_error("task 7");
                               }),
                 std::runtime_error);
    EXPECT_LE(ran.load(), 100u);
    // The next round is whole.
    std::atomic<std::size_t> sum{0};
    crew.for_each(100, [&](std::size_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 4950u);
}

TEST(Crew, AfterStopTheCallerAlone) {
    qslsort::Crew crew(4);
    crew.stop();
    EXPECT_EQ(crew.threads(), 1u);
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t done = 0;
    bool elsewhere = false;
    crew.for_each(50, [&](std::size_t, unsigned worker) {
        elsewhere = elsewhere || worker != 0 || std::this_thread::get_id() != caller;
        ++done;
    });
    EXPECT_EQ(done, 50u);
    EXPECT_FALSE(elsewhere);
}

TEST(Crew, TwoCrewsDrivenAtOnce) {
    // As qslsort reads its labels on one crew while it builds its country
    // index on another.
    qslsort::Crew first(4), second(4);
    std::atomic<std::size_t> a{0}, b{0};
    std::thread other([&] {
        for (int round = 0; round < 50; ++round)
            first.for_each(64, [&](std::size_t) { ++a; });
    });
    for (int round = 0; round < 50; ++round)
        second.for_each(64, [&](std::size_t) { ++b; });
    other.join();
    EXPECT_EQ(a.load(), 50u * 64);
    EXPECT_EQ(b.load(), 50u * 64);
}

// Tasks of a line, used in their order as they come done: each one's
// result is there at its wait, on any number of threads, a stopped crew
// among them.
TEST(TaskLine, EachTaskDoneByItsWait) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        for (const bool stopped : {false, true}) {
            qslsort::Crew crew(threads);
            if (stopped) crew.stop();
            constexpr std::size_t kTasks = 500;
            std::vector<std::atomic<int>> done(kTasks);
            {
                qslsort::TaskLine line(crew, kTasks, [&](std::size_t i) { ++done[i]; });
                for (std::size_t i = 0; i < kTasks; ++i) {
                    line.wait(i);
                    ASSERT_EQ(done[i].load(), 1) << threads << " threads, task " << i;
                }
            }
            // The crew is free again once the line is gone.
            std::atomic<std::size_t> after{0};
            crew.for_each(10, [&](std::size_t) { ++after; });
            EXPECT_EQ(after.load(), 10u);
        }
    }
}

TEST(TaskLine, ATasksExceptionAtAWaitNoLaterThanItsOwn) {
    qslsort::Crew crew(3);
    qslsort::TaskLine line(crew, 20, [](std::size_t i) {
        if (i == 5) throw std::runtime_error("task 5");
    });
    // (A wait before it may meet it already, once task 5 has run.)
    std::size_t thrown_at = 20;
    for (std::size_t i = 0; i < 20 && thrown_at == 20; ++i) {
        try {
            line.wait(i);
        } catch (const std::runtime_error&) {
            thrown_at = i;
        }
    }
    EXPECT_LE(thrown_at, 5u);
}

}  // namespace
