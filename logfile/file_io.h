// Buffered files that remember the first error.
//
// The programs report a failed open, read, write or close with the file's
// name and the system's reason; these classes keep that reason (an errno
// value) so the caller can report it once, where it decides to.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "logfile/memory.h"

namespace logfile {

// A file as the system knows it, whatever the names and links it is reached
// by.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const FileId&, const FileId&) = default;
};

// The file a path names, following symbolic links; false when there is
// none (or it cannot be looked at).
bool file_id(const std::string& path, FileId& id);

// The path with its symbolic links followed to the file they end at, which
// need not exist: where an OutputFile of that name lands. A loop of links
// is left as it is (the open then fails).
std::string follow_links(std::string path);

// Lets the pages of the regular file at path go from the cache (nothing
// for anything else); its bytes stay as they are, on the disk. An
// OutputFile does it at open() for the file it is to replace: the new file
// then takes those pages again for its own rather than fresh ones (on a
// virtual machine, memory that has lain free for a while can be slow to
// touch again: docs/performance.md), and the rename at the end has no
// cache of the old file left to drop. A program may do it sooner, on a
// thread of its own, for a big output.
void let_go_of_cache(const std::string& path);

// A file written as bytes through a large buffer, which replaces the file
// of its name whole or not at all.
//
// The bytes go to a new temporary file beside the target (NAME.tmp-XXXXXX,
// in the folder of the file a symbolic link points to, so the link stays a
// link), which takes the permission bits of the file it replaces (0666 less
// the umask for a new one). close() writes every byte out, syncs the file to
// the disk and closes it, renames it over the target and syncs the folder,
// so that the file is on the disk, under its name, once close() returns
// true. On any failure, and when the object goes without being closed, the
// temporary file is removed and the target stays as it was. A signal that
// ends the program (see remove_temporary_files_on_signals) removes it too.
//
// Two cases are written in place, as a plain "wb" open would: a target that
// exists and is not a regular file (a device such as /dev/null, a FIFO,
// cut to nothing at open), and a target that exists and can be written in a
// folder that does not allow a new file (the temporary file's creation
// fails with EACCES, EPERM or EROFS). The latter is written over its old
// bytes from the start, cut to the new length and synced only at close: a
// run that fails before it writes leaves it whole, one that fails later a
// mix of new bytes over the old. Every other failure to make the temporary
// file (a full disk, no inode left, a name too long) fails open() and
// leaves the target as it was. A target that exists but cannot be written
// (read-only) is refused, as that open would refuse it, and so is a loop of
// links.
//
// Where no memory is left for the large buffer, a small one of the file's
// own takes its place: slower, never wrong.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Makes the file to write. False, with error() set, when it cannot be
    // made; then nothing has changed.
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }

    void write(const char* data, std::size_t size) {
        if (size <= buffer_.size() - used_) {
            std::memcpy(buffer_.data() + used_, data, size);
            used_ += size;
        } else {
            write_slow(data, size);
        }
    }
    void put(char c) {
        if (used_ == buffer_.size()) flush();
        buffer_.data()[used_++] = c;
    }

    // A direct window into the buffer for callers that format in place:
    // reserve(n) returns room for at least n bytes (n <= kSmallBufferSize),
    // and commit(k) adds the first k of them to the file.
    char* reserve(std::size_t n) {
        if (buffer_.size() - used_ < n) flush();
        return buffer_.data() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    // Writes the buffer out; false once any write has failed.
    bool flush();

    // Writes the rest out, closes the file and puts it in place of the
    // target. False, with the target as it was, if any write, the close or
    // the rename failed. Closing a file that is not open succeeds, unless an
    // earlier failure is still to be reported.
    bool close() { return seal() && put_in_place(); }

    // The two halves of close(), for a run that replaces several files only
    // when all of them could be written: seal() writes the rest out, syncs
    // and closes the file, put_in_place() renames it over the target and
    // syncs the folder (put_in_place_together() does it for several files
    // as one). Each is false, with the temporary file removed, on failure.
    bool seal();
    bool put_in_place();
    friend bool seal_together(std::span<OutputFile* const> files);

    // Drops what was written: the temporary file is removed and the target
    // stays as it was (a file written in place keeps what it got).
    void discard();

    // errno of the first failure, 0 while all is well.
    int error() const { return error_; }

    // The name the file was opened with.
    const std::string& name() const { return name_; }

    static constexpr std::size_t kBufferSize = 1 << 18;
    static constexpr std::size_t kSmallBufferSize = 1024;
    // A temporary file's bytes are sent on to the disk, without waiting,
    // every kWriteBehind bytes: the sync at seal() then waits only for the
    // last of them instead of the whole file, the disk writing while the
    // program still makes the rest (docs/performance.md has the figures
    // of steps of 2 MiB against 8).
    static constexpr off_t kWriteBehind = off_t{2} << 20;

  private:
    friend bool put_in_place_together(std::span<OutputFile* const> files);

    // How the file reaches its target.
    enum class Kind { kTemporary, kInPlace, kDevice };

    void write_slow(const char* data, std::size_t size);
    void fail(int error) {
        if (error_ == 0) error_ = error;
    }
    void close_descriptor();
    void write_behind();

    std::string name_;       // as given to open()
    std::string target_;     // the file replaced: name_ with its links followed
    std::string temporary_;  // empty when the file is written in place
    Kind kind_ = Kind::kTemporary;
    int slot_ = -1;  // the temporary file's place in the signal list
    int fd_ = -1;
    bool sealed_ = false;
    SpareBuffer<kBufferSize, kSmallBufferSize> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
    off_t written_ = 0;  // bytes handed to the system so far
    off_t behind_ = 0;   // of which the system was asked to start writing out
};

// Puts sealed files in place as one: both outputs of a run are old or both
// new. While the renames happen, the signals that remove temporary files are
// held (and delivered after the last one and the folders' sync, so that they
// end the program as they would have, its outputs then new and whole); when
// a rename fails after an earlier one succeeded, the earlier ones are undone
// (the file each replaced is kept under a link, TARGET.old-XXXXXX, until the
// last rename is done). False, with error() set in the file whose rename
// failed and every target as it was, on failure; the files are then
// discarded. Only SIGKILL or a crash between two renames can leave a mixed
// pair (and a TARGET.old-XXXXXX behind).
bool put_in_place_together(std::span<OutputFile* const> files);

// seal() for several files: the writing out of every one is started
// first, so that the first sync commits the others' new blocks with its
// own, and theirs wait only for their bytes. False when any failed:
// error() tells which, and those are discarded.
bool seal_together(std::span<OutputFile* const> files);

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of the
// OutputFiles still open before they end the program as they would have;
// SIGXFSZ is ignored, so that a file-size limit shows as a write that
// fails (EFBIG) instead of ending the program without a word.
void remove_temporary_files_on_signals();

// A file opened for reading as bytes. Directories are refused at open (a
// directory opens on some systems but can never be read).
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path);
    // Reads from a stream opened elsewhere (a test's byte source), which the
    // file closes at the end.
    void adopt(std::FILE* stream);
    bool is_open() const { return file_ != nullptr; }

    // Reads up to size bytes; fewer only at the end of the file or on a
    // read error (then error() is set).
    std::size_t read(char* data, std::size_t size);
    void close();

    // The open file as the system knows it; false when it cannot tell.
    bool id(FileId& id) const;

    // errno of a failed open or read, 0 while all is well.
    int error() const { return error_; }

  private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

}  // namespace logfile
