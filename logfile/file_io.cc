#include "logfile/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace logfile {

namespace {

// The temporary files of the OutputFiles now open, for the signal handler:
// it may only read what is already there, so each slot points at a name
// that stays put until the slot is emptied.
constexpr int kTemporarySlots = 16;
std::atomic<const char*> temporary_files[kTemporarySlots];

int hold_temporary(const char* name) {
    for (int i = 0; i < kTemporarySlots; ++i) {
        const char* none = nullptr;
        if (temporary_files[i].compare_exchange_strong(none, name)) return i;
    }
    return -1;  // more files at once than slots: a signal leaves this one behind
}

void release_temporary(int slot) {
    if (slot >= 0) temporary_files[slot].store(nullptr);
}

extern "C" void remove_temporaries_and_end(int sig) {
    for (auto& slot : temporary_files) {
        if (const char* name = slot.load()) ::unlink(name);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// The path with its symbolic links followed to the file they end at, which
// need not exist. A loop of links is left as it is: the open then fails.
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link.starts_with('/') ? link : folder_of(path) + link;
    }
    return path;
}

// A name NAME.tmp-XXXXXX for the temporary file beside target, the name cut
// where the whole would be longer than a file name may be.
std::string temporary_name(const std::string& target) {
    const std::string folder = folder_of(target);
    std::string base = target.substr(folder.size());
    constexpr std::size_t kMaxBase = 200;
    if (base.size() > kMaxBase) base.resize(kMaxBase);
    return folder + base + ".tmp-XXXXXX";
}

}  // namespace

bool file_id(const std::string& path, FileId& id) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

void remove_temporary_files_on_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        // The handler ends the program: other signals wait until it has.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        struct sigaction old {};
        // A signal the program was started to ignore stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path) {
    discard();
    name_ = path;
    target_ = follow_links(path);
    temporary_.clear();
    error_ = 0;
    sealed_ = false;

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        // A loop of links, a folder that cannot be searched: no file to
        // replace and none to make.
        error_ = errno;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO is written, not replaced; a folder fails here.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else if (exists && ::access(target_.c_str(), W_OK) != 0) {
        // A file its owner has made read-only is not replaced behind their
        // back, any more than it would be written.
        error_ = errno;
        return false;
    } else {
        std::string name = temporary_name(target_);
        // No signal may come between making the temporary file and noting
        // it down for the handler, or the file would be left behind.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&ending, sig);
        ::sigprocmask(SIG_BLOCK, &ending, &before);
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        const int why = errno;
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            slot_ = hold_temporary(temporary_.c_str());
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd_ >= 0) {
            const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~current_umask();
            ::fchmod(fd_, mode);
        } else if (exists) {
            // No new file in this folder, but the target itself can be written.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        } else {
            errno = why;
        }
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    if (!large_) large_ = try_allocate(kBufferSize);
    buffer_ = large_ ? large_.get() : small_;
    capacity_ = large_ ? kBufferSize : kSmallBufferSize;
    used_ = 0;
    written_ = 0;
    behind_ = 0;
    return true;
}

void OutputFile::write_slow(const char* data, std::size_t size) {
    while (size > 0) {
        if (used_ == capacity_ && !flush()) return;
        std::size_t n = capacity_ - used_;
        if (n > size) n = size;
        std::memcpy(buffer_ + used_, data, n);
        used_ += n;
        data += n;
        size -= n;
    }
}

bool OutputFile::flush() {
    if (fd_ < 0) {
        used_ = 0;
        return error_ == 0;
    }
    const char* p = buffer_;
    std::size_t left = error_ == 0 ? used_ : 0;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            break;
        }
        if (n == 0) {
            fail(EIO);
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<off_t>(n);
    }
    if (!temporary_.empty() && written_ - behind_ >= kWriteBehind) write_behind();
    // After a failure the data is dropped, so the buffer never overflows.
    used_ = 0;
    return error_ == 0;
}

void OutputFile::write_behind() {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where it fails, the rename writes the bytes out as before.
    ::sync_file_range(fd_, behind_, written_ - behind_, SYNC_FILE_RANGE_WRITE);
#endif
    behind_ = written_;
}

void OutputFile::close_descriptor() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0 && errno != EINTR) fail(errno);
    fd_ = -1;
}

bool OutputFile::seal() {
    if (fd_ >= 0) {
        flush();
        close_descriptor();
        sealed_ = true;
    }
    if (error_ != 0) discard();
    return error_ == 0;
}

bool OutputFile::put_in_place() {
    if (error_ == 0 && sealed_ && !temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    }
    if (error_ != 0) {
        discard();
        return false;
    }
    release_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
    sealed_ = false;
    return true;
}

void OutputFile::discard() {
    close_descriptor();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    release_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
    sealed_ = false;
    used_ = 0;
}

InputFile::~InputFile() {
    close();
}

bool InputFile::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error_ = errno;
        return false;
    }
    struct stat st;
    if (::fstat(::fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        close();
        error_ = EISDIR;
        return false;
    }
    // The readers read in large blocks of their own: a stream buffer
    // would only split each block into a copy of its own and a read.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    error_ = 0;
    return true;
}

void InputFile::adopt(std::FILE* stream) {
    close();
    file_ = stream;
    error_ = 0;
}

std::size_t InputFile::read(char* data, std::size_t size) {
    if (!file_ || error_ != 0) return 0;
    errno = 0;
    const std::size_t n = std::fread(data, 1, size, file_);
    if (n < size && std::ferror(file_)) error_ = errno ? errno : EIO;
    return n;
}

bool InputFile::id(FileId& id) const {
    struct stat st;
    if (!file_ || ::fstat(::fileno(file_), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

void InputFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace logfile
