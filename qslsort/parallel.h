// Work shared out over a few threads, for the passes of a run over a big
// label file. Each task writes only its own part of the results, so that
// what a run gives never depends on how many threads did it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "logfile/processors.h"

namespace qslsort {

using logfile::parallel_for;

// The threads for a run when none are asked for: as many as it may run on
// (its affinity), up to 8 (beyond that the passes wait on memory, not on
// work).
inline unsigned default_threads() {
    return static_cast<unsigned>(logfile::usable_processors(8));
}

// Tasks 0 to count - 1, taken in the order of their numbers by up to
// threads - 1 threads of their own while this thread uses what they give,
// in the same order: wait(i) returns once task i is done, after doing it,
// or tasks after it, itself while no other thread is free to. A task's
// exception is thrown by the wait() that meets it.
class TaskLine {
  public:
    TaskLine(unsigned threads, std::size_t count, std::function<void(std::size_t)> task)
        : task_(std::move(task)), count_(count), done_(new std::atomic<bool>[count]()) {
        try {
            const std::size_t extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
            pool_.reserve(extra);
            for (std::size_t t = 0; t < extra; ++t)
                pool_.emplace_back([this] {
                    while (run_next()) {
                    }
                });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    TaskLine(const TaskLine&) = delete;
    TaskLine& operator=(const TaskLine&) = delete;
    ~TaskLine() {
        next_.store(count_);
        for (std::thread& thread : pool_)
            thread.join();
    }

    void wait(std::size_t i) {
        while (!done_[i].load(std::memory_order_acquire)) {
            if (!run_next()) done_[i].wait(false, std::memory_order_acquire);
        }
        if (failed_.load(std::memory_order_acquire)) {
            const std::lock_guard<std::mutex> hold(failure_lock_);
            std::rethrow_exception(failure_);
        }
    }

  private:
    // Does the next task no thread has taken; false when none is left.
    bool run_next() {
        const std::size_t i = next_.fetch_add(1);
        if (i >= count_) return false;
        try {
            task_(i);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_lock_);
            if (!failure_) failure_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
        done_[i].store(true, std::memory_order_release);
        done_[i].notify_all();
        return true;
    }

    std::function<void(std::size_t)> task_;
    std::size_t count_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex failure_lock_;
    std::exception_ptr failure_;
    std::vector<std::thread> pool_;  // last: its threads end before the rest goes
};

}  // namespace qslsort
