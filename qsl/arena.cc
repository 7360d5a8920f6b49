#include "qsl/arena.h"

#include <sys/mman.h>

#include <cstdint>

namespace qsl {

namespace {

constexpr std::size_t kPage = 4096;

// The length of the mapping that holds size bytes: whole pages, at least one.
std::size_t mapped_size(std::size_t size) {
    return size == 0 ? kPage : (size + kPage - 1) / kPage * kPage;
}

}  // namespace

void* map_zeroed(std::size_t size) {
    void* p = ::mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* map_populated(std::size_t size) {
    void* p = ::mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmap(void* memory, std::size_t size) {
    if (memory) ::munmap(memory, mapped_size(size));
}

void* remap_zeroed(void* memory, std::size_t old_size, std::size_t new_size) {
    void* p = ::mremap(memory, mapped_size(old_size), mapped_size(new_size), MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : p;
}

// Each block begins with the link to the block before it and its size.
struct Arena::Block {
    Block* previous;
    std::size_t size;
};

Arena::~Arena() {
    while (blocks_) {
        Block* previous = blocks_->previous;
        unmap(blocks_, blocks_->size);
        blocks_ = previous;
    }
}

bool Arena::new_block(std::size_t size) {
    const std::size_t header = round_up(sizeof(Block));
    const std::size_t want = size + header > kBlockSize ? size + header : kBlockSize;
    // Fresh pages from the system are zero already; nothing is written to
    // them until they are used. A run that fills one block fills many: the
    // pages of the blocks after the first are taken up at once.
    void* memory = blocks_ ? map_populated(want) : map_zeroed(want);
    if (!memory) return false;
    Block* block = static_cast<Block*>(memory);
    block->previous = blocks_;
    block->size = want;
    blocks_ = block;
    next_ = static_cast<char*>(memory) + header;
    end_ = static_cast<char*>(memory) + want;
    allocated_ += want;
    return true;
}

}  // namespace qsl
