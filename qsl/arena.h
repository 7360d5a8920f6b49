// Memory for the records of a run that live until the program ends.
//
// Call entries and notes are small and never freed one by one, so they are
// carved out of large zeroed blocks. A block that cannot be had is reported
// as a null result, never as an exception, so that the run can say which
// line or record it was reading when memory ran out.
#pragma once

#include <cstddef>

namespace qsl {

class Arena {
  public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // Zeroed room for size bytes at an 8-byte boundary, or null when no
    // memory is left.
    void* allocate(std::size_t size) {
        size = round_up(size);
        if (size > static_cast<std::size_t>(end_ - next_) && !new_block(size)) return nullptr;
        void* p = next_;
        next_ += size;
        return p;
    }

    // Makes sure the next allocations of size bytes in all cannot fail.
    bool reserve(std::size_t size) {
        return round_up(size) <= static_cast<std::size_t>(end_ - next_) ||
               new_block(round_up(size));
    }

    template <typename T>
    T* make() {
        return static_cast<T*>(allocate(sizeof(T)));
    }

    // Bytes taken from the system so far.
    std::size_t allocated() const { return allocated_; }

    static constexpr std::size_t kBlockSize = 1 << 20;

  private:
    static std::size_t round_up(std::size_t size) { return (size + 7) & ~std::size_t{7}; }
    bool new_block(std::size_t size);

    struct Block;
    Block* blocks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t allocated_ = 0;
};

}  // namespace qsl
