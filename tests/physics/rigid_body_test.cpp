#include "engine/physics/rigid_body.h"

#include "engine/physics/constraint.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_object_fixture.h"
#include "tools/content/framework_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kNone = hxPhysicsNoBody;

// A turn about x after placed(), so placements turn about more than one axis.
Matrix4x4 tilted(float pitch, const Matrix4x4& m) {
  const float c = std::cos(pitch), s = std::sin(pitch);
  return hxMatrix4x4Multiply({{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}}, m);
}

void copy(const Matrix4x4& m, float (&out)[16]) { std::memcpy(out, m.m, sizeof(out)); }

// A box of half size 0.5 at the set's origin; mass 0 leaves it without inertia.
PhysicsBody box(const char* name, float mass, float y = 0) {
  PhysicsBody b;
  b.name = name;
  b.values[0] = b.values[1] = b.values[2] = mass > 0 ? 0.2f * mass : 0;
  b.values[3] = mass;
  b.transform[13] = y;
  b.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f)};
  return b;
}

PhysicsFile setFile(std::vector<PhysicsBody> bodies, std::vector<PhysicsConstraint> constraints = {}) {
  PhysicsFile file;
  file.kind = 0;
  file.bodies = std::move(bodies);
  file.constraints = std::move(constraints);
  return file;
}

}  // namespace

using RigidBodySetTest = PhysicsObjectTest;

// One record per type with and without its optional body, on a two-body set: the one-body form
// keeps A for types 3 to 5 and B for 6 and 7, with the fixed body on the other side, at the kept
// side's frame. Types without a class and bodies outside the set make nothing.
TEST_F(RigidBodySetTest, ConstraintsKeepTheirTypesOneBodySideAndThreshold) {
  auto* set = make<hxPhysicsRigidBody>(setFile({box("a", 1), box("b", 1, 2)}));
  ASSERT_NE(set, nullptr);
  btRigidBody* fixed = &btTypedConstraint::getFixedBody();
  struct Case {
    uint32_t type;
    uint16_t a, b;
    int libraryType;  // -1: no constraint
  };
  const Case cases[] = {
      {3, 0, kNone, POINT2POINT_CONSTRAINT_TYPE}, {4, 0, kNone, HINGE_CONSTRAINT_TYPE},
      {5, 0, kNone, CONETWIST_CONSTRAINT_TYPE},   {6, kNone, 1, D6_CONSTRAINT_TYPE},
      {7, kNone, 1, SLIDER_CONSTRAINT_TYPE},      {3, 1, 0, POINT2POINT_CONSTRAINT_TYPE},
      {4, 1, 0, HINGE_CONSTRAINT_TYPE},           {5, 1, 0, CONETWIST_CONSTRAINT_TYPE},
      {6, 1, 0, D6_CONSTRAINT_TYPE},              {7, 1, 0, SLIDER_CONSTRAINT_TYPE},
      {9, 0, 1, -1},                              {2, 0, kNone, -1},
      {3, 2, kNone, -1},                          {6, 0, 2, -1},
      {4, kNone, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " bodies " << c.a << ", " << c.b);
    hxPhysicsConstraintRecord record;
    std::memset(&record, 0, sizeof(record));
    record.type = c.type;
    record.breakingImpulseThreshold = 12.5f;
    record.bodyA = c.a;
    record.bodyB = c.b;
    if (c.type == 3) {
      const float pivots[2][3] = {{1, 2, 3}, {4, 5, 6}};
      std::memcpy(record.pivots, pivots, sizeof(pivots));
    } else {
      record.frames[0] = translation(1, 0, 0);
      record.frames[1] = translation(2, 0, 0);
    }
    log.clear();
    btTypedConstraint* constraint = hxCreateConstraint(record, set->bodies.data, set->bodies.size);
    if (c.libraryType < 0) {
      EXPECT_EQ(constraint, nullptr);
      EXPECT_TRUE(log.contains("none is made"));
      continue;
    }
    ASSERT_NE(constraint, nullptr);
    EXPECT_EQ(constraint->getConstraintType(), c.libraryType);
    EXPECT_EQ(&constraint->getRigidBodyA(), c.a == kNone ? fixed : set->bodies[c.a]);
    EXPECT_EQ(&constraint->getRigidBodyB(), c.b == kNone ? fixed : set->bodies[c.b]);
    EXPECT_FLOAT_EQ(constraint->getBreakingImpulseThreshold(), 12.5f);
    float keptX = 0;  // the kept side's frame or pivot
    switch (c.type) {
      case 3: keptX = static_cast<btPoint2PointConstraint*>(constraint)->getPivotInA().x(); break;
      case 4: keptX = static_cast<btHingeConstraint*>(constraint)->getAFrame().getOrigin().x(); break;
      case 5: keptX = static_cast<btConeTwistConstraint*>(constraint)->getAFrame().getOrigin().x(); break;
      case 6: keptX = static_cast<btGeneric6DofConstraint*>(constraint)->getFrameOffsetB().getOrigin().x(); break;
      case 7: keptX = static_cast<btSliderConstraint*>(constraint)->getFrameOffsetB().getOrigin().x(); break;
    }
    EXPECT_FLOAT_EQ(keptX, c.type <= 5 ? 1 : 2);
    hxPhysicsDelete(heap(), constraint);
  }
}

// The library wraps angular limits of 6-DoF and slider constraints into [-pi, pi]; linear ones
// and the other limit settings of each type stand as given, in the record's order.
TEST_F(RigidBodySetTest, AngularLimitsWrapAndLinearLimitsStand) {
  auto* set = make<hxPhysicsRigidBody>(setFile({box("a", 1), box("b", 1, 2)}));
  ASSERT_NE(set, nullptr);
  const float wrapped = 4.0f - 2.0f * float(M_PI);
  hxPhysicsConstraintRecord record;
  std::memset(&record, 0, sizeof(record));
  record.bodyA = 0;
  record.bodyB = 1;
  record.frames[0] = record.frames[1] = hxMatrix4x4Identity();

  record.type = 6;
  const float dof[12] = {4, -1, 0, 4, 1, 2, 4, -0.5f, 0, 0.5f, 1, 4};
  std::memcpy(record.limits, dof, sizeof(dof));
  auto* six = static_cast<btGeneric6DofConstraint*>(hxCreateConstraint(record, set->bodies.data, 2));
  ASSERT_NE(six, nullptr);
  btVector3 v;
  six->getLinearLowerLimit(v);
  EXPECT_FLOAT_EQ(v.x(), 4);
  six->getAngularLowerLimit(v);
  EXPECT_NEAR(v.x(), wrapped, 1e-6f);
  EXPECT_FLOAT_EQ(v.y(), -0.5f);
  six->getAngularUpperLimit(v);
  EXPECT_NEAR(v.z(), wrapped, 1e-6f);
  hxPhysicsDelete(heap(), six);

  record.type = 7;
  const float slide[4] = {-4, 4, 4, 1};
  std::memcpy(record.limits, slide, sizeof(slide));
  auto* slider = static_cast<btSliderConstraint*>(hxCreateConstraint(record, set->bodies.data, 2));
  ASSERT_NE(slider, nullptr);
  EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), -4);
  EXPECT_FLOAT_EQ(slider->getUpperLinLimit(), 4);
  EXPECT_NEAR(slider->getLowerAngLimit(), wrapped, 1e-6f);
  EXPECT_FLOAT_EQ(slider->getUpperAngLimit(), 1);
  hxPhysicsDelete(heap(), slider);

  record.type = 4;
  const float range[5] = {-0.5f, 0.75f, 0.8f, 0.2f, 0.9f};
  std::memcpy(record.limits, range, sizeof(range));
  auto* hinge = static_cast<btHingeConstraint*>(hxCreateConstraint(record, set->bodies.data, 2));
  ASSERT_NE(hinge, nullptr);
  EXPECT_NEAR(hinge->getLowerLimit(), -0.5f, 1e-6f);
  EXPECT_NEAR(hinge->getUpperLimit(), 0.75f, 1e-6f);
  EXPECT_FLOAT_EQ(hinge->getLimitSoftness(), 0.8f);
  EXPECT_FLOAT_EQ(hinge->getLimitBiasFactor(), 0.2f);
  EXPECT_FLOAT_EQ(hinge->getLimitRelaxationFactor(), 0.9f);
  hxPhysicsDelete(heap(), hinge);

  record.type = 5;
  const float cone[7] = {0.5f, 0.25f, 0.75f, 0.8f, 0.2f, 0.9f, 0.05f};
  std::memcpy(record.limits, cone, sizeof(cone));
  auto* twist = static_cast<btConeTwistConstraint*>(hxCreateConstraint(record, set->bodies.data, 2));
  ASSERT_NE(twist, nullptr);
  EXPECT_FLOAT_EQ(twist->getSwingSpan1(), 0.5f);
  EXPECT_FLOAT_EQ(twist->getSwingSpan2(), 0.25f);
  EXPECT_FLOAT_EQ(twist->getTwistSpan(), 0.75f);
  EXPECT_FLOAT_EQ(twist->getLimitSoftness(), 0.8f);
  EXPECT_FLOAT_EQ(twist->getBiasFactor(), 0.2f);
  EXPECT_FLOAT_EQ(twist->getRelaxationFactor(), 0.9f);
  EXPECT_FLOAT_EQ(twist->getDamping(), 0.05f);
  hxPhysicsDelete(heap(), twist);
}

// A body hanging from the fixed body: the largest f32 never breaks; a tiny threshold breaks at
// once, and the broken constraint stays in the set and in the world, disabled.
TEST_F(RigidBodySetTest, BreakingThresholdDecidesWhetherAHangingBodyBreaksFree) {
  makeWorld();
  struct Case {
    float threshold;
    bool enabled;
  };
  for (const Case& c : {Case{3.4028235e38f, true}, Case{1e-6f, false}}) {
    auto* set = make<hxPhysicsRigidBody>(setFile({box("hanging", 1)}, {{3, c.threshold, 1, 0, kNone}}));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->constraints.size, 1u);
    hxPhysicsWorld::addObject(world, set, translation(0, 5, 0));
    for (int i = 0; i < 30; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
    EXPECT_EQ(set->constraints[0]->isEnabled(), c.enabled) << c.threshold;
    EXPECT_EQ(set->constraints.size, 1u);
    ASSERT_EQ(world->dynamicsWorld->getNumConstraints(), 1);
    EXPECT_EQ(world->dynamicsWorld->getConstraint(0), set->constraints[0]);
    remove(set);
    EXPECT_EQ(world->dynamicsWorld->getNumConstraints(), 0);
    EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 0);
  }
}

// The constraint and flag lists stay parallel past a record of a type without a class.
TEST_F(RigidBodySetTest, RecordOfAnUnknownTypeAppendsNothing) {
  auto* set = make<hxPhysicsRigidBody>(
      setFile({box("a", 1)}, {{3, 50, 7, 0, kNone}, {9, 0, 1, 0, 0}, {4, 50, 0, 0, kNone}}));
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(log.contains("type 9 has no constraint class"));
  ASSERT_EQ(set->constraints.size, 2u);
  ASSERT_EQ(set->disableCollisions.size, 2u);
  EXPECT_EQ(set->constraints[0]->getConstraintType(), POINT2POINT_CONSTRAINT_TYPE);
  EXPECT_EQ(set->constraints[1]->getConstraintType(), HINGE_CONSTRAINT_TYPE);
  EXPECT_EQ(set->disableCollisions[0], 7u);
  EXPECT_EQ(set->disableCollisions[1], 0u);
}

// Graphics frame exactly at M; the centre of mass at M after the inverse offset, for the body,
// its interpolation and its motion state alike.
TEST_F(RigidBodySetTest, OneBodySetPlacedAtMHasGraphicsMAndItsCentreOfMassBehindTheOffset) {
  PhysicsBody body = box("prop", 2);
  const Matrix4x4 offset = tilted(0.3f, placed(0.4f, 0.1f, 0.5f, -0.2f));
  copy(offset, body.centreOfMass);
  auto* set = make<hxPhysicsRigidBody>(setFile({body}));
  ASSERT_NE(set, nullptr);
  const Matrix4x4 m = tilted(-0.7f, placed(1.2f, 3, 4, 5));
  hxPhysicsRigidBody::setTransform(set, m);
  Matrix4x4 graphics;
  hxPhysicsRigidBody::getTransform(set, &graphics);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(graphics.m[i], m.m[i]) << i;
  const Matrix4x4 centre = hxMatrix4x4Multiply(hxMatrix4x4Inverse(offset), m);
  hxPhysicsImplRigidBody* b = set->bodies[0];
  expectNear(hxFromBtTransform(b->getWorldTransform()), centre);
  expectNear(hxFromBtTransform(b->getInterpolationWorldTransform()), centre);
  btTransform fromState;
  b->getMotionState()->getWorldTransform(fromState);
  expectNear(hxFromBtTransform(fromState), centre);

  // A new offset keeps the graphics frame and moves the body under it.
  const Matrix4x4 offset2 = translation(0, -1, 0);
  hxPhysicsImplRigidBody::setCenterOfMassOffset(b, offset2);
  hxPhysicsRigidBody::getTransform(set, &graphics);
  expectNear(graphics, m);
  expectNear(hxFromBtTransform(b->getWorldTransform()), hxMatrix4x4Multiply(hxMatrix4x4Inverse(offset2), m));
}

TEST_F(RigidBodySetTest, PlacementsKeepEveryBodyWhereItSitsRelativeToBodyZero) {
  auto* set = make<hxPhysicsRigidBody>(setFile({box("base", 1), box("top", 1, 1)}));
  ASSERT_NE(set, nullptr);
  const Matrix4x4 placements[] = {placed(0.5f, 1, 2, 3), tilted(1.1f, placed(-2, 0, 0, 0)),
                                  tilted(-0.4f, placed(2.5f, -7, 1, 0.5f)), hxMatrix4x4Identity()};
  for (const Matrix4x4& m : placements) {
    hxPhysicsRigidBody::setTransform(set, m);
    Matrix4x4 g0;
    hxPhysicsRigidBody::getTransform(set, &g0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g0.m[i], m.m[i]) << i;
    const Matrix4x4 g1 = hxFromBtTransform(hxPhysicsImplRigidBody::motionState(set->bodies[1])->graphics);
    expectNear(hxMatrix4x4Multiply(g1, hxMatrix4x4Inverse(g0)), translation(0, 1, 0));
  }
}

// Two overlapping boxes linked by a constraint get a contact only when it lets them collide.
TEST_F(RigidBodySetTest, DisableCollisionsKeepsLinkedBodiesFromColliding) {
  makeWorld();
  for (uint32_t disable : {1u, 0u}) {
    auto* set = make<hxPhysicsRigidBody>(setFile({box("a", 1), box("b", 1, 0.5f)}, {{3, 1e30f, disable, 0, 1}}));
    ASSERT_NE(set, nullptr);
    hxPhysicsWorld::addObject(world, set, hxMatrix4x4Identity());
    world->dynamicsWorld->performDiscreteCollisionDetection();
    int contacts = 0;
    btDispatcher* dispatcher = world->dynamicsWorld->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    EXPECT_EQ(contacts > 0, disable == 0) << "disable " << disable;
    remove(set);
  }
}

TEST_F(RigidBodySetTest, BodyDualQuaternionIsItsGraphicsTransform) {
  PhysicsBody moved = box("moved", 1);
  moved.transform[12] = 2;
  PhysicsBody turned = box("turned", 1);
  copy(tilted(0.8f, placed(-1.3f, 1, -2, 3)), turned.transform);
  auto* set = make<hxPhysicsRigidBody>(setFile({moved, turned}));
  ASSERT_NE(set, nullptr);
  hxDualQuat q;
  hxPhysicsRigidBody::getBodyDualQuaternion(set, &q, 0);
  const float expected[8] = {0, 0, 0, 1, 1, 0, 0, 0};
  const float got[8] = {q.real.x, q.real.y, q.real.z, q.real.w, q.dual.x, q.dual.y, q.dual.z, q.dual.w};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  hxPhysicsRigidBody::getBodyDualQuaternion(set, &q, 1);
  expectNear(hxDualQuat::toMatrix(q), hxFromBtTransform(hxPhysicsImplRigidBody::motionState(set->bodies[1])->graphics));
  hxPhysicsRigidBody::getBodyDualQuaternion(set, &q, 2);
  EXPECT_EQ(q.real.w, 1);
  EXPECT_EQ(q.dual.x, 0);
  EXPECT_TRUE(log.contains("body 2 of a set of 2"));
}

// The group is read when the set enters a world, so a changed group shows after re-adding.
TEST_F(RigidBodySetTest, ReAddingFiltersByTheChangedGroup) {
  makeWorld();
  auto* set = make<hxPhysicsRigidBody>(setFile({box("a", 0)}));
  ASSERT_NE(set, nullptr);
  auto hitWithMask = [&](uint16_t mask) {
    hxPhysicsRayHit hit{};
    return hxPhysicsWorld::rayQuery(world, {0, 5, 0}, {0, -5, 0}, 0xFFFF, mask, &hit);
  };
  hxPhysicsWorld::addObject(world, set, hxMatrix4x4Identity());
  EXPECT_TRUE(hitWithMask(1));
  set->setFilterGroup(64);
  EXPECT_TRUE(hitWithMask(1)) << "not before it enters a world again";
  remove(set);
  hxPhysicsWorld::addObject(world, set, hxMatrix4x4Identity());
  EXPECT_EQ(set->bodies[0]->getBroadphaseHandle()->m_collisionFilterGroup, 64);
  EXPECT_FALSE(hitWithMask(1));
  EXPECT_TRUE(hitWithMask(64));
  remove(set);
}

// The file's words replace what the library derived from the mass, including rigid-body flags
// the library uses for its gyroscopic terms; debug drawing toggles only the do-not-draw flag.
TEST_F(RigidBodySetTest, FlagsAreTheFilesWordsWhateverTheMass) {
  struct Case {
    float mass;
    uint32_t collisionFlags, rigidBodyFlags;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {0, 2 | 4, 4 | 8}, {1, 0, 8}, {3, 16 | 512, 4}};
  for (const Case& c : cases) {
    PhysicsBody body = box("b", c.mass);
    body.collisionFlags = c.collisionFlags;
    body.rigidBodyFlags = c.rigidBodyFlags;
    auto* set = make<hxPhysicsRigidBody>(setFile({body}));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(uint32_t(set->bodies[0]->getCollisionFlags()), c.collisionFlags) << c.mass;
    EXPECT_EQ(uint32_t(set->bodies[0]->getFlags()), c.rigidBodyFlags) << c.mass;
    set->setDebugDraw(false);
    EXPECT_EQ(uint32_t(set->bodies[0]->getCollisionFlags()), c.collisionFlags | 32);
    set->setDebugDraw(true);
    EXPECT_EQ(uint32_t(set->bodies[0]->getCollisionFlags()), c.collisionFlags & ~32u);
  }
}

TEST_F(RigidBodySetTest, DynamicSetFallsAndItsMotionStateFollows) {
  makeWorld();
  PhysicsBody body = box("falling", 1);
  copy(translation(0, 0.25f, 0), body.centreOfMass);
  auto* set = make<hxPhysicsRigidBody>(setFile({body}));
  ASSERT_NE(set, nullptr);
  hxPhysicsWorld::addObject(world, set, translation(0, 10, 0));
  for (int i = 0; i < 30; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
  Matrix4x4 graphics;
  hxPhysicsRigidBody::getTransform(set, &graphics);
  EXPECT_LT(graphics.m[13], 9.0f);
  EXPECT_GT(graphics.m[13], 8.0f);  // about half of g for half a second
  hxPhysicsImplRigidBody* b = set->bodies[0];
  expectNear(graphics, hxMatrix4x4Multiply(translation(0, 0.25f, 0), hxFromBtTransform(b->getWorldTransform())));
  remove(set);
}

// The reader accepts a set without bodies: placing, reading back and entering a world touch no
// body that is not there.
TEST_F(RigidBodySetTest, SetWithoutBodiesPlacesAndReadsBackNothing) {
  makeWorld();
  auto* set = make<hxPhysicsRigidBody>(setFile({}));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->getNumOfRigidBody(), 0u);
  hxPhysicsWorld::addObject(world, set, translation(1, 2, 3));
  Matrix4x4 out = translation(9, 9, 9);
  hxPhysicsRigidBody::getTransform(set, &out);
  expectNear(out, hxMatrix4x4Identity(), 0);
  EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 0);
  remove(set);
}

// The factory's set of the every-kind file: a mesh body and a compound body, ten constraints
// (the record of no class appends nothing), the definition's names; all of it returned to the
// heap by release without ever entering a world.
TEST_F(RigidBodySetTest, FactoryBuildsTheSetAndReleaseReturnsEveryBlock) {
  const std::vector<uint8_t> bytes = physicsFilesOfEveryKind()[0].bytes();
  hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "set.phy");
  ASSERT_NE(d, nullptr);
  const uint64_t atStart = freeBytes();
  auto* set = static_cast<hxPhysicsRigidBody*>(hxCreatePhysicsObject(&engine, d));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->kind, uint32_t(hxPhysicsObjectRigidBody));
  ASSERT_EQ(set->getNumOfRigidBody(), 2u);
  EXPECT_EQ(set->bodies[0]->getCollisionShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  EXPECT_EQ(set->bodies[1]->getCollisionShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  EXPECT_EQ(set->constraints.size, 10u);
  EXPECT_EQ(set->disableCollisions.size, 10u);
  EXPECT_STREQ(set->getImplRigidBodyName(1), "box");
  EXPECT_EQ(set->getImplRigidBodyIdx(set->getRigidBody(1)), 1);
  EXPECT_EQ(set->getImplRigidBodyIdx(nullptr), -1);
  set->release(heap());
  set->~hxPhysicsRigidBody();
  hxFree(heap(), set);
  EXPECT_EQ(freeBytes(), atStart);
  hxFreePhysicsDefinition(heap(), d);
}

// A one-body constraint added with collisions disabled grows the library's shared fixed body
// on the running engine's heap. Two engines in turn, each building such a set from a definition
// file and adding and removing it: the second writes nothing into the first's freed region.
TEST(RigidBodySetFixedBody, SecondEngineWritesNothingIntoTheFirstEnginesRegion) {
  const std::vector<uint8_t> bytes = setFile({box("hanging", 1)}, {{4, 1e30f, 1, 0, kNone}}).bytes();
  EXPECT_EQ(bytesTheSecondEngineWritesIntoTheFirst([&](hxPhysicsEngine& engine) {
              hxPhysicsDefinition* d = hxReadPhysicsDefinition(&engine.heap, bytes.data(), bytes.size(), "hinge.phy");
              ASSERT_NE(d, nullptr);
              hxPhysicsObject* set = hxCreatePhysicsObject(&engine, d);
              ASSERT_NE(set, nullptr);
              hxPhysicsWorld* world = hxPhysicsWorld::create(&engine.heap, 0.016666668f, 2);
              hxPhysicsWorld::addObject(world, set, translation(0, 3, 0));
              EXPECT_GT(btTypedConstraint::getFixedBody().getNumConstraintRefs(), 0);
              hxPhysicsWorld::step(world, 1.0f / 60);
              hxPhysicsWorld::removeObject(world, set);
              set->release(&engine.heap);
              set->~hxPhysicsObject();
              hxFree(&engine.heap, set);
              hxFreePhysicsDefinition(&engine.heap, d);
              hxPhysicsWorld::destroy(world);
            }),
            0u);
}
