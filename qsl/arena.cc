#include "qsl/arena.h"

#include <sys/mman.h>

#include <cstdint>

namespace qsl {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t round_to(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

}  // namespace

void* map_zeroed(std::size_t size) {
    if (size == 0) size = 1;
    if (size < kHugePage) {
        void* p = ::mmap(nullptr, round_to(size, kPage), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // Map a huge page more than needed and give back the ends, so that the
    // memory begins on a huge-page boundary.
    const std::size_t length = round_to(size, kHugePage);
    void* p = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + length), start + kHugePage - aligned);
    void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
}

void unmap(void* memory, std::size_t size) {
    if (!memory) return;
    if (size == 0) size = 1;
    ::munmap(memory, size < kHugePage ? round_to(size, kPage) : round_to(size, kHugePage));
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
    // them until they are used.
    void* memory = map_zeroed(want);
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
