#include "engine/physics/physics_engine.h"

#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_world.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

bool aligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

}  // namespace

using PhysicsEngineTest = PhysicsFixture;

// Blocks of 40 bytes lie 48 bytes apart when plain, so a run of plain ones is not all 32-byte
// aligned; the aligned ones always are.
TEST_F(PhysicsEngineTest, HookServesAlignmentSixteenPlainAndThirtyTwoAligned) {
  void* plain[4];
  void* aligned[4];
  bool someUnaligned = false;
  for (void*& p : plain) {
    p = hxBulletAlignedAlloc(40, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 15, 0u);
    someUnaligned = someUnaligned || !aligned32(p);
  }
  for (void*& p : aligned) {
    p = hxBulletAlignedAlloc(40, 32);
    EXPECT_TRUE(aligned32(p));
  }
  EXPECT_TRUE(someUnaligned) << "alignment 16 went to the aligned allocation";
  for (void* p : plain) hxBulletFree(p);
  for (void* p : aligned) hxBulletFree(p);
  hxBulletFree(nullptr);
}

TEST_F(PhysicsEngineTest, SecondStartupIsRefusedAndAStartupAfterShutdownRuns) {
  void* other = std::aligned_alloc(64, kRegionSize);
  hxPhysicsEngine second{};
  EXPECT_FALSE(second.startup(other, kRegionSize, nullptr, nullptr));
  EXPECT_TRUE(log.contains("start-up refused"));
  EXPECT_EQ(hxBulletHookHeap(), &engine.heap);

  engine.shutdown();
  EXPECT_EQ(hxBulletHookHeap(), nullptr);
  // Without a heap a free is ignored, even of memory no heap owns.
  alignas(16) char notABlock[64];
  hxBulletFree(notABlock + 16);
  ASSERT_TRUE(second.startup(other, kRegionSize, nullptr, nullptr));
  EXPECT_EQ(hxBulletHookHeap(), &second.heap);
  second.shutdown();
  std::free(other);
  ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, nullptr));  // for the fixture's shutdown
}

TEST_F(PhysicsEngineTest, CreateThenDestroyReturnsTheHeapToItsStart) {
  const uint64_t atStart = freeBytes();
  makeWorld();
  addGround();
  addBody(new btSphereShape(0.5f), 1, btVector3(0, 2, 0));
  for (int i = 0; i < 30; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
  clear();
  EXPECT_EQ(freeBytes(), atStart);
}

TEST(PhysicsEngineDeathTest, AllocationWithoutAHeapAborts) {
  ASSERT_EQ(hxBulletHookHeap(), nullptr);
  EXPECT_DEATH(hxBulletAlloc(64), "");
}

// A one-body constraint added with collisions disabled grows the library's shared fixed body's
// arrays on the running engine's heap. After shutdown the next engine must not write into the
// first engine's memory through them.
TEST(PhysicsEngineFixedBody, SecondEngineWritesNothingIntoTheFirstEnginesRegion) {
  EXPECT_EQ(bytesTheSecondEngineWritesIntoTheFirst([](hxPhysicsEngine& engine) {
              hxPhysicsWorld* world = hxPhysicsWorld::create(&engine.heap, 0.016666668f, 2);
              auto* shape = new btSphereShape(0.5f);
              btVector3 inertia;
              shape->calculateLocalInertia(1, inertia);
              auto* body = new btRigidBody(1, nullptr, shape, inertia);
              world->dynamicsWorld->addRigidBody(body);
              auto* constraint = new btPoint2PointConstraint(*body, btVector3(0, 1, 0));
              world->dynamicsWorld->addConstraint(constraint, true);
              hxPhysicsWorld::step(world, 1.0f / 60);
              world->dynamicsWorld->removeConstraint(constraint);
              delete constraint;
              world->dynamicsWorld->removeRigidBody(body);
              delete body;
              delete shape;
              hxPhysicsWorld::destroy(world);
            }),
            0u);
}
