#include "logfile/file_io.h"

#include <sys/stat.h>

#include <cerrno>

namespace logfile {

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
}

bool OutputFile::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = errno;
        return false;
    }
    // Our own buffer does the buffering; stdio passes whole blocks through.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!large_) large_ = try_allocate(kBufferSize);
    buffer_ = large_ ? large_.get() : small_;
    capacity_ = large_ ? kBufferSize : kSmallBufferSize;
    used_ = 0;
    error_ = 0;
    return true;
}

void OutputFile::write_slow(const char* data, std::size_t size) {
    if (!file_) return;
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
    if (!file_) return error_ == 0;
    if (used_ > 0 && error_ == 0) {
        if (std::fwrite(buffer_, 1, used_, file_) != used_) error_ = errno ? errno : EIO;
    }
    // After a failure the data is dropped, so the buffer never overflows.
    used_ = 0;
    return error_ == 0;
}

bool OutputFile::close() {
    if (!file_) return error_ == 0;
    flush();
    errno = 0;
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    file_ = nullptr;
    return error_ == 0;
}

InputFile::~InputFile() {
    close();
}

bool InputFile::open(const std::string& path) {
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
    error_ = 0;
    return true;
}

std::size_t InputFile::read(char* data, std::size_t size) {
    if (!file_) return 0;
    const std::size_t n = std::fread(data, 1, size, file_);
    if (n < size && std::ferror(file_)) error_ = errno ? errno : EIO;
    return n;
}

bool InputFile::seek(long offset) {
    if (!file_) return false;
    return std::fseek(file_, offset, SEEK_SET) == 0;
}

void InputFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace logfile
