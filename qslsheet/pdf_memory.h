// Memory for libharu's objects, tighter than malloc.
//
// libharu keeps the whole document as many small objects (dictionary
// entries, names, lists) until it is written, some sixty for every page.
// From malloc each costs its size and a header, rounded up to 16 bytes;
// here, objects of up to kLargest bytes are cut from blocks that hold one
// size each (in steps of 8 bytes), with nothing beside them, and the size
// of a freed object is known from its block. Larger ones come from malloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace qslsheet {

class PdfMemory {
  public:
    PdfMemory() = default;
    PdfMemory(const PdfMemory&) = delete;
    PdfMemory& operator=(const PdfMemory&) = delete;
    ~PdfMemory();

    // Null when no memory is left.
    void* allocate(std::size_t size);
    void release(void* p);

    static constexpr std::size_t kLargest = 4096;
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  private:
    static constexpr std::size_t kStep = 8;
    static constexpr std::size_t kClasses = kLargest / kStep + 1;
    // At the start of each block: the size of its objects.
    struct BlockHeader {
        std::size_t object_size;
    };
    static constexpr std::size_t kHeaderRoom = 64;

    struct FreeObject {
        FreeObject* next;
    };
    struct Class {
        FreeObject* free = nullptr;
        char* next = nullptr;  // the first never-used byte of the newest block
        char* end = nullptr;
    };

    bool add_block(Class& c, std::size_t object_size);

    std::array<Class, kClasses> classes_{};
    std::vector<void*> blocks_;
    std::unordered_set<std::uintptr_t> block_starts_;
};

}  // namespace qslsheet
