// Buffered files that remember the first error.
//
// The programs report a failed open, write or close with the file's name
// and the system's reason; these classes keep that reason (an errno value)
// so the caller can report it once, where it decides to.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "logfile/memory.h"

namespace logfile {

// A file created (or emptied) and written as bytes through a large buffer.
// Where no memory is left for that buffer, a small one of the file's own
// takes its place: slower, never wrong.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates or empties the file. False, with error() set, on failure.
    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }

    void write(const char* data, std::size_t size) {
        if (size <= capacity_ - used_) {
            std::memcpy(buffer_ + used_, data, size);
            used_ += size;
        } else {
            write_slow(data, size);
        }
    }
    void put(char c) {
        if (used_ == capacity_) flush();
        buffer_[used_++] = c;
    }

    // A direct window into the buffer for callers that format in place:
    // reserve(n) returns room for at least n bytes (n <= kSmallBufferSize),
    // and commit(k) adds the first k of them to the file.
    char* reserve(std::size_t n) {
        if (capacity_ - used_ < n) flush();
        return buffer_ + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    // Writes the buffer out; false once any write has failed.
    bool flush();
    // Flushes and closes; false if any write, the flush or the close failed.
    // Closing a file that is not open succeeds.
    bool close();

    // errno of the first failure, 0 while all is well.
    int error() const { return error_; }

    static constexpr std::size_t kBufferSize = 1 << 16;
    static constexpr std::size_t kSmallBufferSize = 1024;

  private:
    void write_slow(const char* data, std::size_t size);

    std::FILE* file_ = nullptr;
    MallocBuffer large_;
    char* buffer_ = nullptr;  // large_, or small_ without memory for it
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    int error_ = 0;
    char small_[kSmallBufferSize];
};

// A file opened for reading as bytes. Directories are refused at open (a
// directory opens on some systems but can never be read).
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }

    // Reads up to size bytes; fewer only at the end of the file or on a
    // read error (then error() is set).
    std::size_t read(char* data, std::size_t size);
    // Moves to a byte offset from the start of the file.
    bool seek(long offset);
    void close();

    int error() const { return error_; }

  private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

}  // namespace logfile
