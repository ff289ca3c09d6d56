// A real game world with the animation table registered and a running animation engine: the
// world advances its animation instance list once per fixed step and runs the interpolated
// pass with the leftover time.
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
#include "tests/anim/clip_writer.h"
#include "tests/framework/entity_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class WorldAnim : public EntityFixture {
 protected:
  static constexpr uint64_t kHeapBytes = 2u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  void SetUp() override {
    EntityFixture::SetUp();
    heapRegion = std::aligned_alloc(64, kHeapBytes);
    scratchRegion = std::aligned_alloc(64, kScratchBytes);
    filesRegion.resize(1u << 20);
    files.startup(filesRegion.data(), filesRegion.size(), nullptr, (dir.path() + "anim/").c_str());
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}});
    clip.length = 2.0f;
    ASSERT_TRUE(dir.write("anim/walk.clip", clip.bytes()));
    ASSERT_TRUE(hxAnimEngine::startup(&engine, heapRegion, kHeapBytes, scratchRegion, kScratchBytes, &files, nullptr));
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
    systems.animEngine = animEngine;
    hxGameWorld* world = hxGameWorld::create(&systems, heap.get());
    EXPECT_NE(world, nullptr);
    return world;
  }
  // A first frame of one step prepares the world; the steps after it run every phase.
  void startWorld(hxGameWorld* world) {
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
    auto* definition = const_cast<hxAnimLayersDefinition*>(instance->definition);
    hxAnimLayersInstance::destroy(&engine.layersCache, instance);
    hxFree(&engine.heap, instance);
    hxAnimEngine::releaseAnimLayers(&engine.layersCache, definition);
  }
  static float shown(const hxAnimLayersInstance* instance) { return 2.0f * instance->outputPose[0].dual.y; }
  uint64_t freeAnimBytes() {
    hxHeapStats stats{};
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

TEST_F(WorldAnim, AdvancesItsInstancesPerFixedStepThenInterpolatesTheRemainder) {
  const uint64_t freeBefore = freeAnimBytes();
  hxGameWorld* world = makeWorld(&engine);
  ASSERT_NE(world->animInstances, nullptr);
  startWorld(world);
  hxAnimLayersInstance* running = clipInstance();
  hxAnimLayersInstance* paused = clipInstance();
  ASSERT_NE(running, nullptr);
  ASSERT_NE(paused, nullptr);
  hxAnimLayersInstance::setIsPause(paused, true);
  ASSERT_TRUE(hxAnimInstanceList::add(world->animInstances, running));
  ASSERT_TRUE(hxAnimInstanceList::add(world->animInstances, paused));

  const float before = world->timer.scaledTotalF32;
  EXPECT_EQ(frame(world, 2.5 * world->fixedStep), 2u);
  const float afterSteps = world->timer.scaledTotalF32;
  EXPECT_NEAR(afterSteps - before, 2.0f * world->fixedStep, 1e-5f);
  EXPECT_FLOAT_EQ(world->animInstances->lastUpdateTime, afterSteps);
  // The interpolated pass shows the remainder after the last step.
  EXPECT_GT(world->accumulator, 0.0);
  EXPECT_NEAR(shown(running), afterSteps + float(world->accumulator), 1e-5f);
  EXPECT_FLOAT_EQ(shown(paused), 0.0f);

  // The owners take their instances out before the world goes.
  hxAnimInstanceList::remove(world->animInstances, running);
  hxAnimInstanceList::remove(world->animInstances, paused);
  release(running);
  release(paused);
  hxGameWorld::destroy(world);
  EXPECT_EQ(freeAnimBytes(), freeBefore);
}

TEST_F(WorldAnim, AnInstanceItsOwnerForgotInTheListIsLoggedNotReleasedTwice) {
  const uint64_t freeBefore = freeAnimBytes();
  hxGameWorld* world = makeWorld(&engine);
  hxAnimLayersInstance* forgotten = clipInstance();
  ASSERT_TRUE(hxAnimInstanceList::add(world->animInstances, forgotten));
  hxGameWorld::destroy(world);
  EXPECT_TRUE(log.contains("still listed"));
  release(forgotten);
  EXPECT_EQ(freeAnimBytes(), freeBefore);
}

TEST_F(WorldAnim, AWorldMadeWithoutAnAnimationEngineHoldsNoListAndStillSteps) {
  hxGameWorld* world = makeWorld(nullptr);
  EXPECT_EQ(world->animInstances, nullptr);
  EXPECT_TRUE(log.contains("no animation engine"));
  startWorld(world);
  EXPECT_EQ(frame(world, 2.0 * world->fixedStep), 2u);
  hxGameWorld::destroy(world);
}

}  // namespace
