// The registry of objects scripts may hold: kinds per address, removal that keeps the other
// entries of a probe run findable, the sweep of a returned block of memory, and a heap's destroy.
#include "engine/core/script_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/heap.h"

namespace {

// Addresses of bytes of a block of our own, so that no engine object is touched.
struct Block {
  alignas(16) uint8_t bytes[4096];
  const void* at(size_t offset) const { return bytes + offset; }
};

TEST(ScriptRegistry, AnAddressKeepsEachKindUntilItsOwnRemoval) {
  static Block block;
  const void* world = block.at(0);
  const uint64_t before = hxScriptRegistry::count();
  EXPECT_FALSE(hxScriptRegistry::has(world, hxScriptKindWorld));
  ASSERT_TRUE(hxScriptRegistry::add(world, hxScriptKindWorld));
  ASSERT_TRUE(hxScriptRegistry::add(world, hxScriptKindEventManager));  // a record and its first member
  ASSERT_TRUE(hxScriptRegistry::add(world, hxScriptKindWorld));          // again: nothing changes
  EXPECT_EQ(hxScriptRegistry::count(), before + 1);
  EXPECT_EQ(hxScriptRegistry::kindsOf(world), (uint64_t(1) << hxScriptKindWorld) | (uint64_t(1) << hxScriptKindEventManager));
  EXPECT_FALSE(hxScriptRegistry::has(world, hxScriptKindTimer));
  hxScriptRegistry::remove(world, hxScriptKindWorld);
  EXPECT_FALSE(hxScriptRegistry::has(world, hxScriptKindWorld));
  EXPECT_TRUE(hxScriptRegistry::has(world, hxScriptKindEventManager));
  hxScriptRegistry::remove(world, hxScriptKindEventManager);
  EXPECT_EQ(hxScriptRegistry::kindsOf(world), 0u);
  EXPECT_EQ(hxScriptRegistry::count(), before);
  hxScriptRegistry::remove(world, hxScriptKindWorld);  // not registered: ignored
  EXPECT_FALSE(hxScriptRegistry::add(nullptr, hxScriptKindWorld));
  EXPECT_FALSE(hxScriptRegistry::has(nullptr, hxScriptKindWorld));
}

// Addresses that share a home slot form one probe run; taking out any of them leaves the others
// findable, whichever goes. The registry never reads through an address, so these are numbers in
// the unmapped first sixteen megabytes, where no object lives.
TEST(ScriptRegistry, RemovalInsideARunKeepsTheRestFindable) {
  std::vector<const void*> run;
  const uintptr_t first = 0x10000;
  const uint64_t home = hxScriptRegistry::slotOf(first);
  for (uintptr_t a = first; a < 0x1000000 && run.size() < 4; a += 8)
    if (hxScriptRegistry::slotOf(a) == home) run.push_back(reinterpret_cast<const void*>(a));
  ASSERT_GE(run.size(), 3u) << "too few addresses share a slot";
  const size_t n = run.size();
  for (size_t gone = 0; gone < n; ++gone) {
    for (const void* p : run) ASSERT_TRUE(hxScriptRegistry::add(p, hxScriptKindTimer));
    hxScriptRegistry::remove(run[gone], hxScriptKindTimer);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(hxScriptRegistry::has(run[i], hxScriptKindTimer), i != gone) << gone << " " << i;
    for (const void* p : run) hxScriptRegistry::remove(p, hxScriptKindTimer);
    for (const void* p : run) EXPECT_FALSE(hxScriptRegistry::has(p, hxScriptKindTimer));
  }
}

TEST(ScriptRegistry, ARangeLosesEveryAddressInsideItAndNoneOutside) {
  static Block block;
  const size_t offsets[] = {0, 8, 16, 1024, 2047, 2048, 3000, 4095};
  for (size_t o : offsets) ASSERT_TRUE(hxScriptRegistry::add(block.at(o), hxScriptKindCamera));
  hxScriptRegistry::removeRange(block.at(8), 2040);  // [8, 2048)
  const bool kept[] = {true, false, false, false, false, true, true, true};
  for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i)
    EXPECT_EQ(hxScriptRegistry::has(block.at(offsets[i]), hxScriptKindCamera), kept[i]) << offsets[i];
  hxScriptRegistry::removeRange(block.at(0), sizeof block.bytes);
  for (size_t o : offsets) EXPECT_FALSE(hxScriptRegistry::has(block.at(o), hxScriptKindCamera));
}

// Whatever is still registered inside a heap goes with the heap.
TEST(ScriptRegistry, ADestroyedHeapTakesItsObjectsAlong) {
  std::vector<uint8_t> region(1 << 16);
  hxHeap heap{};
  hxHeap::create(&heap, region.data(), region.size());
  void* object = hxAlloc(&heap, 64);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(hxScriptRegistry::add(object, hxScriptKindLevel));
  static int outside;
  ASSERT_TRUE(hxScriptRegistry::add(&outside, hxScriptKindLevel));
  hxHeap::destroy(&heap);
  EXPECT_FALSE(hxScriptRegistry::has(object, hxScriptKindLevel));
  EXPECT_TRUE(hxScriptRegistry::has(&outside, hxScriptKindLevel));
  hxScriptRegistry::remove(&outside, hxScriptKindLevel);
}

}  // namespace
