// A regular file's bytes, mapped into memory for a run that reads them
// whole, instead of read into memory of its own: no copy is made, and no
// fresh pages are touched (which on a busy machine costs more than the
// copy).
//
// A file that another program cuts short while it is mapped would end the
// run with SIGBUS at the first byte past its new end. Here the pages past
// it read as zeros instead, and changed() tells the run afterwards, so
// that it can refuse what it made of them. changed() also tells a file
// whose size or time of change moved since it was mapped: its bytes were
// not one text through the run.
//
// Only the pages of mapped files are answered so; any other SIGBUS ends
// the program as before. A thread that may read a mapped file must not
// block SIGBUS (logfile::quiet_thread leaves it open): the system ends a
// thread that blocks the signal of its own fault.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string_view>

namespace logfile {

class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // Maps the regular file open on fd, whose status st is. (Its pages are
    // mapped as they are first read, so that threads that read parts of
    // it side by side take them side by side.) False where it cannot be
    // mapped (an empty file, no address space left, a file system that
    // does not map, every place of the guard's table taken): the caller
    // reads it instead.
    bool map(int fd, const struct stat& st);

    std::string_view text() const { return {data_, size_}; }
    bool is_mapped() const { return data_ != nullptr; }

    // Whether the file was cut short while it was mapped (pages past its
    // end were read), or its size or time of change moved since map().
    bool changed() const;

    void unmap();

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // size_ up to whole pages
    int slot_ = -1;           // in the guard's table
    int fd_ = -1;             // its own, for the status at the end
    struct stat status_ = {};
};

}  // namespace logfile
