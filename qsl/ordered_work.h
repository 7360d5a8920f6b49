// Work done on a few threads and handed on in its order: items 0 to n - 1
// are made by worker threads, each in one of a few rooms, and taken on the
// calling thread one after another, item i as soon as it and every item
// before it are made. A room is used by one item at a time, and again only
// once its item has been taken.
//
// What is taken is what the items were made of, whatever thread made them
// and whenever: the order of the taking, and so of anything written, is
// the order of the items.
#pragma once

#include <cstddef>
#include <functional>

namespace qsl {

// make(i, room) makes item i in room (0 to rooms - 1); take(i, room) takes
// it. workers threads make the items (as many as can be started; with none,
// or without the memory to share the work, the calling thread makes each
// item just before it takes it). rooms must be at least 1; more rooms than
// workers let the workers run ahead of the taking. Neither function may
// throw; this one takes no memory that it cannot do without.
void do_in_order(std::size_t n, std::size_t workers, std::size_t rooms,
                 const std::function<void(std::size_t item, std::size_t room)>& make,
                 const std::function<void(std::size_t item, std::size_t room)>& take);

}  // namespace qsl
