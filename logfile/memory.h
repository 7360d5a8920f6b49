// Memory that may not be there.
//
// Buffers whose lack the programs handle themselves come from malloc, not
// from new: a failed new reports itself with an exception, and the
// exception needs memory of its own, which may be the very memory that is
// missing (then the program ends at once).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace logfile {

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

using MallocBuffer = std::unique_ptr<char[], FreeMemory>;

// Where the buffers come from: malloc, or in a test a source that refuses,
// to show what the programs do without.
inline void* (*buffer_source)(std::size_t) = [](std::size_t size) { return std::malloc(size); };

// size bytes, or null where there is no memory for them.
inline MallocBuffer try_allocate(std::size_t size) {
    return MallocBuffer(static_cast<char*>(buffer_source(size)));
}

// A buffer of kLarge bytes from buffer_source, or, where there is no
// memory for them, the kSmall bytes it holds itself: a program short of
// memory goes on with the small one, only slower. It is neither copied nor
// moved, since data() may point into it.
template <std::size_t kLarge, std::size_t kSmall>
class SpareBuffer {
  public:
    SpareBuffer() = default;
    SpareBuffer(const SpareBuffer&) = delete;
    SpareBuffer& operator=(const SpareBuffer&) = delete;

    // The large buffer when there is memory for it (kept once it is got),
    // else the small one.
    void acquire() {
        if (!large_) large_ = try_allocate(kLarge);
        data_ = large_ ? large_.get() : small_;
        size_ = large_ ? kLarge : kSmall;
    }

    // Null, and 0, until acquire().
    char* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    MallocBuffer large_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    char small_[kSmall];
};

}  // namespace logfile
