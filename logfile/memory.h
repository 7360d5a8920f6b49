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

}  // namespace logfile
