#include "qsl/bucket_store.h"

namespace qsl {

namespace {

// Master lines and records for each part of the third byte's values: the
// number of parts doubles with every doubling of the run past this, up to
// sixteen. (A bucket's entries, contacts, slots and sort then stay within a
// megabyte or two on the workloads of bench/run; fewer parts than that
// leave buckets that miss the cache, more spread the lines and records
// being read over more places in memory.)
constexpr std::uint64_t kCallsPerPart = 2'000'000;

unsigned part_bits_for(std::uint64_t expected_calls) {
    unsigned bits = 0;
    while (bits < 4 && (std::uint64_t{1} << bits) * kCallsPerPart < expected_calls)
        ++bits;
    return bits;
}

}  // namespace

BucketStore::BucketStore(Arena& arena, std::uint64_t expected_calls)
    : arena_(arena), part_bits_(part_bits_for(expected_calls)), directory_(bucket_count()) {
    contact_arena_.emplace();
}

bool BucketStore::new_bucket(std::uint32_t& index) {
    if (bucket_count_ == buckets_.size() && !buckets_.grow(grown_size(bucket_count_ + 1)))
        return false;
    index = static_cast<std::uint32_t>(++bucket_count_);
    return true;
}

void BucketStore::release() {
    contact_arena_.reset();
    directory_.reset();
    buckets_.reset();
}

}  // namespace qsl
