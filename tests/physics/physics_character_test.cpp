// The character physics object: what the kind factory builds from a kind-2 definition, its
// placement in and out of a physics world, and the transforms it exchanges with its entity.
#include "tests/physics/character_fixture.h"
#include "tests/physics/physics_object_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using PhysicsCharacterTest = CharacterFixture;

// The six values fill the definition's parameters in the order the expectations read them back:
// step height, maximum slope, fall speed, jump speed, gravity and push impulse. The controller is
// expected to hold each one, to precompute the slope's cosine (cos 0.6 ≈ 0.825), and to use the
// capsule ghost's own shape as its convex shape. It should ignore only its own ghost and start
// with both contact flags set and a touching normal of (0, -1, 0).
TEST_F(PhysicsCharacterTest, FactoryBuildsAControllerWithTheDefinitionsParameters) {
  PhysicsFile file = characterFile(GhostShape::Capsule);
  const float parameters[6] = {0.4f, 0.6f, 40, 8, 20, 0.5f};
  std::copy(parameters, parameters + 6, file.parameters);
  hxPhysicsCharacter* character = makeCharacter(file);
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->kind, uint32_t(hxPhysicsObjectCharacter));
  EXPECT_EQ(character->heap, heap());
  const hxCharacterController* c = character->controller;
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->stepHeight, 0.4f);
  EXPECT_FLOAT_EQ(c->maxSlopeRadians, 0.6f);
  EXPECT_FLOAT_EQ(c->maxSlopeCosine, std::cos(0.6f));
  EXPECT_FLOAT_EQ(c->fallSpeed, 40);
  EXPECT_FLOAT_EQ(c->jumpSpeed, 8);
  EXPECT_FLOAT_EQ(c->gravity, 20);
  EXPECT_FLOAT_EQ(c->pushImpulse, 0.5f);
  EXPECT_EQ(c->convexShape, c->ghost->getCollisionShape());
  EXPECT_EQ(c->convexShape->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  ASSERT_EQ(c->ignoreList.size(), 1);
  EXPECT_EQ(c->ignoreList[0], c->ghost);
  // onGround is expected to be true from these two flags alone, before any step has run.
  EXPECT_TRUE(c->touchingContact && c->groundContact);
  EXPECT_TRUE(c->onGround()) << "at rest with ground contact until its first step";
  EXPECT_EQ(c->touchingNormal, btVector3(0, -1, 0));
}

// The definition is read before atStart and freed after the last check, so the byte count measures
// only the object: creating it must take memory, and release, the destructor and hxFree together
// must give every byte back.
TEST_F(PhysicsCharacterTest, ReleaseFreesTheGhostControllerAndShape) {
  const std::vector<uint8_t> bytes = characterFile(GhostShape::Box).bytes();
  hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "character.phy");
  ASSERT_NE(d, nullptr);
  const uint64_t atStart = freeBytes();
  hxPhysicsObject* object = hxCreatePhysicsObject(&engine, d);
  ASSERT_NE(object, nullptr);
  EXPECT_LT(freeBytes(), atStart);
  // Teardown runs in three steps: release frees the library objects through the heap, the
  // destructor ends the object, and hxFree returns its own storage; the final equality needs all
  // three.
  object->release(heap());
  object->~hxPhysicsObject();
  hxFree(heap(), object);
  EXPECT_EQ(freeBytes(), atStart);
  hxFreePhysicsDefinition(heap(), d);
}

TEST_F(PhysicsCharacterTest, PlacementSetsThePoseStopsAndEntersTheWorldAsAnAction) {
  PhysicsFile file = characterFile(GhostShape::Box);
  // As the predicted-transform test below reads it, placed takes a yaw and then x, y, z.
  const Matrix4x4 offset = placed(0.3f, 0, 1, 0.5f);
  std::copy(offset.m, offset.m + 16, file.ghost.offset);
  hxPhysicsCharacter* character = makeCharacter(file);
  ASSERT_NE(character, nullptr);
  hxCharacterController* c = character->controller;
  c->velocity = btVector3(1, 2, 3);
  const Matrix4x4 entity = placed(-1.1f, 4, 2, -3);
  hxPhysicsWorld::addObject(world, character, entity);
  // Translations sit in m[12..14], as the checks below read them, so offset × entity applies the
  // ghost's offset first and then the entity's pose.
  const Matrix4x4 pose = hxMatrix4x4Multiply(offset, entity);
  // Placement must zero the velocity of (1, 2, 3) set above, and move the extrapolated position to
  // the ghost pose's translation.
  EXPECT_EQ(c->velocity, btVector3(0, 0, 0));
  EXPECT_NEAR(c->extrapolatedPosition.x(), pose.m[12], 1e-5f);
  EXPECT_NEAR(c->extrapolatedPosition.y(), pose.m[13], 1e-5f);
  EXPECT_NEAR(c->extrapolatedPosition.z(), pose.m[14], 1e-5f);
  Matrix4x4 out;
  hxCharacterController::getGhostTransform(&out, c);
  expectNear(out, pose);
  EXPECT_EQ(character->dynamicsWorld, world->dynamicsWorld);
  // The controller enters the dynamics world as its only action and the ghost as its only
  // collision object, in broadphase filter group 32.
  EXPECT_EQ(world->dynamicsWorld->actionCount(), 1);
  EXPECT_EQ(world->dynamicsWorld->action(0), c);
  EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 1);
  EXPECT_EQ(c->ghost->getBroadphaseHandle()->m_collisionFilterGroup, 32);

  hxPhysicsWorld::removeObject(world, character);
  EXPECT_EQ(world->dynamicsWorld->actionCount(), 0);
  EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 0);
  character->dynamicsWorld = nullptr;  // out: the fixture need not take it out
}

// A dynamics world over the same library pieces as a real one that writes down the add and
// remove calls it receives, in order.
class RecordingDynamicsWorld : public hxPhysicsDynamicsWorld {
 public:
  // Built over the real world's dispatcher, broadphase, solver, configuration and ghost pair
  // callback, so placement behaves as it would in the real world; the real world stays with the
  // fixture.
  explicit RecordingDynamicsWorld(hxPhysicsDynamicsWorld* real)
      : hxPhysicsDynamicsWorld(real->getDispatcher(), real->getBroadphase(), real->getConstraintSolver(),
                               real->configuration, real->ghostPairCallback) {}
  // Each override records its label before forwarding to the base, so the list holds the calls in
  // the order they arrived.
  void addAction(btActionInterface* action) override {
    calls.push_back("add action");
    hxPhysicsDynamicsWorld::addAction(action);
  }
  void removeAction(btActionInterface* action) override {
    calls.push_back("remove action");
    hxPhysicsDynamicsWorld::removeAction(action);
  }
  void addCollisionObject(btCollisionObject* object, int group, int mask) override {
    calls.push_back("add object");
    hxPhysicsDynamicsWorld::addCollisionObject(object, group, mask);
  }
  void removeCollisionObject(btCollisionObject* object) override {
    calls.push_back("remove object");
    hxPhysicsDynamicsWorld::removeCollisionObject(object);
  }
  std::vector<std::string> calls;
};

// The controller enters the world before its ghost and leaves it before its ghost.
TEST_F(PhysicsCharacterTest, TheActionGoesInBeforeTheGhostAndComesOutBeforeIt) {
  hxPhysicsCharacter* character = makeCharacter(characterFile(GhostShape::Box));
  ASSERT_NE(character, nullptr);
  hxPhysicsDynamicsWorld* real = world->dynamicsWorld;
  auto* recording = new RecordingDynamicsWorld(real);
  // The swap comes before placement so that both add calls reach the recorder, and the log is
  // cleared between phases so each expectation sees only its own phase.
  world->dynamicsWorld = recording;
  hxPhysicsWorld::addObject(world, character, placed(0, 0, 1, 0));
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"add action", "add object"}));
  recording->calls.clear();
  hxPhysicsWorld::removeObject(world, character);
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"remove action", "remove object"}));
  EXPECT_EQ(recording->actionCount(), 0);
  EXPECT_EQ(recording->getNumCollisionObjects(), 0);
  character->dynamicsWorld = nullptr;  // out: the fixture need not take it out
  // The real world is put back before the recorder is deleted, so the fixture never sees a deleted
  // world.
  world->dynamicsWorld = real;
  delete recording;
}

// The ghost's offset is factored back out, so the prediction is an entity pose. With yaw rate 0 it
// is the entity's pose at any time, and with yaw rate 1 it is still the entity's pose at time 0.
TEST_F(PhysicsCharacterTest, PredictedTransformTurnsByTheYawRateAtTheExtrapolatedPosition) {
  PhysicsFile file = characterFile(GhostShape::Box);
  const Matrix4x4 offset = placed(0.4f, 0.5f, 0.9f, 0);
  std::copy(offset.m, offset.m + 16, file.ghost.offset);
  hxPhysicsCharacter* character = makeCharacter(file);
  ASSERT_NE(character, nullptr);
  hxCharacterController* c = character->controller;
  const Matrix4x4 entity = placed(0.2f, 1, 2, 3);
  hxPhysicsWorld::addObject(world, character, entity);
  Matrix4x4 out;
  hxCharacterController::getPredictedTransform(&out, c, 0.5f);
  expectNear(out, entity);  // yawRate 0
  c->yawRate = 1;
  hxCharacterController::getPredictedTransform(&out, c, 0);
  expectNear(out, entity);

  // Without an offset the turn is the entity's own: yaw 0.2 + 1 x 0.5, at the moved position.
  PhysicsFile plain = characterFile(GhostShape::Box);
  hxPhysicsCharacter* second = makeCharacter(plain);
  ASSERT_NE(second, nullptr);
  hxPhysicsWorld::addObject(world, second, entity);
  second->controller->yawRate = 1;
  // Moving the extrapolated position to (2, 2, 3) shows the translation comes from it and not from
  // the entity's (1, 2, 3): yaw 0.2 + 1 × 0.5 = 0.7 at (2, 2, 3).
  second->controller->extrapolatedPosition = btVector3(2, 2, 3);
  hxCharacterController::getPredictedTransform(&out, second->controller, 0.5f);
  expectNear(out, placed(0.7f, 2, 2, 3));
}

// setDebugDraw(false) adds 32 to the ghost's collision flags and setDebugDraw(true) takes it away
// again; the 0x10 already on the ghost stays through both.
TEST_F(PhysicsCharacterTest, DebugDrawTogglesOnlyTheDoNotVisualiseFlag) {
  hxPhysicsCharacter* character = makeCharacter(characterFile(GhostShape::Box));
  ASSERT_NE(character, nullptr);
  character->setDebugDraw(false);
  EXPECT_EQ(character->controller->ghost->getCollisionFlags(), 0x10 | 32);
  character->setDebugDraw(true);
  EXPECT_EQ(character->controller->ghost->getCollisionFlags(), 0x10);
}
