#include "logfile/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>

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

// The temporary files being made and not yet noted down, and whether a
// signal is ending the run. The thread that makes one holds the ending
// signals meanwhile, but another thread may take one, and the other
// threads go on while it is handled: the handler waits the moment until
// the files being made are noted, and no file is made after that.
std::atomic<int> temporaries_in_making{0};
std::atomic<bool> run_ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void remove_temporaries_and_end(int sig) {
    run_ending.store(true);
    while (temporaries_in_making.load() != 0) {
    }
    for (auto& slot : temporary_files) {
        if (const char* name = slot.load()) ::unlink(name);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals that end the program and remove its temporary files first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals)
        sigaddset(&set, sig);
    return set;
}

// Holds the ending signals for its scope; one that comes meanwhile is
// delivered at its end.
class HeldSignals {
  public:
    HeldSignals() {
        const sigset_t ending = ending_signals();
        ::sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before_;
};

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

}  // namespace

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

namespace {

// A name NAME.tmp-XXXXXX (or another ending) for a file beside target, the
// name cut where the whole would be longer than a file name may be.
std::string name_beside(const std::string& target, const char* ending = ".tmp-XXXXXX") {
    const std::string folder = folder_of(target);
    std::string base = target.substr(folder.size());
    constexpr std::size_t kMaxBase = 200;
    if (base.size() > kMaxBase) base.resize(kMaxBase);
    return folder + base + ending;
}

// Keeps the file at target under a second name beside it,
// TARGET.old-XXXXXX, so that a rename over target can be undone; the name
// of the link, or empty when there is no file to keep or it cannot be
// linked (a file system without hard links).
std::string keep_under_link(const std::string& target) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = name_beside(target, ".old-XXXXXX");
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (unsigned char& r : random)
                r = static_cast<unsigned char>(std::rand());
        }
        for (std::size_t i = 0; i < sizeof random; ++i)
            name[name.size() - sizeof random + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        if (::link(target.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) return "";
    }
    return "";
}

// Makes the renames of a folder durable: without it, a crash soon after
// the run could bring the old names back. A file system that cannot sync a
// folder (EINVAL) keeps its names its own way.
int sync_folder(const std::string& folder, std::vector<FileId>& done) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read cannot be opened to be
    // synced: its renames reach the disk in the file system's own time.
    if (fd < 0) return 0;
    int error = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        const FileId id{st.st_dev, st.st_ino};
        bool seen = false;
        for (const FileId& other : done)
            seen = seen || other == id;
        if (!seen) {
            done.push_back(id);
            if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
        }
    }
    ::close(fd);
    return error;
}

// let_go_of_cache() for the file st describes. Nothing is opened but that
// regular file, without waiting (should it have become a FIFO since, whose
// writer an open would let in).
void let_go_of_cache(const std::string& target, const struct stat& st) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == st.st_dev &&
        opened.st_ino == st.st_ino)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace

void let_go_of_cache(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) let_go_of_cache(path, st);
}

bool file_id(const std::string& path, FileId& id) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

void remove_temporary_files_on_signals() {
    for (int sig : kEndingSignals) {
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        // The handler ends the program: other signals wait until it has.
        action.sa_mask = ending_signals();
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
        kind_ = Kind::kDevice;
    } else if (exists && ::access(target_.c_str(), W_OK) != 0) {
        // A file its owner has made read-only is not replaced behind their
        // back, any more than it would be written.
        error_ = errno;
        return false;
    } else {
        std::string name = name_beside(target_);
        int why = 0;
        {
            // No signal may come between making the temporary file and
            // noting it down for the handler, or the file would be left
            // behind: this thread holds them, and a handler that another
            // thread runs meanwhile waits for the note.
            const HeldSignals held;
            temporaries_in_making.fetch_add(1);
            if (run_ending.load()) {
                // The run ends by a signal that another thread handles:
                // nothing more is made, and this thread ends with it.
                temporaries_in_making.fetch_sub(1);
                for (;;)
                    ::pause();
            }
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            why = errno;
            if (fd_ >= 0) {
                temporary_ = std::move(name);
                slot_ = hold_temporary(temporary_.c_str());
            }
            temporaries_in_making.fetch_sub(1);
        }
        if (fd_ >= 0) {
            const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~current_umask();
            ::fchmod(fd_, mode);
            kind_ = Kind::kTemporary;
            if (exists) let_go_of_cache(target_, st);
        } else if (exists && (why == EACCES || why == EPERM || why == EROFS)) {
            // The folder allows no new file, but the target itself can be
            // written: the one way left is over its old bytes. Nothing is
            // cut at open, so a run that fails before it writes leaves the
            // old file whole; close() cuts it to the new length.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            kind_ = Kind::kInPlace;
        } else {
            // Any other reason (a full disk, no inode left, a name too
            // long) is the run's failure: the old file stays as it is.
            errno = why;
        }
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    buffer_.acquire();
    used_ = 0;
    written_ = 0;
    behind_ = 0;
    return true;
}

void OutputFile::write_slow(const char* data, std::size_t size) {
    while (size > 0) {
        if (used_ == buffer_.size() && !flush()) return;
        std::size_t n = buffer_.size() - used_;
        if (n > size) n = size;
        std::memcpy(buffer_.data() + used_, data, n);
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
    const char* p = buffer_.data();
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
    if (kind_ == Kind::kTemporary && written_ - behind_ >= kWriteBehind) write_behind();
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
        if (error_ == 0 && kind_ == Kind::kInPlace && ::ftruncate(fd_, written_) != 0) fail(errno);
        // The bytes reach the disk before the rename makes them the target,
        // so that a crash leaves the old file or the whole new one, never a
        // new name over a file still empty. fsync, not fdatasync: the
        // permission bits set at open are part of what the rename puts in
        // place, and on the usual file systems a new file's fdatasync
        // commits the same journal as fsync anyway (its size and blocks are
        // new), so it would save nothing.
        if (error_ == 0 && kind_ != Kind::kDevice && ::fsync(fd_) != 0) fail(errno);
        close_descriptor();
        sealed_ = true;
    }
    if (error_ != 0) discard();
    return error_ == 0;
}

bool seal_together(std::span<OutputFile* const> files) {
    // The rest of each sent on, as the write-behind sends its steps.
    for (OutputFile* f : files) {
        if (f->fd_ >= 0 && f->kind_ == OutputFile::Kind::kTemporary && f->flush() &&
            f->written_ > f->behind_)
            f->write_behind();
    }
    bool sealed = true;
    for (OutputFile* f : files)
        sealed = f->seal() && sealed;
    return sealed;
}

bool OutputFile::put_in_place() {
    OutputFile* const self[] = {this};
    return put_in_place_together(self);
}

bool put_in_place_together(std::span<OutputFile* const> files) {
    bool failed = false;
    for (OutputFile* f : files)
        failed = failed || f->error_ != 0;
    if (failed) {
        for (OutputFile* f : files)
            f->discard();
        return false;
    }
    // The files to rename: the others were written in place, or not at all.
    struct Step {
        OutputFile* file;
        std::string kept;  // the file the rename replaces, under a link
        bool replaces = false;
        bool keep_link = false;  // the old file could not be put back
    };
    std::vector<Step> steps;
    for (OutputFile* f : files) {
        if (f->sealed_ && !f->temporary_.empty()) steps.push_back({f, "", false, false});
    }

    const HeldSignals held;
    if (steps.size() > 1) {
        for (Step& step : steps) {
            struct stat st;
            step.replaces = ::lstat(step.file->target_.c_str(), &st) == 0;
            if (step.replaces) step.kept = keep_under_link(step.file->target_);
        }
        // A file whose old one could not be kept cannot be undone: it goes
        // last, when no rename after it can fail.
        std::stable_partition(steps.begin(), steps.end(),
                              [](const Step& s) { return !s.replaces || !s.kept.empty(); });
    }
    std::size_t done = 0;
    int error = 0;
    for (; done < steps.size(); ++done) {
        OutputFile& f = *steps[done].file;
        if (::rename(f.temporary_.c_str(), f.target_.c_str()) != 0) {
            error = errno;
            f.fail(error);
            break;
        }
        release_temporary(f.slot_);
        f.slot_ = -1;
        f.temporary_.clear();
    }
    if (error != 0) {
        // Back to the old files, the last renamed first.
        while (done > 0) {
            Step& step = steps[--done];
            const std::string& target = step.file->target_;
            if (!step.kept.empty()) {
                // A link that cannot be put back stays: it is then the one
                // name of the old file.
                if (::rename(step.kept.c_str(), target.c_str()) == 0) step.kept.clear();
                step.keep_link = !step.kept.empty();
            } else if (!step.replaces) {
                ::unlink(target.c_str());
            }
        }
    }
    for (const Step& step : steps) {
        if (!step.kept.empty() && !step.keep_link) ::unlink(step.kept.c_str());
    }
    if (error == 0) {
        std::vector<FileId> synced;
        for (const Step& step : steps) {
            if (const int why = sync_folder(folder_of(step.file->target_), synced)) {
                step.file->fail(why);
                error = why;
                break;
            }
        }
    }
    for (OutputFile* f : files) {
        if (error != 0) {
            f->discard();
        } else {
            f->sealed_ = false;
        }
    }
    return error == 0;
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
