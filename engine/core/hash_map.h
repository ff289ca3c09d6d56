// hxHashMap: B buckets (a power of two: 128 for asset caches, 64, 2 or 1 elsewhere), each an
// hxList of payloads, all on the heap the map was built with. A payload's bucket is its 32-bit
// key & (B - 1); lookups compare one u32 per node. One owner, one thread at a time.
#pragma once
#include "engine/core/list.h"

template <uint64_t B, typename P>
struct hxHashMap {
  static_assert(B != 0 && (B & (B - 1)) == 0, "the bucket count is a power of two");
  typedef hxList<P> Bucket;

  Bucket buckets[B];
  hxHeap* heap;
  uint64_t count;  // payloads in all buckets

  explicit hxHashMap(hxHeap* owner = nullptr) : heap(nullptr), count(0) { setHeap(owner); }
  ~hxHashMap() { clear(); }
  hxHashMap(const hxHashMap&) = delete;
  hxHashMap& operator=(const hxHashMap&) = delete;

  // Names the heap of an empty map (owners built before the engine heaps exist).
  void setHeap(hxHeap* owner) {
    heap = owner;
    for (Bucket& bucket : buckets) bucket.heap = owner;
  }

  Bucket& bucket(uint32_t key) { return buckets[key & (B - 1)]; }

  // Releases every node of every bucket; also the destructor.
  void clear() {
    for (Bucket& bucket : buckets) bucket.clear();
    count = 0;
  }
};
