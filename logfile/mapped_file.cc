#include "logfile/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

namespace logfile {

namespace {

// The mappings the handler answers for: a place each, taken and given
// back with atomics alone, as the handler reads them at any moment.
struct Guarded {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};  // 0 while the place is not in use
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> missing{false};  // pages past the file's end were read
};
constexpr int kGuarded = 16;
Guarded guarded[kGuarded];

std::uintptr_t page_size = 4096;
struct sigaction before_guard;  // the action the guard took the place of
std::once_flag guard_installed;
bool guard_works = false;

// A page of a mapped file that is no longer the file's (it was cut short)
// is replaced, with every page after it, by pages of zeros, and the read
// that found it goes on there. Any other SIGBUS gets the action it had
// before: the fault comes again and ends the program, and a SIGBUS that
// another process sent is sent again.
void on_bus_error(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) {
        for (Guarded& g : guarded) {
            const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = g.end.load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= end) continue;
            const std::uintptr_t page = at & ~(page_size - 1);
            if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                g.missing.store(true, std::memory_order_release);
                errno = saved;
                return;
            }
            break;
        }
    }
    ::sigaction(SIGBUS, &before_guard, nullptr);
    if (info->si_code <= 0) ::raise(signal);
    errno = saved;
}

void install_guard() {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) page_size = static_cast<std::uintptr_t>(size);
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    guard_works = ::sigaction(SIGBUS, &action, &before_guard) == 0;
}

int take_place() {
    for (int i = 0; i < kGuarded; ++i) {
        bool expected = false;
        if (guarded[i].taken.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept {
    *this = std::move(other);
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        slot_ = std::exchange(other.slot_, -1);
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
    }
    return *this;
}

MappedFile::~MappedFile() {
    unmap();
}

bool MappedFile::map(int fd, const struct stat& st) {
    unmap();
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    std::call_once(guard_installed, install_guard);
    if (!guard_works) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    const int slot = take_place();
    if (slot < 0) return false;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* const data = own < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        if (own >= 0) ::close(own);
        guarded[slot].taken.store(false);
        return false;
    }
    data_ = static_cast<const char*>(data);
    size_ = size;
    mapped_ = (size + page_size - 1) & ~(page_size - 1);
    slot_ = slot;
    fd_ = own;
    status_ = st;
    Guarded& g = guarded[slot];
    g.missing.store(false);
    g.end.store(reinterpret_cast<std::uintptr_t>(data) + mapped_, std::memory_order_release);
    g.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    return true;
}

bool MappedFile::changed() const {
    if (!data_) return false;
    if (guarded[slot_].missing.load(std::memory_order_acquire)) return true;
    struct stat now;
    if (::fstat(fd_, &now) != 0) return true;
    return now.st_size != status_.st_size || now.st_mtim.tv_sec != status_.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != status_.st_mtim.tv_nsec;
}

void MappedFile::unmap() {
    if (!data_) return;
    Guarded& g = guarded[slot_];
    g.begin.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(data_), mapped_);
    ::close(fd_);
    g.taken.store(false);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
    slot_ = -1;
    fd_ = -1;
}

}  // namespace logfile
