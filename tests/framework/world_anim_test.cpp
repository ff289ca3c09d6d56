// A real game world with the animation table registered and a running animation engine: the
// world advances its animation instance list once per fixed step and runs the interpolated
// pass with the leftover time.
#include "tests/framework/world_anim_fixture.h"

namespace {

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
