// The processors a run may use, and work shared out among them.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace logfile {

// The processors this process may run on (its affinity, as `taskset`
// sets it), at least 1 and at most most.
inline std::size_t usable_processors(std::size_t most) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const auto count = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::clamp<std::size_t>(count, 1, most);
}

// A thread for the run's own work, started with every signal blocked (but
// those of its own faults, which cannot be): a
// signal that ends the run then reaches the thread that makes and renames
// the outputs, which holds it while it does (OutputFile), and never
// another thread, whose handler would end the run there with a temporary
// file just made, or one output renamed of two.
template <class Function>
std::thread quiet_thread(Function&& function) {
    sigset_t all, before;
    sigfillset(&all);
    // Not the signals of a thread's own fault: the system cannot hold
    // them, and ends the program without its handler where they are
    // blocked (MappedFile answers SIGBUS for a file cut short).
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL})
        sigdelset(&all, fault);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        std::thread thread(std::forward<Function>(function));
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return thread;
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
}

// The tasks of one round, shared out: each thread that calls work() takes
// the next task until none is left, task(i), or task(i, worker) for a task
// that takes a second argument. The first exception that a task throws
// ends the round and is kept for rethrow().
template <class Task>
class TaskShare {
  public:
    TaskShare(std::size_t count, Task& task) : count_(count), task_(task) {}

    void work(unsigned worker) {
        try {
            for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
                if constexpr (std::is_invocable_v<Task&, std::size_t, unsigned>) {
                    task_(i, worker);
                } else {
                    task_(i);
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_lock_);
            if (!failure_) failure_ = std::current_exception();
            next_.store(count_, std::memory_order_relaxed);
        }
    }

    // Once every thread has stopped.
    void rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    const std::size_t count_;
    Task& task_;
    std::atomic<std::size_t> next_{0};
    std::exception_ptr failure_;
    std::mutex failure_lock_;
};

// Runs task(i) for every i below count on up to threads threads, this one
// among them, each taking the next i when it is free; a task that takes a
// second argument is told which of the threads runs it, task(i, worker)
// with worker from 0 to threads - 1 (for room of its own). The first
// exception that a task throws is thrown here, once every thread has
// stopped. Where the system gives no more threads, those it gave do the
// work.
template <class Task>
void parallel_for(unsigned threads, std::size_t count, Task&& task) {
    TaskShare<std::remove_reference_t<Task>> share(count, task);
    std::vector<std::thread> pool;
    const std::size_t extra =
        threads <= 1 || count <= 1 ? 0 : std::min<std::size_t>(threads, count) - 1;
    try {
        pool.reserve(extra);
        for (std::size_t t = 0; t < extra; ++t)
            pool.push_back(quiet_thread([&share, t] { share.work(static_cast<unsigned>(t + 1)); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    share.work(0);
    for (std::thread& thread : pool)
        thread.join();
    share.rethrow();
}

}  // namespace logfile
