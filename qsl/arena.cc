#include "qsl/arena.h"

#include <cstdlib>

namespace qsl {

// Each block begins with the link to the block before it.
struct Arena::Block {
    Block* previous;
};

Arena::~Arena() {
    while (blocks_) {
        Block* previous = blocks_->previous;
        std::free(blocks_);
        blocks_ = previous;
    }
}

bool Arena::new_block(std::size_t size) {
    const std::size_t header = round_up(sizeof(Block));
    const std::size_t want = size + header > kBlockSize ? size + header : kBlockSize;
    // Fresh pages from calloc are zero already; nothing is written to them
    // until they are used.
    void* memory = std::calloc(1, want);
    if (!memory) return false;
    Block* block = static_cast<Block*>(memory);
    block->previous = blocks_;
    blocks_ = block;
    next_ = static_cast<char*>(memory) + header;
    end_ = static_cast<char*>(memory) + want;
    allocated_ += want;
    return true;
}

}  // namespace qsl
