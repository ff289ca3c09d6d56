/*
 * Exercises the core containers over a TestHeap whose free-byte count exposes leaks. hxInlineArray
 * keeps up to N elements in place, doubles its capacity when it outgrows them, and halves it once
 * less than half full, returning inline at N. The constructed and locked variants add a block
 * header, zero fill and a locked heap. hxList is checked for appending at the tail and unlinking
 * anywhere, and hxHashMap for choosing its bucket by the key's low bits. hxAssetCache runs with a
 * Loader that records every load and destroy, showing reference counting, sharing by hash and that
 * failed loads are not kept.
 */
#include "engine/core/asset_cache.h"
#include "engine/core/hash_map.h"
#include "engine/core/inline_array.h"
#include "engine/core/list.h"
#include "platform/os/fault.h"
#include "platform/os/thread.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the elements from begin to end into a vector, so whole contents compare in one
// expectation.
template <typename Array>
std::vector<int> contents(const Array& array) {
  return std::vector<int>(array.begin(), array.end());
}

// Fixtures with a captured log, for the tests that check logged messages.
class InlineArrayFailure : public LogCaptureTest {};
class AssetCacheFailure : public LogCaptureTest {};

}  // namespace

TEST(InlineArray, GrowsByDoublingAndShrinksByHalvesBackInline) {
  TestHeap heap;
  const uint64_t freeAtStart = heap.freeBytes();
  hxInlineArray<int, 1> array(heap.get());
  const uint64_t grown[] = {1, 2, 4, 4, 8, 8, 8, 8};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(array.pushBack(i));
    // N is 1 here, so the array is inline exactly while its capacity is 1.
    EXPECT_EQ(array.capacity, grown[i]) << "after append " << i;
    EXPECT_EQ(array.isInline(), array.capacity == 1);
  }
  // Removing the front each time: capacity halves once the array is less than half full.
  const uint64_t shrunk[] = {8, 8, 8, 8, 4, 4, 2, 1};
  // Worked case: size 3 in capacity 8 is below 4, so capacity halves to 4. Size 2 in capacity 4 is
  // not below 2, so it stays. Size 0 ends at capacity 1, which is N, so the array is inline again.
  for (int i = 0; i < 8; ++i) {
    array.removeAt(0);
    EXPECT_EQ(array.capacity, shrunk[i]) << "after removal " << i;
    std::vector<int> expected;
    for (int v = i + 1; v < 8; ++v) expected.push_back(v);
    EXPECT_EQ(contents(array), expected);
  }
  EXPECT_TRUE(array.isInline());
  EXPECT_EQ(heap.freeBytes(), freeAtStart);  // every block given back
}

TEST(InlineArray, SetCapacityMovesAcrossTheInlineBoundary) {
  TestHeap heap;
  hxInlineArray<int, 4> array(heap.get());
  // Nine appends with N = 4 fill the inline slots, then grow the capacity to 8 and then 16.
  for (int i = 0; i < 9; ++i) array.pushBack(i * 10);
  EXPECT_EQ(array.capacity, 16u);

  // A capacity above N always takes a fresh block, even when it is the current one.
  const int* before = array.data;
  // setCapacity returns how many elements it kept, and all nine fit in 16.
  EXPECT_EQ(array.setCapacity(16), 9u);
  EXPECT_NE(array.data, before);
  EXPECT_EQ(contents(array), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));

  EXPECT_EQ(array.setCapacity(6), 6u);  // truncates
  EXPECT_EQ(array.capacity, 6u);
  EXPECT_FALSE(array.isInline());

  EXPECT_EQ(array.setCapacity(4), 4u);  // back inline with the first N elements
  EXPECT_TRUE(array.isInline());
  EXPECT_EQ(array.capacity, 4u);
  EXPECT_EQ(contents(array), (std::vector<int>{0, 10, 20, 30}));

  EXPECT_EQ(array.setCapacity(2), 2u);  // below N: nothing moves, capacity stays N
  EXPECT_TRUE(array.isInline());
  EXPECT_EQ(array.capacity, 4u);

  // Growing out of inline storage again and then clearing must drop the heap block and return to
  // the inline capacity N.
  for (int i = 0; i < 7; ++i) array.pushBack(i);
  array.clear();
  EXPECT_TRUE(array.isInline());
  EXPECT_EQ(array.capacity, 4u);
  EXPECT_EQ(array.size, 0u);
}

TEST(InlineArray, RemovalFormsKeepOrOverwriteAsAsked) {
  TestHeap heap;
  hxInlineArray<int, 8> array(heap.get());
  for (int v : {1, 2, 3, 2, 5}) array.pushBack(v);
  // removeSwap moves the last element into the hole, so 5 takes the place of 1 and order is not
  // kept.
  array.removeSwap(0);
  EXPECT_EQ(contents(array), (std::vector<int>{5, 2, 3, 2}));
  EXPECT_TRUE(array.removeValue(2));  // the first equal one, order kept
  EXPECT_EQ(contents(array), (std::vector<int>{5, 3, 2}));
  EXPECT_FALSE(array.removeValue(7));
  array.removeAt(2);
  EXPECT_EQ(contents(array), (std::vector<int>{5, 3}));
  array.removeAt(9);  // out of range: nothing
  EXPECT_EQ(array.size, 2u);

  // Appending an element of the array itself while it grows copies the value first.
  hxInlineArray<int, 1> one(heap.get());
  one.pushBack(42);
  one.pushBack(one[0]);
  EXPECT_EQ(contents(one), (std::vector<int>{42, 42}));
}

// An index equal to the size appends, and any larger index is refused and logged. Capacity goes 1,
// 2, 4 as the four inserts grow the array.
TEST_F(InlineArrayFailure, InsertAtShiftsUpGrowsAndRefusesPastTheEnd) {
  TestHeap heap;
  hxInlineArray<int, 1> array(heap.get());
  ASSERT_TRUE(array.insertAt(0, 3));           // into an empty array
  ASSERT_TRUE(array.insertAt(0, 1));           // at the front, growing out of inline storage
  ASSERT_TRUE(array.insertAt(2, 4));           // at the end
  ASSERT_TRUE(array.insertAt(1, 2));           // in the middle
  EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(array.capacity, 4u);
  EXPECT_FALSE(array.insertAt(5, 9));  // past the end: nothing changes
  EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(log.contains("past the end"));
  // array[3] is 4, and the array of four grows to eight here, so the value must be read before the
  // old block goes.
  ASSERT_TRUE(array.insertAt(0, array[3]));  // an element of the array itself, while it grows
  EXPECT_EQ(contents(array), (std::vector<int>{4, 1, 2, 3, 4}));
}

// Blocks of this variant carry two 64-bit words just before the data, the second holding the
// capacity. Slots past the size read as null.
TEST(InlineArray, ConstructedBlocksCarryAHeaderAndZeroFill) {
  TestHeap heap;
  hxConstructedInlineArray<void*, 2> array(heap.get());
  int anchors[3];
  for (int& a : anchors) array.pushBack(&a);
  ASSERT_EQ(array.capacity, 4u);
  const uint64_t* header = reinterpret_cast<const uint64_t*>(array.data) - 2;
  EXPECT_EQ(header[0], 16u);
  EXPECT_EQ(header[1], 4u);
  EXPECT_EQ(array[2], &anchors[2]);
  EXPECT_EQ(array[3], nullptr);  // beyond the size: zero-filled
  array.removeAt(0);
  array.removeAt(0);  // size 1 < 2: back inline, releasing the block at its header
  EXPECT_TRUE(array.isInline());
  EXPECT_EQ(array[0], &anchors[2]);
  // The heap must still verify after the block is released through its header.
  EXPECT_TRUE(hxHeapVerify(heap.get()));
}

// The plain heap is copied into the locked wrapper and its critical section is set up. The array
// lives in an inner scope, so it frees its block before the section is deleted.
TEST(InlineArray, LockedVariantAllocatesThroughTheLockedHeap) {
  TestHeap region;
  hxLockedHeap locked;
  locked.heap = *region.get();
  hxOsInitCriticalSection(&locked.lock);
  {
    hxLockedInlineArray<uint64_t, 2, true> array(&locked);
    for (uint64_t i = 0; i < 5; ++i) array.pushBack(i);
    // Five appends with N = 2 grow the capacity 2, 4, 8. Slot 5, past the size, reads 0.
    EXPECT_EQ(array.capacity, 8u);
    EXPECT_EQ(array[4], 4u);
    EXPECT_EQ(array[5], 0u);
  }
  hxOsDeleteCriticalSection(&locked.lock);
}

// The arrays are default-constructed, so each is given the heap before appending. destroyArray
// must leave all three empty and inline.
TEST(InlineArray, DestroyArrayClearsEveryArrayOfAGroup) {
  TestHeap heap;
  hxInlineArray<int, 1> queues[3];
  for (auto& q : queues) {
    q.heap = heap.get();
    for (int i = 0; i < 3; ++i) q.pushBack(i);
  }
  hxInlineArray<int, 1>::destroyArray(queues, 3);
  for (auto& q : queues) {
    EXPECT_TRUE(q.isInline());
    EXPECT_EQ(q.size, 0u);
  }
}

// 4096 eight-byte elements fill 32 KiB, so the next append needs a 64 KiB block, more than this
// test heap holds.
TEST_F(InlineArrayFailure, GrowthThatCannotGetMemoryLeavesTheArrayAsItWas) {
  TestHeap heap(64 * 1024);
  hxInlineArray<uint64_t, 1> array(heap.get());
  for (uint64_t i = 0; i < 4096; ++i) ASSERT_TRUE(array.pushBack(i));
  const uint64_t* block = array.data;
  // Doubling to 64 KiB needs system memory, which is refused once.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  // The failed growth returns false, logs, and leaves size, capacity and block untouched.
  EXPECT_FALSE(array.pushBack(4096));
  hxOsClearFaults();
  EXPECT_EQ(array.size, 4096u);
  EXPECT_EQ(array.capacity, 4096u);
  EXPECT_EQ(array.data, block);
  EXPECT_EQ(array[4095], 4095u);
  EXPECT_TRUE(log.contains("out of memory"));
  EXPECT_TRUE(array.pushBack(4096));  // the next growth works again
  EXPECT_EQ(array.capacity, 8192u);
  // The impossible request keeps the capacity and returns the current size, 4097.
  EXPECT_EQ(array.setCapacity(UINT64_MAX / 2), 4097u);  // an impossible size is refused
  EXPECT_EQ(array.capacity, 8192u);
}

// append returns the new node. unlink rewires both neighbours and moves head or tail when the
// removed node was one of them.
TEST(List, AppendsAtTheTailAndUnlinksAnywhere) {
  TestHeap heap;
  hxList<int> list(heap.get());
  auto* a = list.append(1);
  auto* b = list.append(2);
  auto* c = list.append(3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(list.count, 3u);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(c->prev, b);

  list.unlink(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  list.unlink(a);
  EXPECT_EQ(list.head, c);
  EXPECT_EQ(c->prev, nullptr);
  list.unlink(c);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0u);

  for (int i = 0; i < 4; ++i) list.append(i);
  list.clear();
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.count, 0u);
}

// bucket() only picks the list, by the key masked with N - 1, so the test appends and counts by
// hand.
TEST(HashMap, PicksTheBucketByTheLowBitsAndClearsAll) {
  TestHeap heap;
  hxHashMap<128, uint32_t> map(heap.get());
  for (uint32_t key : {5u, 133u, 6u}) {
    map.bucket(key).append(key);
    ++map.count;
  }
  EXPECT_EQ(&map.bucket(5), &map.buckets[5]);
  EXPECT_EQ(map.buckets[5].count, 2u);  // 133 & 127 = 5
  EXPECT_EQ(map.buckets[6].count, 1u);
  map.clear();
  EXPECT_EQ(map.count, 0u);
  for (auto& bucket : map.buckets) EXPECT_EQ(bucket.head, nullptr);

  // With a single bucket every key lands in bucket 0.
  hxHashMap<1, uint32_t> single(heap.get());
  EXPECT_EQ(&single.bucket(0xFFFFFFFFu), &single.buckets[0]);
}

namespace {

struct Asset {
  int id;
};

// Loads Asset{next id} unless the name is in the refused list; destroys by recording.
struct Loader {
  std::vector<std::string> loaded;
  std::vector<int> destroyed;
  std::vector<std::string> refused;
  // Loads hand out consecutive slots of assets, and next is both the next slot and the id it gets.
  Asset assets[64];
  int next = 0;

  // The name is recorded before the refusal check, so refused loads also count in loaded.
  static Asset* load(const char* name, uint32_t, void* context) {
    Loader* self = static_cast<Loader*>(context);
    self->loaded.push_back(name);
    for (const auto& r : self->refused)
      if (r == name) return nullptr;
    self->assets[self->next].id = self->next;
    return &self->assets[self->next++];
  }
  static void destroy(Asset* asset, void* context) { static_cast<Loader*>(context)->destroyed.push_back(asset->id); }
};

typedef hxAssetCache<128, Asset> Cache;

}  // namespace

// Acquiring a cached name adds a reference without loading. Each release drops one, and the last
// calls destroy, removes the entry and returns its memory to the heap.
TEST(AssetCache, CountsReferencesAndDestroysOnTheLastRelease) {
  TestHeap heap;
  const uint64_t freeAtStart = heap.freeBytes();
  Loader loader;
  Cache cache(heap.get(), Loader::load, Loader::destroy, &loader);
  Asset* first = cache.acquire("textures/rock");
  EXPECT_EQ(cache.acquire("textures/rock"), first);
  EXPECT_EQ(loader.loaded.size(), 1u);
  EXPECT_EQ(cache.map.count, 1u);
  EXPECT_EQ(cache.find(hxHashFnv1a("textures/rock"))->referenceCount, 2u);

  EXPECT_TRUE(cache.release(hxHashFnv1a("textures/rock")));
  EXPECT_TRUE(loader.destroyed.empty());
  EXPECT_TRUE(cache.release(hxHashFnv1a("textures/rock")));
  EXPECT_EQ(loader.destroyed, std::vector<int>{0});
  EXPECT_EQ(cache.map.count, 0u);
  EXPECT_EQ(heap.freeBytes(), freeAtStart);

  cache.acquire("textures/rock");  // gone: loads again
  EXPECT_EQ(loader.loaded.size(), 2u);
}

// Entries are keyed by hash alone. The test first asserts that the two names share an FNV-1a hash,
// so the second name gets the first one's asset and is never loaded.
TEST(AssetCache, NamesWithOneHashShareAnAsset) {
  TestHeap heap;
  Loader loader;
  Cache cache(heap.get(), Loader::load, Loader::destroy, &loader);
  ASSERT_EQ(hxHashFnv1a("tex885202"), hxHashFnv1a("tex1232320"));
  Asset* a = cache.acquire("tex885202");
  EXPECT_EQ(cache.acquire("tex1232320"), a);
  EXPECT_EQ(loader.loaded, std::vector<std::string>{"tex885202"});
  EXPECT_EQ(cache.map.count, 1u);

  // Different hashes in one bucket keep their own entries.
  std::string other;
  // Searches n0, n1, and onward for a name in the same bucket of 128 whose full hash differs.
  for (int i = 0; other.empty(); ++i) {
    std::string name = "n" + std::to_string(i);
    uint32_t h = hxHashFnv1a(name.c_str());
    if ((h & 127) == (hxHashFnv1a("tex885202") & 127) && h != hxHashFnv1a("tex885202")) other = name;
  }
  Asset* b = cache.acquire(other.c_str());
  EXPECT_NE(b, a);
  EXPECT_TRUE(cache.release(hxHashFnv1a(other.c_str())));
  EXPECT_EQ(loader.destroyed, std::vector<int>{b->id});
  // Releasing the other entry leaves the shared one with its two references.
  EXPECT_EQ(cache.find(hxHashFnv1a("tex885202"))->referenceCount, 2u);
}

// A refused load returns null and leaves no entry, not even an empty one in its bucket, so the
// next acquire calls the loader again.
TEST_F(AssetCacheFailure, FailedLoadIsNotCachedAndTheNextAcquireLoadsAgain) {
  TestHeap heap;
  Loader loader;
  loader.refused = {"missing"};
  Cache cache(heap.get(), Loader::load, Loader::destroy, &loader);
  EXPECT_EQ(cache.acquire("missing"), nullptr);
  EXPECT_EQ(cache.acquire("missing"), nullptr);
  EXPECT_EQ(loader.loaded.size(), 2u);  // each acquire tries again
  EXPECT_EQ(cache.map.count, 0u);
  EXPECT_EQ(cache.map.bucket(hxHashFnv1a("missing")).count, 0u);

  loader.refused.clear();  // the file appears
  Asset* found = cache.acquire("missing");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(cache.map.count, 1u);
  EXPECT_TRUE(cache.release(hxHashFnv1a("missing")));
  EXPECT_EQ(loader.destroyed, std::vector<int>{found->id});

  // Releasing a hash that was never acquired returns false and logs.
  EXPECT_FALSE(cache.release(hxHashFnv1a("never acquired")));
  EXPECT_TRUE(log.contains("not cached"));
}
