// A real game world's surroundings with the animation table registered and a running animation
// engine over regions of its own, its files read from a temporary "anim" drive that holds
// "walk.clip" (one track, 2 s). Worlds are made with makeWorld.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/framework/world.h"
#include "engine/framework/world_anim_instances.h"
#include "engine/render/camera.h"
#include "tools/content/clip_writer.h"
#include "tests/framework/entity_fixture.h"
#include "tests/support/temp_dir.h"

class WorldAnim : public EntityFixture {
 protected:
  // Two MiB of animation heap and 64 KiB of scratch, handed to the engine as raw regions aligned
  // to 64 bytes and freed again in TearDown.
  static constexpr uint64_t kHeapBytes = 2u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  void SetUp() override {
    EntityFixture::SetUp();
    heapRegion = std::aligned_alloc(64, kHeapBytes);
    scratchRegion = std::aligned_alloc(64, kScratchBytes);
    filesRegion.resize(1u << 20);
    // The file system runs inside the one-MiB buffer owned by filesRegion and reads from the
    // temporary directory's "anim/" folder, so the buffer must outlive it.
    files.startup(filesRegion.data(), filesRegion.size(), nullptr, (dir.path() + "anim/").c_str());
    // One track going from 0 to 2, over a clip whose length is set to two seconds.
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}});
    clip.length = 2.0f;
    ASSERT_TRUE(dir.write("anim/walk.clip", clip.bytes()));
    ASSERT_TRUE(hxAnimEngine::startup(&engine, heapRegion, kHeapBytes, scratchRegion, kScratchBytes, &files, nullptr));
    // Only the animation-instance ops are registered; every other per-world system pointer in the
    // table stays null.
    table.animInstances = &hxWorldAnimInstances;
    systems.worldSystems = &table;
    hxInputSystem::reset(&input);
    systems.inputSystem = &input;
    callerTimer.init();
  }
  void TearDown() override {
    hxAnimEngine::shutdown(&engine);
    files.shutdown();
    std::free(heapRegion);
    std::free(scratchRegion);
    EntityFixture::TearDown();
  }

  hxGameWorld* makeWorld(hxAnimEngine* animEngine) {
    // Passing null here makes a world without an instance list, which the third test relies on.
    systems.animEngine = animEngine;
    hxGameWorld* world = hxGameWorld::create(&systems, heap.get());
    EXPECT_NE(world, nullptr);
    return world;
  }
  // A first frame of one step prepares the world; the steps after it run every phase.
  void startWorld(hxGameWorld* world) {
    // With an empty accumulator the 0.02 s frame is exactly one step, and that step only prepares
    // the world and sets started.
    world->accumulator = 0.0;
    frame(world, 0.02);
    ASSERT_EQ(world->started, 1u);
  }
  uint32_t frame(hxGameWorld* world, double raw) {
    callerTimer.update(raw);
    return world->update(&callerTimer, &camera);
  }
  hxAnimLayersInstance* clipInstance() { return hxAnimEngine::createClipLayersInstance(&engine, "anim/walk.clip"); }
  void release(hxAnimLayersInstance* instance) {
    // The definition pointer is read first because the instance that holds it is destroyed and
    // freed next; only then is the definition's reference released from the cache.
    auto* definition = const_cast<hxAnimLayersDefinition*>(instance->definition);
    hxAnimLayersInstance::destroy(&engine.layersCache, instance);
    hxFree(&engine.heap, instance);
    hxAnimEngine::releaseAnimLayers(&engine.layersCache, definition);
  }
  // Scales the first bone's pose value by 2; the tests compare the result with the world's scaled
  // total time, and with zero for a paused instance.
  static float shown(const hxAnimLayersInstance* instance) { return 2.0f * instance->outputPose[0].dual.y; }
  uint64_t freeAnimBytes() {
    hxHeapStats stats{};
    // hxHeapVerify checks the engine heap and fills stats; comparing free bytes before and after a
    // test shows whether instances and definitions were all given back.
    EXPECT_TRUE(hxHeapVerify(&engine.heap, &stats));
    return stats.freeBytes;
  }

  TempDir dir;
  hxFileSystem files;
  std::vector<uint8_t> filesRegion;
  hxAnimEngine engine;
  void* heapRegion = nullptr;
  void* scratchRegion = nullptr;
  hxWorldSystemTable table;
  hxInputSystem input;
  hxTimer callerTimer;
  hxGfxCamera camera;
};
