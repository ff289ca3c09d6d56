// The plain functions the script classes reach physics through: shape readers by kind and their
// refusals, the rigid-body operations that differ from a naive write (inverse mass 0, activation
// states 4 and 5, gravity of a static body, the world-gravity flag, the update revision), the
// refusal of ghosts as bodies, the engine-layout transform and the character's ignore list.
#include <memory>

#include "engine/physics/physics_access.h"
#include "tests/physics/character_fixture.h"

namespace {

// Adds bodies built outside any world and shapes owned through unique_ptr, on top of the character
// fixture.
class PhysicsAccess : public CharacterFixture {
 protected:
  void TearDown() override {
    // Each body's motion state and shape are deleted with it, and all of this happens before the
    // character fixture drops its world.
    for (hxPhysicsImplRigidBody* b : implBodies) {
      delete b->getMotionState();
      delete b->getCollisionShape();
      delete b;
    }
    shapes.clear();
    CharacterFixture::TearDown();
  }
  // A body out of any world; mass 0 makes it static.
  hxPhysicsImplRigidBody* body(float mass) {
    btCollisionShape* shape = new btSphereShape(0.5f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* state = new hxPhysicsMotionState;
    implBodies.push_back(new hxPhysicsImplRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, state, shape, inertia)));
    return implBodies.back();
  }
  // Parks the shape in shapes, which frees it when TearDown clears the vector.
  btCollisionShape* keep(btCollisionShape* shape) {
    shapes.emplace_back(shape);
    return shape;
  }
  std::vector<hxPhysicsImplRigidBody*> implBodies;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
};

void expectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST_F(PhysicsAccess, ShapeReadersAnswerForTheirKindAndZeroForOthers) {
  btCollisionShape* capsule = keep(new btCapsuleShape(0.5f, 2.0f));
  btCollisionShape* cone = keep(new btConeShape(1.0f, 3.0f));
  btCollisionShape* box = keep(new btBoxShape(btVector3(1, 2, 3)));
  btCollisionShape* cylinder = keep(new btCylinderShape(btVector3(1, 2, 1)));
  btCollisionShape* sphere = keep(new btSphereShape(0.75f));
  btCollisionShape* compound = keep(new btCompoundShape());

  EXPECT_FLOAT_EQ(hxPhysicsCapsuleRadius(capsule), 0.5f);
  EXPECT_FLOAT_EQ(hxPhysicsCapsuleHeight(capsule), 2.0f);
  // The y value is half of the capsule's height of 2.
  expectVector(hxPhysicsPrimitiveHalfExtents(capsule), 0.5f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(hxPhysicsConeRadius(cone), 1.0f);
  EXPECT_FLOAT_EQ(hxPhysicsConeHeight(cone), 3.0f);
  // The y value is half of the cone's height of 3.
  expectVector(hxPhysicsPrimitiveHalfExtents(cone), 1.0f, 1.5f, 1.0f);
  expectVector(hxPhysicsBoxHalfExtents(box), 1, 2, 3);
  expectVector(hxPhysicsPrimitiveHalfExtents(box), 1, 2, 3);
  expectVector(hxPhysicsCylinderHalfExtents(cylinder), 1, 2, 1);
  expectVector(hxPhysicsPrimitiveHalfExtents(cylinder), 1, 2, 1);
  EXPECT_FLOAT_EQ(hxPhysicsSphereRadius(sphere), 0.75f);
  expectVector(hxPhysicsPrimitiveHalfExtents(sphere), 0.75f, 0.75f, 0.75f);
  // A compound has no primitive extents and reads zeros.
  expectVector(hxPhysicsPrimitiveHalfExtents(compound), 0, 0, 0);
  // A scaled box still reads the half extents it was made with.
  box->setLocalScaling(btVector3(2, 2, 2));
  expectVector(hxPhysicsBoxHalfExtents(box), 1, 2, 3);

  // Each reader refuses the other kinds and null.
  EXPECT_EQ(hxPhysicsConeRadius(sphere), 0.0f);
  EXPECT_TRUE(log.contains("coneShapeGetRadius refused a shape of type 8"));
  EXPECT_EQ(hxPhysicsConeHeight(capsule), 0.0f);
  EXPECT_EQ(hxPhysicsSphereRadius(box), 0.0f);
  EXPECT_EQ(hxPhysicsCapsuleRadius(cone), 0.0f);
  EXPECT_EQ(hxPhysicsCapsuleHeight(nullptr), 0.0f);
  expectVector(hxPhysicsBoxHalfExtents(cylinder), 0, 0, 0);
  expectVector(hxPhysicsCylinderHalfExtents(box), 0, 0, 0);
  expectVector(hxPhysicsPrimitiveHalfExtents(nullptr), 0, 0, 0);
}

TEST_F(PhysicsAccess, ABvhMeshGivesHalfItsLocalBox) {
  auto* mesh = new btTriangleMesh();
  mesh->addTriangle(btVector3(-1, 0, -2), btVector3(3, 0, -2), btVector3(-1, 4, 2));
  std::unique_ptr<btTriangleMesh> owned(mesh);
  btCollisionShape* shape = keep(new btBvhTriangleMeshShape(mesh, true));
  // The triangle spans 4 in x (-1 to 3), 4 in y (0 to 4) and 4 in z (-2 to 2), so each half extent
  // is 2, measured about the box's own centre and not the origin.
  expectVector(hxPhysicsPrimitiveHalfExtents(shape), 2, 2, 2);
}

TEST_F(PhysicsAccess, ImpulsesAndGravityRespectInverseMassZero) {
  hxPhysicsImplRigidBody* still = body(0);
  hxPhysicsBodyApplyImpulse(still, {1, 2, 3}, {0, 1, 0}, "t");
  hxPhysicsBodyApplyCentralImpulse(still, {1, 2, 3}, "t");
  // With an inverse mass of 0, neither impulse changes either velocity.
  expectVector(hxPhysicsBodyLinearVelocity(still), 0, 0, 0);
  expectVector(hxPhysicsBodyAngularVelocity(still), 0, 0, 0);
  hxPhysicsBodySetGravity(still, {0, -5, 0});
  expectVector(hxPhysicsBodyGravity(still), 0, -5, 0);
  // Setting the gravity stores it, so it reads back, but it adds no force to the static body.
  EXPECT_EQ(still->getTotalForce().length(), 0);

  hxPhysicsImplRigidBody* moving = body(2);
  EXPECT_FLOAT_EQ(hxPhysicsBodyInvMass(moving), 0.5f);
  hxPhysicsBodyApplyCentralImpulse(moving, {2, 0, 0}, "t");
  // An impulse of 2 times the inverse mass 0.5 gives a velocity of 1.
  expectVector(hxPhysicsBodyLinearVelocity(moving), 1, 0, 0);
  hxPhysicsBodyApplyImpulse(moving, {0, 0, 2}, {0, 1, 0}, "t");
  EXPECT_GT(hxPhysicsBodyAngularVelocity(moving).x, 0.0f);  // (0,1,0) x (0,0,2) turns about +X
  hxPhysicsBodySetGravity(moving, {0, -5, 0});
  moving->applyGravity();
  // A gravity of -5 times the mass of 2 gives a force of -10 on y.
  EXPECT_FLOAT_EQ(moving->getTotalForce().y(), -10.0f);
}

TEST_F(PhysicsAccess, SetActiveLeavesStatesFourAndFiveAlone) {
  struct Case {
    int from, to;
  } cases[] = {{ISLAND_SLEEPING, ACTIVE_TAG}, {WANTS_DEACTIVATION, ACTIVE_TAG},
               {DISABLE_DEACTIVATION, DISABLE_DEACTIVATION}, {DISABLE_SIMULATION, DISABLE_SIMULATION}};
  for (const Case& c : cases) {
    hxPhysicsImplRigidBody* b = body(1);
    b->forceActivationState(c.from);
    b->setDeactivationTime(3.0f);
    hxPhysicsBodySetActive(b);
    EXPECT_EQ(b->getActivationState(), c.to) << c.from;
    EXPECT_EQ(b->getDeactivationTime(), 3.0f) << "the sleep timer stays";
  }
}

TEST_F(PhysicsAccess, VelocitySettersRaiseTheRevisionWithoutWaking) {
  hxPhysicsImplRigidBody* b = body(1);
  b->forceActivationState(ISLAND_SLEEPING);
  const int revision = b->getUpdateRevisionInternal();
  hxPhysicsBodySetLinearVelocity(b, {1, 2, 3});
  hxPhysicsBodySetAngularVelocity(b, {4, 5, 6});
  // Each velocity setter raises the revision by one, so the two calls add 2.
  EXPECT_EQ(b->getUpdateRevisionInternal(), revision + 2);
  // Setting velocities does not wake the sleeping body.
  EXPECT_EQ(b->getActivationState(), ISLAND_SLEEPING);
  expectVector(hxPhysicsBodyLinearVelocity(b), 1, 2, 3);
  expectVector(hxPhysicsBodyAngularVelocity(b), 4, 5, 6);
  // Turning gravity off sets BT_DISABLE_WORLD_GRAVITY, and turning it back on clears it.
  hxPhysicsBodySetEnableGravity(b, false);
  EXPECT_EQ(b->getFlags() & BT_DISABLE_WORLD_GRAVITY, BT_DISABLE_WORLD_GRAVITY);
  hxPhysicsBodySetEnableGravity(b, true);
  EXPECT_EQ(b->getFlags() & BT_DISABLE_WORLD_GRAVITY, 0);
}

TEST_F(PhysicsAccess, TheTransformCrossesInTheEngineLayout) {
  hxPhysicsImplRigidBody* b = body(1);
  b->setCenterOfMassTransform(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(1, 2, 3)));
  const Matrix4x4 m = hxPhysicsBodyCenterOfMassTransform(b);
  // Row 0 is the rotated X axis: a quarter turn about Y takes X to -Z.
  const float expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
  expectVector(hxPhysicsBodyCenterOfMassPosition(b), 1, 2, 3);
}

TEST_F(PhysicsAccess, OnlyRigidBodiesAreBodies) {
  hxPhysicsImplRigidBody* b = body(1);
  // The character's ghost is a collision object of another type, which gives a non-body for the
  // checks below.
  hxPhysicsCharacter* character = makeCharacter(characterFile(GhostShape::Capsule));
  ASSERT_NE(character, nullptr);
  btCollisionObject* ghost = character->controller->ghost;
  EXPECT_TRUE(hxPhysicsIsRigidBody(b));
  EXPECT_FALSE(hxPhysicsIsRigidBody(ghost));
  EXPECT_FALSE(hxPhysicsIsRigidBody(nullptr));
  EXPECT_EQ(hxPhysicsRigidBodyOf(b, "t"), b);
  // The refusal returns nullptr and logs the operation name passed in.
  EXPECT_EQ(hxPhysicsRigidBodyOf(ghost, "applyCentralImpulse"), nullptr);
  EXPECT_TRUE(log.contains("applyCentralImpulse refused a collision object of type 4"));
  // User data and shape are read from any collision object.
  int owner = 0;
  ghost->setUserPointer(&owner);
  EXPECT_EQ(hxPhysicsObjectUserData(ghost), &owner);
  // The body's user pointer was never set, so it reads null.
  EXPECT_EQ(hxPhysicsObjectUserData(b), nullptr);
  EXPECT_EQ(hxPhysicsObjectShape(ghost), ghost->getCollisionShape());
  EXPECT_EQ(hxPhysicsObjectShape(nullptr), nullptr);
  // Kinds of engine objects.
  EXPECT_EQ(hxPhysicsObjectOfKind(character, hxPhysicsObjectCharacter, "t"), character);
  // Asking for a rigid body from a character fails, and the refusal is logged with the object's
  // kind number.
  EXPECT_EQ(hxPhysicsObjectOfKind(character, hxPhysicsObjectRigidBody, "getRigidBody"), nullptr);
  EXPECT_TRUE(log.contains("getRigidBody refused a physics object of kind 2"));
  EXPECT_EQ(hxPhysicsObjectOfKind(nullptr, hxPhysicsObjectCharacter, "t"), nullptr);
}

TEST_F(PhysicsAccess, TheIgnoreListTakesDoublesAndRemovesBySwapping) {
  hxPhysicsCharacter* character = makeCharacter(characterFile(GhostShape::Capsule));
  ASSERT_NE(character, nullptr);
  const auto& list = character->controller->ignoreList;
  ASSERT_EQ(list.size(), 1);  // the ghost itself
  hxPhysicsImplRigidBody* a = body(1);
  hxPhysicsImplRigidBody* b = body(1);
  hxPhysicsCharacterAddIgnore(character, a);
  hxPhysicsCharacterAddIgnore(character, b);
  // Adding a a second time is not merged, so a second entry for a is made.
  hxPhysicsCharacterAddIgnore(character, a);
  hxPhysicsCharacterAddIgnore(character, nullptr);
  // The ghost, a, b and a again make four entries; the null object was refused and not added.
  EXPECT_EQ(list.size(), 4);
  EXPECT_TRUE(log.contains("refused a null object"));
  hxPhysicsCharacterRemoveIgnore(character, a);  // the last entry (a) moves into the hole
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1], a);
  // Removal takes the first match at index 1, and the last entry fills that slot, giving [ghost,
  // a, b].
  EXPECT_EQ(list[2], b);
  // Removes the remaining a at index 1; b, the last entry, moves into its place.
  hxPhysicsCharacterRemoveIgnore(character, a);
  hxPhysicsCharacterRemoveIgnore(character, a);  // absent: nothing
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1], b);
  hxPhysicsCharacterSetAdditionalFilterMask(character, -1);
  // -1 is stored as a mask with every bit set.
  EXPECT_EQ(character->controller->additionalFilterMask, 0xFFFFFFFFu);
  // A null character is refused, and the refusal is logged.
  hxPhysicsCharacterAddIgnore(nullptr, a);
  EXPECT_TRUE(log.contains("without a character controller"));
}

}  // namespace
