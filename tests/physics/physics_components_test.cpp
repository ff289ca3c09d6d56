// The PhysicsCharacter and PhysicsVehicle components on entities in a game world that the world
// update steps, with a world-system table offering only the physics module's operations and the
// definitions served from a temporary folder.
#include "tests/physics/physics_component_fixture.h"

#include <cmath>

using Character = hxGameEntityComponentPhysicsCharacter;
using Vehicle = hxGameEntityComponentPhysicsVehicle;

// After two steps, a script's setWorldTransform between steps must move the ghost at once: the
// ghost read back as an entity pose equals the moved pose, and the simulation transform is the
// ghost's world transform. The next step lets the character fall below y = kHalfHeight + 2, and it
// copies the ghost's entity pose back onto the entity.
TEST_F(PhysicsComponentTest, AScriptMovePlacesTheGhostAndTheNextStepCopiesItBack) {
  makeWorld();
  Character* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->character(), nullptr);
  // The component runs at very high priority, answers in query category 2, and does not save or
  // load state.
  EXPECT_EQ(c->priority, uint32_t(PriorityVeryHigh));
  EXPECT_EQ(c->getQueryCategory(), 2u);
  EXPECT_EQ(c->canSaveLoadState(), 0u);
  hxCharacterController* controller = c->character()->controller;
  EXPECT_EQ(controller->ghost->getUserPointer(), c);
  frame(hxGameWorldFixedStep);
  frame(hxGameWorldFixedStep);

  const Matrix4x4 moved = placed(0.5f, 4, kHalfHeight + 2, -3);
  c->owner->setWorldTransform(moved);  // as a script does between steps
  Matrix4x4 entityOfGhost;
  hxPhysicsGhostObject::getTransform(&entityOfGhost, static_cast<hxPhysicsGhostObject*>(controller->ghost));
  expectNear(entityOfGhost, moved, 1e-4f);
  expectNear(c->getSimulationTransform(), hxFromBtTransform(controller->ghost->getWorldTransform()));

  frame(hxGameWorldFixedStep);
  hxPhysicsGhostObject::getTransform(&entityOfGhost, static_cast<hxPhysicsGhostObject*>(controller->ghost));
  EXPECT_LT(entityOfGhost.m[13], moved.m[13]) << "it falls";
  expectNear(*c->owner->getWorldTransform(), entityOfGhost, 1e-4f);
}

// An entity whose matrix scales (a figure drawn half as large again) keeps its scale through the
// steps and the interpolated poses, while its ghost takes only the matrix's turn and place: the
// ghost keeps its own size and comes to rest where an unscaled one does.
TEST_F(PhysicsComponentTest, AScaledEntityKeepsItsScaleWhileTheGhostKeepsItsOwnSize) {
  makeWorld();
  Matrix4x4 large = placed(0.3f, 0, kHalfHeight, 0);
  // Rows 0 to 2 have their first three elements scaled by 1.5, while element 3 of each row (k % 4
  // == 3) and the translation row are left alone. The pose keeps its 0.3 turn and its place and
  // grows to 1.5 times its size.
  for (int k = 0; k < 12; ++k) large.m[k] *= k % 4 == 3 ? 1.0f : 1.5f;
  Character* scaled = place<Character>(TypePhysicsCharacter, "phys/character.phy", large, "large");
  Character* plain = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0.3f, 4, kHalfHeight, 0));
  ASSERT_NE(scaled, nullptr);
  ASSERT_NE(plain, nullptr);
  // Returns the length of row k's first three elements, which is the scale along that axis.
  const auto rowLength = [](const Matrix4x4& m, int k) {
    return std::sqrt(m.m[4 * k] * m.m[4 * k] + m.m[4 * k + 1] * m.m[4 * k + 1] + m.m[4 * k + 2] * m.m[4 * k + 2]);
  };
  // The frames alternate between one step and one and a half steps, 50 fixed steps of time in all,
  // so some frames end on a step and others between two. This exercises both the stepped pose and
  // the interpolated pose.
  for (int f = 0; f < 40; ++f) frame(f % 2 ? hxGameWorldFixedStep : 1.5 * hxGameWorldFixedStep);
  const Matrix4x4 ghost = hxFromBtTransform(scaled->character()->controller->ghost->getWorldTransform());
  const Matrix4x4& entity = *scaled->owner->getWorldTransform();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(rowLength(ghost, k), 1.0f, 1e-5f) << "ghost row " << k;
    EXPECT_NEAR(rowLength(entity, k), 1.5f, 1e-5f) << "entity row " << k;
  }
  // Both characters rest at the same height, which shows the entity's scale never reached the
  // ghost's size.
  EXPECT_NEAR(entity.m[13], plain->owner->getWorldTransform()->m[13], 1e-4f) << "resting as the unscaled one";
}

// After each step the component copies the ghost's pose onto the entity, and that copy must not
// count as a placement, because placement zeroes the velocity. A velocity of 2 along x, set for 10
// seconds, must survive the next step, and acceptTransform reads 1 afterwards.
TEST_F(PhysicsComponentTest, TheComponentsOwnCopyDoesNotPlaceTheGhostAgain) {
  makeWorld();
  Character* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  hxCharacterController* controller = c->character()->controller;
  frame(hxGameWorldFixedStep);
  controller->setVelocityForTimeWS(btVector3(2, 0, 0), 10);
  frame(hxGameWorldFixedStep);
  // A placement would have stopped the character.
  EXPECT_NEAR(controller->velocity.x(), 2, 1e-3f);
  EXPECT_EQ(c->acceptTransform, 1u);
}

// A frame of 2.5 fixed steps runs two steps and keeps half a step back. The character is then
// drawn at its prediction for that remainder and the vehicle at its controller's transform; both
// are ahead of the poses their ghosts had at the last step.
TEST_F(PhysicsComponentTest, BetweenStepsTheEntityTakesTheInterpolatedPose) {
  makeWorld();
  Character* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight, 0));
  Vehicle* v = place<Vehicle>(TypePhysicsVehicle, "phys/vehicle.phy", placed(0, 5, kVehicleHalfHeight, 0), "car");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(v, nullptr);
  frame(hxGameWorldFixedStep);
  hxCharacterController* controller = c->character()->controller;
  controller->setAngularVelocityForTime(90, 10);
  controller->setVelocityForTimeWS(btVector3(1, 0, 0), 10);
  v->vehicle()->controller->setForwardSpeed(4);
  frame(2.5 * hxGameWorldFixedStep);
  // The interpolation timer's scaled step is what the accumulator keeps back.
  const float remainder = float(game->accumulator);
  EXPECT_NEAR(remainder, 0.5f * hxGameWorldFixedStep, 1e-4f);
  Matrix4x4 expected;
  hxCharacterController::getPredictedTransform(&expected, controller, remainder);
  expectNear(*c->owner->getWorldTransform(), expected);
  Matrix4x4 atStep;
  hxPhysicsGhostObject::getTransform(&atStep, static_cast<hxPhysicsGhostObject*>(controller->ghost));
  // Element 0 changes with yaw, so a difference here shows the drawn pose turned past the stepped
  // one.
  EXPECT_GT(std::fabs(atStep.m[0] - expected.m[0]), 1e-4f) << "turned ahead by the yaw rate";

  hxVehicleController::getTransform(&expected, v->vehicle()->controller);
  expectNear(*v->owner->getWorldTransform(), expected);
  hxPhysicsGhostObject::getTransform(&atStep, static_cast<hxPhysicsGhostObject*>(v->vehicle()->controller->ghost));
  // The test expects forward speed 4 to carry the vehicle along +z, so the drawn z lies beyond the
  // stepped ghost's z.
  EXPECT_GT(expected.m[14], atStep.m[14]) << "drawn ahead of the last step";
}

// The entity stands at (2, kHalfHeight, 0). The bounding sphere is given in entity space, centred
// on the ghost's offset (0.25, 0.5, 0), with a radius greater than the ghost's 0.9 half height.
TEST_F(PhysicsComponentTest, QueriesAnswerForTheGhostInEntitySpace) {
  makeWorld();
  Character* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 2, kHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  // The box ghost (0.3 x 0.9 x 0.3 half extents) sits 0.5 above and 0.25 beside the entity.
  float sphere[4] = {};
  ASSERT_EQ(c->getBoundingSphere(sphere), 1u);
  EXPECT_NEAR(sphere[0], 0.25f, 1e-5f);
  EXPECT_NEAR(sphere[1], 0.5f, 1e-5f);
  EXPECT_NEAR(sphere[2], 0, 1e-5f);
  EXPECT_GT(sphere[3], 0.9f);

  const hxRay down{{2.25f, 10, 0}, {0, -1, 0}, 100};
  float distance = -1;
  EXPECT_EQ(c->rayTest(&camera, &down, &distance), 1u);
  // The ray starts at y = 10 and hits the ghost's top, which lies at the entity height
  // kHalfHeight, plus the 0.5 offset, plus the ghost's half height kHalfHeight.
  EXPECT_NEAR(distance, 10 - (kHalfHeight + 0.5f + kHalfHeight), 0.05f);
  const hxFrustum around = boxFrustum({1, 0, -1}, {3, 3, 1});
  const hxFrustum away = boxFrustum({10, 0, -1}, {12, 3, 1});
  EXPECT_EQ(c->frustumTest(&around), 1u);
  EXPECT_EQ(c->frustumTest(&away), 0u);
  // With flag 32 set the ray test misses, while the frustum test still hits and queryFlag reads 1.
  c->character()->setDebugDraw(false);  // collision flag 0x20
  EXPECT_EQ(c->rayTest(&camera, &down, &distance), 0u);
  EXPECT_EQ(c->frustumTest(&around), 1u) << "the frustum test still tests";
  EXPECT_EQ(c->queryFlag(), 1u);

  // Collecting geometry gives one batch named after the entity "rover" and the component's tag.
  hxGeometryCollector collector;
  collector.init(heap.get());
  c->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 1u);
  const hxGeometryBatch* batch = collector.batches.data[0];
  EXPECT_STREQ(batch->name, "rover_PHYS");
  // A box gives 12 triangles, two for each face. Each triangle holds 9 floats, so p steps through
  // its three vertices.
  ASSERT_EQ(batch->positions.size, 12u);
  for (uint32_t i = 0; i < batch->positions.size; ++i) {
    for (int k = 0; k < 3; ++k) {
      const float* p = batch->positions.data[i].v + 3 * k;
      // Every box vertex lies on a face at x = 0.25 ± 0.3, so this holds exactly for every vertex,
      // not only within a bound.
      EXPECT_NEAR(std::fabs(p[0] - 0.25f), 0.3f, 1e-4f) << "x in entity space";
      EXPECT_LE(std::fabs(p[1] - 0.5f), kHalfHeight + 1e-4f);
    }
  }
  collector.release();
}

// Both controllers are driven for six steps in all, then reset through their components. The walk
// direction, the velocity time interval and the vehicle's speed must be zero afterwards, and both
// ghosts must stay exactly where they were.
TEST_F(PhysicsComponentTest, ResetThroughTheComponentStopsTheControllerWhereItIs) {
  makeWorld();
  Character* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight, 0));
  Vehicle* v = place<Vehicle>(TypePhysicsVehicle, "phys/vehicle.phy", placed(0, 5, kVehicleHalfHeight, 0), "car");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(v, nullptr);
  hxCharacterController* character = c->character()->controller;
  hxVehicleController* vehicle = v->vehicle()->controller;
  character->setVelocityForTimeWS(btVector3(2, 0, 0), 10);
  vehicle->setForwardSpeed(3);
  frame(hxGameWorldFixedStep);
  frame(5 * hxGameWorldFixedStep);
  const btVector3 characterAt = character->ghost->getWorldTransform().getOrigin();
  const btVector3 vehicleAt = vehicle->ghost->getWorldTransform().getOrigin();
  c->reset();
  v->reset();
  EXPECT_EQ(character->walkDirection, btVector3(0, 0, 0));
  EXPECT_EQ(character->velocityTimeInterval, 0);
  EXPECT_EQ(vehicle->getSpeed(), 0);
  EXPECT_EQ(character->ghost->getWorldTransform().getOrigin(), characterAt);
  EXPECT_EQ(vehicle->ghost->getWorldTransform().getOrigin(), vehicleAt);
}

// Four ways init can fail: a missing file, a file of the wrong kind (a kind-1 trigger where kind 2
// is needed, a kind-2 character where kind 4 is needed), and a number given as the path. Each must
// leave physicsObject null and log something. Every later call must then do nothing: zero from the
// sphere, ray and frustum queries, no geometry, an identity simulation transform, and no object in
// the physics world.
TEST_F(PhysicsComponentTest, AFileThatGivesNoObjectOfTheKindLeavesTheComponentInert) {
  makeWorld();
  struct Case {
    const char* name;
    uint32_t type;
    const char* path;  // null: a number where the path should be
    const char* logged;
  };
  const Case cases[] = {
      {"missing", TypePhysicsCharacter, "phys/none.phy", "no physics object"},
      {"trigger as character", TypePhysicsCharacter, "phys/trigger.phy", "kind 1, not 2"},
      {"character as vehicle", TypePhysicsVehicle, "phys/character.phy", "kind 2, not 4"},
      {"number", TypePhysicsVehicle, nullptr, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    auto* component = static_cast<hxPhysicsControlledComponent*>(manager->createComponent(k.type, kTag));
    ASSERT_NE(component, nullptr);
    // In the number case the value 12345 goes in with property kind 0 instead of PropertyString.
    const uint64_t values[] = {k.path ? uint64_t(reinterpret_cast<uintptr_t>(k.path)) : uint64_t(12345)};
    const uint32_t kinds[] = {k.path ? uint32_t(PropertyString) : 0u};
    component->init(&systems, heap.get(), values, kinds, 1);
    EXPECT_EQ(component->physicsObject, nullptr);
    EXPECT_GT(log.count(), 0u);
    // The number case has an empty expected text, so for it the test only checks that some line
    // was logged.
    if (*k.logged) {
      EXPECT_TRUE(log.contains(k.logged));
    }
    hxGameEntity* entity = make(k.name);
    entity->addComponent(component);
    EXPECT_TRUE(game->addEntityImmediate(entity, placed(0, 0, 1, 0)));
    frame(hxGameWorldFixedStep);
    component->setWorldTransform(placed(0, 1, 1, 1));
    component->reset();
    float sphere[4] = {};
    const hxRay ray{{0, 5, 0}, {0, -1, 0}, 10};
    float distance = 0;
    const hxFrustum all = boxFrustum({-50, -50, -50}, {50, 50, 50});
    EXPECT_EQ(component->getBoundingSphere(sphere), 0u);
    EXPECT_EQ(component->rayTest(&camera, &ray, &distance), 0u);
    EXPECT_EQ(component->frustumTest(&all), 0u);
    hxGeometryCollector collector;
    collector.init(heap.get());
    component->collectGeometry(&collector);
    EXPECT_EQ(collector.batches.size, 0u);
    collector.release();
    expectNear(component->getSimulationTransform(), hxMatrix4x4Identity());
  }
  EXPECT_EQ(game->physicsWorld->objects.size, 0u);
}

// Without a physics world the vehicle is still created, but it is in no dynamics world, so two
// steps leave its height at 3.
TEST_F(PhysicsComponentTest, AWorldWithoutPhysicsTakesTheComponentWithoutAnything) {
  makeWorld(false);
  ASSERT_EQ(game->physicsWorld, nullptr);
  Vehicle* v = place<Vehicle>(TypePhysicsVehicle, "phys/vehicle.phy", placed(0, 0, 3, 0));
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->vehicle(), nullptr);
  EXPECT_EQ(v->vehicle()->dynamicsWorld, nullptr);
  frame(hxGameWorldFixedStep);
  frame(hxGameWorldFixedStep);
  EXPECT_NEAR(v->owner->getWorldTransform()->m[13], 3, 1e-5f);
  EXPECT_TRUE(game->removeEntityImmediate(v->owner));
}

// The component comes from an entity file that names the character type and the tag, with the path
// as its one text property. After 60 steps the character must be standing on the floor.
TEST_F(PhysicsComponentTest, AnEntityFromATemplateNamingTheCharacterTypeGetsAWorkingCharacter) {
  makeWorld();
  EntFile ent;
  ent.components = {{TypePhysicsCharacter, kTag, {EntFile::text("phys/character.phy")}}};
  put("rover.ent", ent.bytes());
  hxGameEntity* entity = manager->createEntityFromFile("rover", "phys/rover.ent", nullptr, nullptr, nullptr);
  ASSERT_NE(entity, nullptr);
  ASSERT_TRUE(game->addEntityImmediate(entity, placed(0, 0, kHalfHeight + 1, 0)));
  auto* c = static_cast<Character*>(entity->getComponent(kTag));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->character(), nullptr);
  EXPECT_EQ(c->type, uint32_t(TypePhysicsCharacter));
  for (int i = 0; i < 60; ++i) frame(hxGameWorldFixedStep);
  EXPECT_TRUE(c->character()->controller->onGround());
  // The ghost stands on the floor, 0.5 above its entity.
  EXPECT_NEAR(entity->getWorldTransform()->m[13], kHalfHeight - 0.5f, 0.05f);
}
