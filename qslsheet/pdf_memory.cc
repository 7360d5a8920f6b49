/*
 * Serves small objects from 1 MiB blocks mapped straight from the system, with a free list and a
 * run of unused bytes for each size class. allocate() takes a freed object first, then unused
 * bytes, then a new block; release() rounds an address down to its block, whose header gives the
 * class. Blocks stay mapped until the destructor.
 */
#include "qslsheet/pdf_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace qslsheet {

namespace {

// A block of kBlockSize bytes at an address that is a multiple of it, so
// that any object's block is found by rounding its address down. Pages of
// a block that are never used are never touched, and take no memory.
void* map_aligned_block(std::size_t size) {
    void* region =
        ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    // Rounds up to a multiple of size, a power of two: start 0x345000 gives 0x400000, and 0xBB000
    // bytes before and 0x45000 after the block are unmapped.
    const std::uintptr_t aligned = (start + size - 1) & ~(std::uintptr_t{size} - 1);
    if (aligned > start) ::munmap(region, aligned - start);
    const std::uintptr_t tail = aligned + size;
    if (start + 2 * size > tail) ::munmap(reinterpret_cast<void*>(tail), start + 2 * size - tail);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

PdfMemory::~PdfMemory() {
    for (void* block : blocks_)
        ::munmap(block, kBlockSize);
}

bool PdfMemory::add_block(Class& c, std::size_t object_size) {
    void* block = map_aligned_block(kBlockSize);
    if (!block) return false;
    try {
        blocks_.push_back(block);
        block_starts_.insert(reinterpret_cast<std::uintptr_t>(block));
    } catch (const std::bad_alloc&) {
        // If insert() threw, the block is already listed, and the destructor would unmap it again.
        if (!blocks_.empty() && blocks_.back() == block) blocks_.pop_back();
        ::munmap(block, kBlockSize);
        return false;
    }
    static_cast<BlockHeader*>(block)->object_size = object_size;
    c.next = static_cast<char*>(block) + kHeaderRoom;
    c.end = static_cast<char*>(block) + kBlockSize;
    return true;
}

void* PdfMemory::allocate(std::size_t size) {
    if (size > kLargest) return std::malloc(size);
    // Size 0 still takes 8 bytes, room for the free list's link; 20 becomes 24, class 3.
    const std::size_t object_size = size <= kStep ? kStep : (size + kStep - 1) / kStep * kStep;
    Class& c = classes_[object_size / kStep];
    if (FreeObject* object = c.free) {
        c.free = object->next;
        return object;
    }
    // A new class has two null pointers, so 0 bytes left, and gets its first block here.
    if (static_cast<std::size_t>(c.end - c.next) < object_size && !add_block(c, object_size))
        return nullptr;
    void* object = c.next;
    c.next += object_size;
    return object;
}

void PdfMemory::release(void* p) {
    if (!p) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1);
    if (!block_starts_.contains(start)) {
        std::free(p);
        return;
    }
    const std::size_t object_size = reinterpret_cast<const BlockHeader*>(start)->object_size;
    auto* object = static_cast<FreeObject*>(p);
    Class& c = classes_[object_size / kStep];
    object->next = c.free;
    c.free = object;
}

}  // namespace qslsheet
