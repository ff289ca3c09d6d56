/*
 * Tests the reference-counted resource cache and the animation engine built on it. The StubCache
 * fixture plugs in a stub kind whose loader and destroyer report through the global gKind, so
 * tests can count loads and see which stubs were destroyed. Its free-byte snapshot lets a test
 * check that every allocation went back to the heap. The AnimEngine tests check how startup wires
 * the caches to one heap, how clips are read from the temporary drive and shared, and that
 * shutdown empties every cache.
 */
#include "engine/anim/anim_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/core/hash.h"
#include "tests/anim/anim_engine_fixture.h"
#include "tools/content/clip_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"

namespace {

// A resource kind of the test's own: names starting with "bad" fail to load.
struct Stub {
  uint32_t hash;
};

// loads counts every loader call, failed ones included; destroyed keeps destroyed stubs in the
// order they went.
struct StubKind {
  int loads = 0;
  std::vector<Stub*> destroyed;
};
// The loader and destroyer reach their counts only through this global, so it must be set while
// the cache can call them.
StubKind* gKind = nullptr;

// The count goes up before the name check, so failed loads count too. rfind at position 0 is a
// prefix test: "bad/a" returns null without allocating, while "anim/a" gets a stub from the
// cache's heap.
Stub* loadStub(const char* name, uint32_t hash, void* context) {
  auto* cache = static_cast<hxAnimResourceCache<Stub>*>(context);
  ++gKind->loads;
  if (std::string(name).rfind("bad", 0) == 0) return nullptr;
  auto* stub = static_cast<Stub*>(hxAlloc(cache->heap, sizeof(Stub)));
  stub->hash = hash;
  return stub;
}

// Frees into the same heap the loader used, which brings freeBytes back to the fixture's snapshot.
void destroyStub(Stub* stub, void* context) {
  gKind->destroyed.push_back(stub);
  hxFree(static_cast<hxAnimResourceCache<Stub>*>(context)->heap, stub);
}

class StubCache : public LogCaptureTest {
 protected:
  // gKind is set before init, and the snapshot is taken after it, so the cache's own setup
  // allocations are left out of the comparisons.
  StubCache() {
    gKind = &kind;
    cache.init(heap.get(), nullptr, loadStub, destroyStub);
    free_ = heap.freeBytes();
  }
  ~StubCache() override {
    // clear runs before gKind is reset because destroyStub dereferences gKind for every entry it
    // destroys.
    cache.clear();
    gKind = nullptr;
  }

  // Gives 0 when the hash has no entry, which also covers an entry that was already destroyed.
  uint64_t referencesOf(const char* name) {
    const auto* entry = cache.assets.find(hxHashFnv1a(name));
    return entry ? entry->referenceCount : 0;
  }

  TestHeap heap;
  StubKind kind;
  hxAnimResourceCache<Stub> cache;
  uint64_t free_ = 0;
};

}  // namespace

// Two gets load once and leave a count of 2. The first release drops it to 1 and destroys nothing.
// The second destroys the stub and empties the map and its bucket.
TEST_F(StubCache, OneResourcePerNameCountedByReference) {
  Stub* first = cache.get("anim/a");
  Stub* second = cache.get("anim/a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(kind.loads, 1);
  EXPECT_EQ(referencesOf("anim/a"), 2u);
  EXPECT_EQ(cache.assets.map.count, 1u);
  EXPECT_EQ(first->hash, hxHashFnv1a("anim/a"));
  cache.release(first, first->hash);
  EXPECT_EQ(referencesOf("anim/a"), 1u);
  EXPECT_TRUE(kind.destroyed.empty());
  cache.release(first, first->hash);
  EXPECT_EQ(kind.destroyed, std::vector<Stub*>{first});
  EXPECT_EQ(cache.assets.find(hxHashFnv1a("anim/a")), nullptr);
  EXPECT_EQ(cache.assets.map.count, 0u);
  EXPECT_EQ(cache.assets.map.bucket(hxHashFnv1a("anim/a")).count, 0u);
  EXPECT_EQ(heap.freeBytes(), free_);
}

// The kBuiltInCode hash sends the stub straight to the destroyer with no log. The cached entry's
// count stays at 1.
TEST_F(StubCache, ACodeBuiltResourceIsDestroyedOnItsFirstReleaseWithoutTheCache) {
  Stub* cached = cache.get("anim/a");
  auto* built = static_cast<Stub*>(hxAlloc(heap.get(), sizeof(Stub)));
  built->hash = hxAnimResourceCache<Stub>::kBuiltInCode;
  cache.release(built, built->hash);
  EXPECT_EQ(kind.destroyed, std::vector<Stub*>{built});
  EXPECT_EQ(referencesOf("anim/a"), 1u);
  EXPECT_EQ(log.count(), 0u);
  cache.release(cached, cached->hash);
}

// A null load is not entered in the map, so the second get calls the loader again and loads
// reaches 2.
TEST_F(StubCache, AFailedLoadEntersNothingAndTheNextGetTriesAgain) {
  EXPECT_EQ(cache.get("bad/a"), nullptr);
  EXPECT_EQ(cache.assets.map.count, 0u);
  EXPECT_EQ(cache.get("bad/a"), nullptr);
  EXPECT_EQ(kind.loads, 2);
  EXPECT_EQ(heap.freeBytes(), free_);
}

// The stranger lives on the stack under the hash of a name that was never fetched. Its release
// logs one line and must not destroy or free it.
TEST_F(StubCache, AReleaseOfAnUnknownHashIsLoggedAndChangesNothing) {
  Stub* cached = cache.get("anim/a");
  Stub stranger = {hxHashFnv1a("anim/b")};
  cache.release(&stranger, stranger.hash);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(kind.destroyed.empty());
  EXPECT_EQ(referencesOf("anim/a"), 1u);
  cache.release(cached, cached->hash);
}

// With no loader, get returns null and logs exactly once.
TEST_F(StubCache, AKindWithoutAReaderGivesNull) {
  hxAnimResourceCache<Stub> bare;
  bare.init(heap.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.get("anim/a"), nullptr);
  EXPECT_EQ(log.count(), 1u);
}


// Every cache shares the engine heap, down to individual map buckets, and each cache links to the
// one below it.
TEST_F(AnimEngine, StartupLaysOutTheHeapScratchStackAndCacheLinks) {
  ASSERT_TRUE(start());
  EXPECT_NE(engine.heap.mspace, nullptr);
  EXPECT_EQ(engine.scratch.base, reinterpret_cast<uint64_t>(scratchRegion_));
  EXPECT_EQ(engine.scratch.size, kScratchBytes);
  EXPECT_EQ(engine.scratch.top, engine.scratch.base);
  EXPECT_EQ(engine.scratch.depth, 0u);
  EXPECT_EQ(engine.jobSystem, reinterpret_cast<hxJobSystem*>(&jobs_));
  EXPECT_EQ(engine.treeCache.clipCache, &engine.clipCache);
  EXPECT_EQ(engine.treeCache.seed, 1u);
  EXPECT_EQ(engine.stateSetCache.treeCache, &engine.treeCache);
  EXPECT_EQ(engine.layersCache.stateSetCache, &engine.stateSetCache);
  EXPECT_EQ(engine.layersCache.scratch, &engine.scratch);
  hxHeap* heap = &engine.heap;
  EXPECT_EQ(engine.clipCache.heap, heap);
  EXPECT_EQ(engine.treeCache.heap, heap);
  EXPECT_EQ(engine.stateSetCache.heap, heap);
  EXPECT_EQ(engine.layersCache.heap, heap);
  EXPECT_EQ(engine.clipCache.assets.map.buckets[0].heap, heap);
  EXPECT_EQ(engine.layersCache.assets.map.buckets[127].heap, heap);
  EXPECT_EQ(engine.clipCache.fileSystem, &files);
  EXPECT_EQ(engine.layersCache.fileSystem, &files);
}

// A 512-byte heap region is refused, mspace stays null and the log names the engine.
TEST_F(AnimEngine, AHeapThatCannotBeMadeIsLoggedAndRefused) {
  EXPECT_FALSE(hxAnimEngine::startup(&engine, heapRegion_, 512, scratchRegion_, kScratchBytes, &files, nullptr));
  EXPECT_EQ(engine.heap.mspace, nullptr);
  EXPECT_TRUE(log.contains("anim engine"));
}

TEST_F(AnimEngine, ClipsAreSharedByFileNameAndReleasedByReference) {
  ASSERT_TRUE(start());
  const ClipWriter file = ClipWriter::laidOut({{0.0f, 1.0f}});
  write("walk.clip", file.bytes());
  hxAnimClip* clip = hxAnimEngine::getClip(&engine.clipCache, "anim/walk.clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->hash, hxHashFnv1a("anim/walk.clip"));
  EXPECT_STREQ(clip->trackNames[0], "joint0");
  EXPECT_EQ(hxAnimEngine::getClip(&engine.clipCache, "anim/walk.clip"), clip);
  EXPECT_EQ(engine.clipCache.assets.find(clip->hash)->referenceCount, 2u);
  hxAnimEngine::releaseClip(&engine.clipCache, clip);
  hxAnimEngine::releaseClip(&engine.clipCache, clip);
  EXPECT_EQ(engine.clipCache.assets.map.count, 0u);
}

// Cut to 30 bytes the file is rejected. Since neither failure enters the cache, the rewritten file
// is read on the next get.
TEST_F(AnimEngine, AMissingOrRejectedClipLeavesTheCacheUnchanged) {
  ASSERT_TRUE(start());
  std::vector<uint8_t> broken = ClipWriter::laidOut({{0.0f, 1.0f}}).bytes();
  broken.resize(30);
  write("broken.clip", broken);
  EXPECT_EQ(hxAnimEngine::getClip(&engine.clipCache, "anim/missing.clip"), nullptr);
  EXPECT_EQ(hxAnimEngine::getClip(&engine.clipCache, "anim/broken.clip"), nullptr);
  EXPECT_EQ(engine.clipCache.assets.map.count, 0u);
  EXPECT_TRUE(log.contains("missing.clip"));
  EXPECT_TRUE(log.contains("anim clip 'anim/broken.clip': bad file"));
  // Mended on disk, the next get reads it.
  write("broken.clip", ClipWriter::laidOut({{0.0f, 1.0f}}).bytes());
  EXPECT_NE(hxAnimEngine::getClip(&engine.clipCache, "anim/broken.clip"), nullptr);
}

TEST_F(AnimEngine, ShutdownEmptiesEveryCacheAndDestroysTheHeap) {
  ASSERT_TRUE(start());
  for (const char* name : {"a.clip", "b.clip", "c.clip"}) {
    write(name, ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}}).bytes());
    ASSERT_NE(hxAnimEngine::getClip(&engine.clipCache, (std::string("anim/") + name).c_str()), nullptr);
  }
  // This extra get raises a.clip's count to 2 without adding an entry. Shutdown must still empty
  // the map whatever the counts are.
  hxAnimEngine::getClip(&engine.clipCache, "anim/a.clip");
  EXPECT_EQ(engine.clipCache.assets.map.count, 3u);
  hxAnimEngine::shutdown(&engine);
  EXPECT_EQ(engine.heap.mspace, nullptr);
  for (const auto* map : {&engine.clipCache.assets.map}) {
    EXPECT_EQ(map->count, 0u);
    for (const auto& bucket : map->buckets) {
      EXPECT_EQ(bucket.count, 0u);
      EXPECT_EQ(bucket.head, nullptr);
    }
  }
  EXPECT_EQ(engine.treeCache.assets.map.count, 0u);
  EXPECT_EQ(engine.stateSetCache.assets.map.count, 0u);
  EXPECT_EQ(engine.layersCache.assets.map.count, 0u);
}
