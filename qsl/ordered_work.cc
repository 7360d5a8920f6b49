#include "qsl/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "logfile/processors.h"

namespace qsl {

namespace {

class OrderedWork {
  public:
    // Without memory for its list of rooms it is not ready() and must not be
    // used.
    OrderedWork(std::size_t n, std::size_t rooms)
        : n_(n), rooms_(rooms), made_(new (std::nothrow) std::size_t[rooms]()) {}
    bool ready() const { return made_ != nullptr; }

    // A worker: makes the next item not yet claimed, as soon as its room
    // is free, until none is left.
    void work(const std::function<void(std::size_t, std::size_t)>& make) {
        std::unique_lock lock(mutex_);
        while (next_ < n_) {
            const std::size_t item = next_++;
            freed_.wait(lock, [&] { return item < taken_ + rooms_; });
            lock.unlock();
            make(item, item % rooms_);
            lock.lock();
            made_[item % rooms_] = item + 1;
            made_signal_.notify_one();
        }
    }

    // The calling thread: takes each item once it is made, and frees its
    // room.
    void take_all(const std::function<void(std::size_t, std::size_t)>& take) {
        for (std::size_t item = 0; item < n_; ++item) {
            {
                std::unique_lock lock(mutex_);
                made_signal_.wait(lock, [&] { return made_[item % rooms_] == item + 1; });
            }
            take(item, item % rooms_);
            {
                std::lock_guard lock(mutex_);
                taken_ = item + 1;
            }
            freed_.notify_all();
        }
    }

  private:
    const std::size_t n_;
    const std::size_t rooms_;
    std::mutex mutex_;
    std::condition_variable made_signal_;  // an item was made
    std::condition_variable freed_;        // an item was taken, its room free
    std::size_t next_ = 0;                 // the first item not claimed by a worker
    std::size_t taken_ = 0;                // items taken so far
    std::unique_ptr<std::size_t[]> made_;  // by room: the item made there last, + 1
};

}  // namespace

void do_in_order(std::size_t n, std::size_t workers, std::size_t rooms,
                 const std::function<void(std::size_t, std::size_t)>& make,
                 const std::function<void(std::size_t, std::size_t)>& take) {
    rooms = std::max<std::size_t>(rooms, 1);
    OrderedWork work(n, rooms);
    std::vector<std::thread> threads;
    try {
        if (work.ready()) threads.reserve(std::min(workers, n));
        while (work.ready() && threads.size() < workers && threads.size() < n)
            threads.push_back(logfile::quiet_thread([&] { work.work(make); }));
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started do the work.
    } catch (const std::bad_alloc&) {
        // Nor memory for their list: the calling thread does it.
    }
    if (threads.empty()) {
        for (std::size_t item = 0; item < n; ++item) {
            make(item, 0);
            take(item, 0);
        }
        return;
    }
    work.take_all(take);
    for (std::thread& t : threads)
        t.join();
}

}  // namespace qsl
