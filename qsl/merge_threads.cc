// The merge's buckets merged and sorted on worker threads, each in room of
// its own, and handed on by the calling thread in their order: the speed
// layer of Merge::finish.
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "qsl/merge.h"
#include "qsl/ordered_work.h"

namespace qsl {

bool Merge::finish_on_threads(const std::vector<std::size_t>& buckets, CallSink& sink,
                              std::size_t workers) {
    // Room for every worker's bucket and the one being handed on: the
    // merge's own, and as many more as memory allows, each as large.
    std::vector<Room*> rooms;
    std::vector<std::unique_ptr<Room>> more_rooms;
    std::vector<RunContext> contexts;
    std::vector<Merged> merged;
    // Where each room's entries are made into what the sink makes of them
    // (null where the sink makes nothing away from its thread), and whether
    // they were.
    std::vector<std::unique_ptr<SinkRoom>> sink_rooms;
    std::vector<char> made;
    try {
        rooms.push_back(&room_);
        while (rooms.size() < workers + 1) {
            auto room = std::make_unique<Room>();
            if (!room->grow_as(room_)) break;
            more_rooms.push_back(std::move(room));
            rooms.push_back(more_rooms.back().get());
        }
        contexts.resize(rooms.size());
        merged.resize(rooms.size());
        made.resize(rooms.size());
        for (std::size_t r = 0; r < rooms.size(); ++r)
            sink_rooms.push_back(sink.make_room());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (rooms.size() < 2) return false;
    for (RunContext& c : contexts) {
        c.mode_text = context_.mode_text;
        c.report_text = context_.report_text;
    }
    // A bucket merged, sorted and made into the sink's text in a room, and
    // then handed on from there (made, when memory allows, before any
    // bucket is merged).
    std::function<void(std::size_t, std::size_t)> make, take;
    try {
        make = [&](std::size_t item, std::size_t room) {
            merged[room] = merge_bucket(buckets[item], *rooms[room], contexts[room], true);
            made[room] = sink_rooms[room] &&
                         sink_rooms[room]->make(rooms[room]->segment.data(), merged[room].entries);
        };
        take = [&](std::size_t, std::size_t room) {
            count(merged[room]);
            if (made[room]) {
                sink_rooms[room]->hand_on();
            } else {
                hand_on(*rooms[room], merged[room].entries, sink);
            }
        };
    } catch (const std::bad_alloc&) {
        return false;
    }
    do_in_order(buckets.size(), rooms.size() - 1, rooms.size(), make, take);
    for (const RunContext& c : contexts)
        context_.label_count += c.label_count;
    return true;
}

}  // namespace qsl
