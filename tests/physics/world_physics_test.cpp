// The physics module's world operations driven by a real game world whose table offers only
// them (the framework's own tests cover the call order and the frozen skip with fakes).
#include "engine/core/engine_systems.h"
#include "engine/core/timer.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_module.h"
#include "engine/render/camera.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/test_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps every fixed-step dt passed to updateAction and every remainder passed to
// updateInterpolated, so a test can count how often the world stepped and interpolated in a frame.
class RecordingAction : public hxPhysicsAction {
 public:
  void updateAction(btCollisionWorld*, btScalar dt) override { steps.push_back(dt); }
  void debugDraw(btIDebugDraw*) override {}
  void updateInterpolated(btCollisionWorld*, btScalar remainder) override { remainders.push_back(remainder); }
  std::vector<float> steps, remainders;
};

// Builds a real game world from the physics module's registered world systems, then points the
// PhysicsFixture's world at that game's physics world.
class WorldPhysicsTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    hxPhysicsModule.registerWorldSystems(&table);
    ASSERT_NE(table.physics, nullptr);
    systems.physicsEngine = &engine;
    systems.worldSystems = &table;
    game = hxGameWorld::create(&systems, worldHeap.get());
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->physicsWorld, nullptr);
    world = game->physicsWorld;  // the fixture's helpers place bodies in it
    timer.init();
  }
  // Bodies are removed first, while the game's physics world they sit in still exists; destroying
  // the game afterwards ends that world.
  void TearDown() override {
    removeBodies();
    world = nullptr;
    hxGameWorld::destroy(game);
    PhysicsFixture::TearDown();
  }
  // Advances the timer by the given seconds and then runs one game update with the test camera.
  void frame(double seconds) {
    timer.update(seconds);
    game->update(&timer, &camera);
  }

  TestHeap worldHeap;
  hxWorldSystemTable table;
  hxGameEngineSystems systems{};
  hxGameWorld* game = nullptr;
  hxTimer timer;
  hxGfxCamera camera;
};

}  // namespace

TEST_F(WorldPhysicsTest, EachFixedStepStepsOnceAndTheFrameInterpolatesOnceWithTheRemainder) {
  RecordingAction action;
  world->dynamicsWorld->addAction(&action);
  btRigidBody* body = addBody(new btSphereShape(0.5f), 1, btVector3(0, 10, 0));
  const float step = hxGameWorldFixedStep;
  frame(step);  // the first step only prepares
  // The preparing frame's records are dropped, so the counts below cover only the 2.5-step frame.
  action.steps.clear();
  action.remainders.clear();
  // 2.5 steps of time gives two whole fixed steps and leaves 0.5 step, which the frame's single
  // interpolation receives.
  frame(2.5 * step);
  ASSERT_EQ(action.steps.size(), 2u);
  EXPECT_FLOAT_EQ(action.steps[0], step);
  ASSERT_EQ(action.remainders.size(), 1u);
  EXPECT_NEAR(action.remainders[0], 0.5f * step, 1e-5f);
  // Thirty more frames give gravity time to pull the sphere from y 10 to below 9.5.
  for (int i = 0; i < 30; ++i) frame(step);
  EXPECT_LT(body->getWorldTransform().getOrigin().y(), 9.5f) << "the body does not fall";
  world->dynamicsWorld->removeAction(&action);
}

TEST_F(WorldPhysicsTest, CameraRayQueryHitsAStaticBox) {
  // The box is centred at z -5 with half-extent 1, so the ray from the origin meets its near face
  // at z -4 with normal +z.
  addBody(new btBoxShape(btVector3(1, 1, 1)), 0, btVector3(0, 0, -5), 2);
  hxCameraRayResult out{};
  hxGameWorld::cameraRayQuery(&out, {0, 0, 0}, {0, 0, -10}, game);
  EXPECT_EQ(out.hit, 1u);
  EXPECT_NEAR(out.point.z, -4, 1e-4f);
  EXPECT_NEAR(out.normal.z, 1, 1e-4f);
  // At x 5 the ray passes beside the box, which spans x -1 to 1, so nothing is hit.
  hxGameWorld::cameraRayQuery(&out, {5, 0, 0}, {5, 0, -10}, game);
  EXPECT_EQ(out.hit, 0u);
}

TEST_F(WorldPhysicsTest, WithoutAPhysicsEngineAWorldHoldsNoPhysicsWorld) {
  // A systems table without a physics engine still yields a world, but one with no physics world
  // and a logged message.
  hxGameEngineSystems none{};
  none.worldSystems = &table;
  hxGameWorld* bare = hxGameWorld::create(&none, worldHeap.get());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->physicsWorld, nullptr);
  EXPECT_TRUE(log.contains("no physics engine"));
  hxGameWorld::destroy(bare);
}
