// Memory for the records of a run that live until the program ends.
//
// Call entries and notes are small and never freed one by one, so they are
// carved out of large zeroed blocks. A block that cannot be had is reported
// as a null result, never as an exception, so that the run can say which
// line or record it was reading when memory ran out.
#pragma once

#include <cstddef>

namespace qsl {

// Zeroed memory straight from the system, for the big arrays of a run: the
// arena's blocks, the buckets' directory and the room of a bucket's merge. Pages are
// only taken up once they are touched. Null when no memory is left.
// (Huge pages are not asked for: on a busy machine their faults wait, now
// and then, for the system to put a huge page together, longer than the
// faults of all their small pages take.)
void* map_zeroed(std::size_t size);
// The same with every page taken up at once, for memory that will be used
// whole: one call to the system in place of a fault for each page.
void* map_populated(std::size_t size);
// Gives back memory from map_zeroed; size as it was asked for.
void unmap(void* memory, std::size_t size);
// Makes memory from map_zeroed (old_size bytes as they were asked for) hold
// new_size bytes, zeroed past the old ones, perhaps at another address;
// null, with the memory as it was, when no memory is left.
void* remap_zeroed(void* memory, std::size_t old_size, std::size_t new_size);

// An array of T (trivially constructible and destructible) from map_zeroed,
// zeroed, given back when it goes.
template <typename T>
class MappedArray {
  public:
    MappedArray() = default;
    explicit MappedArray(std::size_t n)
        : data_(static_cast<T*>(map_zeroed(n * sizeof(T)))), size_(data_ ? n : 0) {}
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    MappedArray(MappedArray&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    MappedArray& operator=(MappedArray&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~MappedArray() { reset(); }

    void reset() {
        if (data_) unmap(data_, size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    // Makes the array hold n elements, the new ones zeroed, where memory
    // allows; false, with the array as it was, where it does not. The array
    // may move: pointers into it are no longer valid.
    bool grow(std::size_t n) {
        if (n <= size_) return true;
        void* p = data_ ? remap_zeroed(data_, size_ * sizeof(T), n * sizeof(T))
                        : map_zeroed(n * sizeof(T));
        if (!p) return false;
        data_ = static_cast<T*>(p);
        size_ = n;
        return true;
    }

    explicit operator bool() const { return data_ != nullptr; }
    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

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

    // Large enough that a block is taken from the system once for tens of
    // thousands of records.
    static constexpr std::size_t kBlockSize = std::size_t{2} << 20;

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
