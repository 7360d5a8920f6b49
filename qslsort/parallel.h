// Work shared out over a few threads, for the passes of a run over a big
// label file. Each task writes only its own part of the results, so that
// what a run gives never depends on how many threads did it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "logfile/processors.h"

namespace qslsort {

// The threads for a run when none are asked for: as many as it may run on
// (its affinity), up to 8 (beyond that the passes wait on memory, not on
// work).
inline unsigned default_threads() {
    return static_cast<unsigned>(logfile::usable_processors(8));
}

// Threads kept for the passes of a run, so that each pass does not make
// threads of its own and wait at its end for them to go (a thread that
// ends gives back its stack first, which on a busy machine costs as much
// as a pass). for_each() is logfile::parallel_for on them: task(i) for every i
// below count, or task(i, worker) with worker from 0 (the caller) to
// threads() - 1; the first exception of a task is thrown once every
// thread has stopped. One thread drives a crew at a time. Where the system
// gives fewer threads, those it gave do the work; after stop(), the caller
// alone.
class Crew {
  public:
    explicit Crew(unsigned threads) {
        const unsigned extra = threads > 1 ? threads - 1 : 0;
        try {
            workers_.reserve(extra);
            for (unsigned w = 1; w <= extra; ++w)
                workers_.push_back(logfile::quiet_thread([this, w] { serve(w); }));
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        stop();
        for (std::thread& thread : workers_)
            thread.join();
    }

    unsigned threads() const { return stopped_ ? 1 : static_cast<unsigned>(workers_.size()) + 1; }

    template <class Task>
    void for_each(std::size_t count, Task&& task) {
        logfile::TaskShare<std::remove_reference_t<Task>> share(count, task);
        if (threads() <= 1 || count <= 1) {
            share.work(0);
            share.rethrow();
            return;
        }
        const std::function<void(unsigned)> work = [&share](unsigned worker) {
            share.work(worker);
        };
        const Joined joined(*this, work);
        work(0);
        joined.wait();
        share.rethrow();
    }

    // Runs job(worker) once on each of the workers, from 1 to threads() -
    // 1, while the caller goes on; wait() returns once every one is done.
    // The job catches its own exceptions.
    class Joined {
      public:
        Joined(Crew& crew, const std::function<void(unsigned)>& job) : crew_(crew) {
            const std::lock_guard<std::mutex> hold(crew_.lock_);
            if (crew_.stopped_) return;
            crew_.job_ = &job;
            crew_.busy_ = crew_.workers_.size();
            ++crew_.round_;
            crew_.work_.notify_all();
        }
        Joined(const Joined&) = delete;
        Joined& operator=(const Joined&) = delete;
        ~Joined() { wait(); }

        void wait() const {
            std::unique_lock<std::mutex> hold(crew_.lock_);
            crew_.done_.wait(hold, [this] { return crew_.busy_ == 0; });
            crew_.job_ = nullptr;
        }

      private:
        Crew& crew_;
    };

    // The workers end (once a job under way is done); the crew's work is
    // then done by the caller alone.
    void stop() {
        const std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        work_.notify_all();
    }

  private:
    void serve(unsigned worker) {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(unsigned)>* job = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock_);
                work_.wait(hold, [&] { return stopped_ || round_ != seen; });
                if (round_ == seen) return;  // stopped, nothing left to do
                seen = round_;
                job = job_;
            }
            (*job)(worker);
            const std::lock_guard<std::mutex> hold(lock_);
            if (--busy_ == 0) done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_;  // a new round, or stop
    std::condition_variable done_;  // the round's last worker is done
    const std::function<void(unsigned)>* job_ = nullptr;
    std::uint64_t round_ = 0;
    std::size_t busy_ = 0;  // workers still at the round's job
    bool stopped_ = false;
    std::vector<std::thread> workers_;  // last: its threads start once the rest is there
};

// Tasks 0 to count - 1, taken in the order of their numbers by the
// workers of a crew while this thread uses what they give, in the same
// order: wait(i) returns once task i is done, after doing it, or tasks
// after it, itself while no other thread is free to. A task's exception is
// thrown by the wait() that meets it.
class TaskLine {
  public:
    TaskLine(Crew& crew, std::size_t count, std::function<void(std::size_t)> task)
        : task_(std::move(task)),
          count_(count),
          done_(new std::atomic<bool>[count]()),
          serve_([this](unsigned) {
              while (run_next()) {
              }
          }),
          joined_(crew, serve_) {}
    TaskLine(const TaskLine&) = delete;
    TaskLine& operator=(const TaskLine&) = delete;
    ~TaskLine() {
        next_.store(count_);
        joined_.wait();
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
    std::function<void(unsigned)> serve_;
    Crew::Joined joined_;  // last: the workers start once the rest is there
};

}  // namespace qslsort
