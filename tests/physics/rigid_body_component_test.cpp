// The rigid-body components on entities in a game world stepped by its own update, with joints
// written through the entity's joint calls.
#include "engine/core/geometry_collector.h"
#include "engine/framework/level.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/shape_query.h"
#include "tests/physics/box_frustum.h"
#include "tests/physics/rigid_body_component_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The translation sits in elements 12 to 14, as sphereBody writes it.
Vector3 origin(const Matrix4x4& m) { return {m.m[12], m.m[13], m.m[14]}; }

void expectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// With the identity rotation (0, 0, 0, 1), the dual part is half the translation, so moved(3, 0,
// 0) has dual (1.5, 0, 0, 0).
hxDualQuat moved(float x, float y, float z) { return {{0, 0, 0, 1}, {0.5f * x, 0.5f * y, 0.5f * z, 0}}; }

Matrix4x4 scaling(float x, float y, float z) { return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}}; }

// This is the length of the axis stored in row k, i.e. the scale along it; rowLength(scaling(2, 1,
// 1), 0) is 2.
float rowLength(const Matrix4x4& m, int k) {
  return std::sqrt(m.m[4 * k] * m.m[4 * k] + m.m[4 * k + 1] * m.m[4 * k + 1] + m.m[4 * k + 2] * m.m[4 * k + 2]);
}

// This is sphereBody with mass 0 and collision flag 2; such a component gets PriorityVeryLow and
// one joint even for a single body.
PhysicsBody kinematicBody(const char* name, float x) {
  PhysicsBody b = sphereBody(name, 0, x, 0, 0);
  b.collisionFlags = 2;
  return b;
}

// The resting test expects a radius-0.5 ball to settle with its centre near 0.5, on this floor
// centred 0.5 below zero.
PhysicsBody ground() {
  PhysicsBody b;
  b.name = "ground";
  b.transform[13] = -0.5f;
  b.values[5] = 0.8f;
  b.shapes = {physicsPrimitive(0, 20, 0.5f, 20)};
  return b;
}

// child selects a child of a compound shape; 0 is used for plain shapes.
Vector3 shapeSize(const hxPhysicsRigidBody* set, uint64_t j, int32_t child = 0) {
  return hxGetCollisionShapeSize(set->bodies[j]->getCollisionShape(), child);
}

}  // namespace

// ---- the plain component ----

TEST_F(RigidBodyComponentTest, DynamicOneBodySetRegistersNoJointsAndTheEntityFollowsTheBody) {
  // A dynamic single body gets PriorityHigh, no joint indices and no sub-objects, and its library
  // body points back at the component.
  RigidBody* c = body("ball", setOf({sphereBody("ball", 1, 0, 0, 0)}), placed(0, 0, 10, 0));
  hxGameEntity* entity = c->owner;
  EXPECT_EQ(c->priority, uint32_t(PriorityHigh));
  EXPECT_EQ(c->jointIndices, nullptr);
  EXPECT_EQ(entity->getJointCount(LODHigh), 0u);
  EXPECT_EQ(c->getSubObjectCount(), 0u);
  EXPECT_EQ(c->getSubObject(0), nullptr);
  EXPECT_EQ(c->rigidBody->bodies[0]->getUserPointer(), c);
  for (int i = 0; i < 10; ++i) {
    frame();
    // The set has no offset, so the entity matches body 0's graphics frame exactly after every
    // frame.
    expectNear(*entity->getWorldTransform(), graphics(c->rigidBody, 0));
  }
  EXPECT_LT(entity->getWorldTransform()->m[13], 10.0f) << "the body does not fall";
}

TEST_F(RigidBodyComponentTest, OneBodyAwayFromTheSetOriginMovesTheEntityByTheOffsetAfterEachPlacement) {
  RigidBody* c = body("ball", setOf({sphereBody("ball", 1, 0, 1, 0)}), placed(0, 5, 10, 0));
  hxGameEntity* entity = c->owner;
  // The body sits 1 above the set's origin, so a placement at (5, 10, 0) puts it at (5, 11, 0).
  expectNear(origin(graphics(c->rigidBody, 0)), {5, 11, 0});
  frame();
  // The entity jumps to the body; the body is not pushed on by the entity's own write.
  EXPECT_GT(entity->getWorldTransform()->m[13], 10.9f);
  expectNear(*entity->getWorldTransform(), graphics(c->rigidBody, 0));
  entity->setWorldTransform(placed(0, 0, 20, 0));
  // Placing the entity at (0, 20, 0) re-lays the body at once, before any frame, to (0, 21, 0).
  expectNear(origin(graphics(c->rigidBody, 0)), {0, 21, 0});
  frame();
  EXPECT_GT(entity->getWorldTransform()->m[13], 20.9f);
}

TEST_F(RigidBodyComponentTest, ThreeBodySetWritesEntityFromBodyZeroAndTheJointsFromEveryBody) {
  const PhysicsFile file =
      setOf({sphereBody("a", 1, 0, 1, 0), sphereBody("b", 1, 1.5f, 1, 0), sphereBody("c", 1, 3, 1, 0)});
  RigidBody* c = body("chain", file, placed(0, 0, 10, 0));
  hxGameEntity* entity = c->owner;
  // With three bodies, joints are registered, one per body, and each sub-object is a body's name.
  ASSERT_NE(c->jointIndices, nullptr);
  EXPECT_EQ(entity->getJointCount(LODHigh), 3u);
  EXPECT_EQ(c->getSubObjectCount(), 3u);
  EXPECT_STREQ(static_cast<const char*>(c->getSubObject(2)), "c");
  for (int i = 0; i < 5; ++i) frame();
  // Every body sits 1 above the set's origin, so the entity is body 0's frame with the set's
  // offset removed, not body 0's frame itself.
  expectNear(*entity->getWorldTransform(), hxMatrix4x4Multiply(c->inverseOffset, graphics(c->rigidBody, 0)));
  EXPECT_LT(entity->getWorldTransform()->m[13], 10.0f);
  const hxDualQuat* joints = entity->getJointTransforms(LODHigh);
  // jointIndices maps body j to its column among the entity's joints.
  for (uint64_t j = 0; j < 3; ++j)
    expectNear(hxDualQuat::toMatrix(joints[c->jointIndices[j]]), graphics(c->rigidBody, j));

  // A placement from outside moves the whole set, keeping its layout.
  entity->setWorldTransform(placed(0, 10, 0, 0));
  // Body 0 (x 0) lands at (10, 1, 0) and body 2 (x 3) at (13, 1, 0).
  expectNear(origin(graphics(c->rigidBody, 0)), {10, 1, 0});
  expectNear(origin(graphics(c->rigidBody, 2)), {13, 1, 0}, 1e-3f);
}

TEST_F(RigidBodyComponentTest, KinematicOneBodySetRegistersOneJointAndFollowsIt) {
  RigidBody* c = body("pusher", setOf({kinematicBody("hand", 0)}), placed(0, 0, 0, 0));
  hxGameEntity* entity = c->owner;
  // A kinematic set is driven from its joint rather than driving the entity, hence the lowest
  // priority.
  EXPECT_EQ(c->priority, uint32_t(PriorityVeryLow));
  ASSERT_NE(c->jointIndices, nullptr);
  EXPECT_EQ(entity->getJointCount(LODHigh), 1u);
  EXPECT_EQ(c->getSubObjectCount(), 0u) << "a one-body set reports no joints";
  // Writing the joint is how the kinematic body is moved; moved(3, 0, 0) is a pure shift of 3
  // along x.
  entity->getJointTransforms(LODHigh)[c->jointIndices[0]] = moved(3, 0, 0);
  frame();  // the first frame only starts the clock
  frame();
  expectNear(origin(graphics(c->rigidBody, 0)), {3, 0, 0});
  // The shift is kept in offset while the entity stays at its placement.
  expectNear(origin(c->offset), {3, 0, 0});
  expectNear(*entity->getWorldTransform(), placed(0, 0, 0, 0));
}

TEST_F(RigidBodyComponentTest, BodyNamesOfExistingJointsReuseThem) {
  // The skeleton already has joints "a" (0) and "b" (1); body "b" reuses column 1 and body "c"
  // appends column 2, giving 3.
  hxGameEntity* rig = makeSkeleton("rig", {"a", "b"});
  const PhysicsFile file = setOf({sphereBody("b", 1, 0, 0, 0), sphereBody("c", 1, 2, 0, 0)});
  RigidBody* c = attach(rig, component(put("two.phy", file)), placed(0, 0, 5, 0));
  ASSERT_NE(c->jointIndices, nullptr);
  EXPECT_EQ(rig->getJointCount(LODHigh), 3u);
  EXPECT_EQ(c->jointIndices[0], 1u);
  EXPECT_EQ(c->jointIndices[1], 2u);
}

TEST_F(RigidBodyComponentTest, DestroyingAnEntityWhoseSetSharesTheJointColumnsCompletes) {
  hxGameEntity* rig = makeSkeleton("rig", {"a", "b"});
  attach(rig, component(put("two.phy", setOf({sphereBody("b", 1, 0, 0, 0), sphereBody("c", 1, 2, 0, 0)}))),
         placed(0, 0, 5, 0));
  frame();
  // The entity must leave the world before it is destroyed; the check is that destruction finishes
  // with joint columns shared between the skeleton and the set.
  game->removeEntityImmediate(rig);
  manager->destroyEntity(rig->handle);
  EXPECT_EQ(manager->getEntity(rig->handle), nullptr);
}

TEST_F(RigidBodyComponentTest, AWorldWithoutPhysicsTakesNothing) {
  hxWorldSystemTable none;
  systems.worldSystems = &none;
  hxGameWorld* bare = hxGameWorld::create(&systems, worldHeap.get());
  // The fixture's table is restored right away so later worlds and TearDown see physics again.
  systems.worldSystems = &table;
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(bare->physicsWorld, nullptr);
  // The entity is built without entering the fixture's world, so only the bare world takes it.
  RigidBody* c = body("ball", setOf({sphereBody("ball", 1, 0, 0, 0)}), placed(0, 0, 0, 0), TypePhysicsRigidBody,
                      false);
  EXPECT_TRUE(bare->addEntityImmediate(c->owner, placed(0, 0, 3, 0)));
  EXPECT_FALSE(c->rigidBody->bodies[0]->isInWorld());
  EXPECT_TRUE(bare->removeEntityImmediate(c->owner));
  hxGameWorld::destroy(bare);
}

// ---- queries ----

TEST_F(RigidBodyComponentTest, RayTakesTheNearestBodyDrawnForDebugging) {
  // Both bodies have mass 0 and radius 0.5: "far" spans x 4 to 5, "near" x 2.5 to 3.5, and neither
  // enters a world.
  RigidBody* c = body("pair", setOf({sphereBody("far", 0, 4.5f, 0, 0), sphereBody("near", 0, 3, 0, 0)}),
                      placed(0, 0, 0, 0), TypePhysicsRigidBody, false);
  const hxRay ray{{0, 0, 0}, {1, 0, 0}, 100};
  float d = -1;
  EXPECT_EQ(c->rayTest(nullptr, &ray, &d), 1u);
  // The ray from the origin along +x first meets near's surface at 2.5.
  EXPECT_NEAR(d, 2.5f, 1e-4f);
  // Turning off debug drawing on body 1 ("near") hides it from rays, so the hit moves to far's
  // surface at 4.0.
  hxSetDebugDrawFlag(c->rigidBody->bodies[1], false);
  EXPECT_EQ(c->rayTest(nullptr, &ray, &d), 1u);
  EXPECT_NEAR(d, 4.0f, 1e-4f);
  hxSetDebugDrawFlag(c->rigidBody->bodies[0], false);
  d = -1;
  EXPECT_EQ(c->rayTest(nullptr, &ray, &d), 0u);
  EXPECT_EQ(d, -1.0f) << "a miss leaves the distance alone";
  // The frustum still sees a body that is not drawn.
  const hxFrustum around = boxFrustum({2, -1, -1}, {3.6f, 1, 1});
  EXPECT_EQ(c->frustumTest(&around), 1u);
  const hxFrustum empty = boxFrustum({-9, -1, -1}, {-8, 1, 1});
  EXPECT_EQ(c->frustumTest(&empty), 0u);
  EXPECT_EQ(c->getQueryCategory(), 2u);
  // The plain component answers 0 here, the scalable one 1.
  EXPECT_EQ(c->queryFlag(), 0u);
}

TEST_F(RigidBodyComponentTest, BoundingSphereMergesTheBodiesInTheEntitySpace) {
  hxSphere unit;
  btSphereShape probe(1);
  hxCollisionShapeBoundingSphere(&probe, &unit);
  const float r = unit.radius;  // the sphere around a radius-1 sphere's box
  struct Case {
    const char* what;
    PhysicsFile file;
    Vector3 centre;
    float radius;
  };
  // Apart: centres 0 and 4 with radius r each give centre 2 and radius 2 + r; in the other two
  // cases the larger sphere, radius 2, already holds the smaller one, so the result is 2r.
  const Case cases[] = {
      {"same centre", setOf({sphereBody("a", 0, 1, 0, 0, 1), sphereBody("b", 0, 1, 0, 0, 2)}), {1, 0, 0}, 2 * r},
      {"inside", setOf({sphereBody("a", 0, 0, 0, 0, 2), sphereBody("b", 0, 0.5f, 0, 0, 0.5f)}), {0, 0, 0}, 2 * r},
      {"apart", setOf({sphereBody("a", 0, 0, 0, 0, 1), sphereBody("b", 0, 4, 0, 0, 1)}), {2, 0, 0}, r + 2},
  };
  int i = 0;
  for (const Case& k : cases) {
    const std::string name = "s" + std::to_string(i++);
    // Each case gets its own entity and file name, s0, s1, s2, so the names never collide.
    RigidBody* c = attach(make(name.c_str()), component(put(name + ".phy", k.file)), placed(0, 0, 0, 0), false);
    float sphere[4];
    ASSERT_EQ(c->getBoundingSphere(sphere), 1u) << k.what;
    expectNear(Vector3{sphere[0], sphere[1], sphere[2]}, k.centre);
    EXPECT_NEAR(sphere[3], k.radius, 1e-4f) << k.what;
  }
  // A scaled entity moves the centres by the inverse scale, never the radii.
  RigidBody* c = attach(make("big"), component(put("big.phy", setOf({sphereBody("a", 0, 3, 0, 0, 1)}))),
                        placed(0, 0, 0, 0), false);
  *c->owner->getWorldTransform() = scaling(2, 2, 2);
  float sphere[4];
  ASSERT_EQ(c->getBoundingSphere(sphere), 1u);
  // The body at x 3 under a uniform scale of 2 gives centre 3 / 2 = 1.5, while the radius stays r.
  expectNear(Vector3{sphere[0], sphere[1], sphere[2]}, Vector3{1.5f, 0, 0});
  EXPECT_NEAR(sphere[3], r, 1e-4f);
}

TEST_F(RigidBodyComponentTest, GeometryComesAsOneNamedBatchPerBody) {
  RigidBody* c = body("crate", setOf({sphereBody("a", 0, 0, 0, 0), sphereBody("b", 0, 2, 0, 0)}),
                      placed(0, 0, 0, 0), TypePhysicsRigidBody, false);
  hxGeometryCollector collector;
  collector.init(heap.get());
  c->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 2u);
  // Each batch name is the entity name, the tag text and the body index.
  EXPECT_STREQ(collector.batches[0]->name, "crate_Phys_0");
  EXPECT_STREQ(collector.batches[1]->name, "crate_Phys_1");
  EXPECT_GT(collector.batches[1]->positions.size, 0u);
  collector.release();
}

// ---- inert components and re-initialisation ----

TEST_F(RigidBodyComponentTest, UnusableFileOrJointColumnLeavesTheComponentInert) {
  PhysicsFile region;
  region.kind = 1;
  const std::string regionPath = put("region.phy", region);
  const std::string emptyPath = put("empty.phy", setOf({}));
  const std::string goodPath = put("good.phy", setOf({sphereBody("a", 1, 0, 0, 0)}));
  // This path names no file, so loading fails.
  const std::string missingPath = "phys/none.phy";  // named: a temporary's text would not outlive the table
  // A string property's value is the text's address.
  auto text = [](const std::string& s) { return uint64_t(reinterpret_cast<uintptr_t>(s.c_str())); };
  struct Case {
    const char* what;
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    const char* logged;
  };
  const Case cases[] = {
      {"missing file", {text(missingPath), 0}, {PropertyString, 0}, ""},
      {"kind 1", {text(regionPath), 0}, {PropertyString, 0}, "holds no rigid body"},
      {"no bodies", {text(emptyPath), 0}, {PropertyString, 0}, "holds no rigid body"},
      {"number as path", {12345, 0}, {0, 0}, ""},
      {"column 4", {text(goodPath), 4}, {PropertyString, 0}, "joint column"},
      {"negative column", {text(goodPath), uint64_t(int64_t(-1))}, {PropertyString, 0}, "joint column"},
      {"column as string", {text(goodPath), text(goodPath)}, {PropertyString, PropertyString}, "joint column"},
  };
  for (const Case& k : cases) {
    log.clear();
    RigidBody* c = component(k.values, k.kinds);
    EXPECT_EQ(c->rigidBody, nullptr) << k.what;
    EXPECT_TRUE(log.contains(k.logged)) << k.what;
    hxGameEntity* entity = make(k.what);
    // An inert component is still attached and stepped to check that a frame runs without a body.
    attach(entity, c, placed(0, 0, 0, 0));
    frame();
    const hxRay ray{{-5, 0, 0}, {1, 0, 0}, 100};
    float d = 0, sphere[4];
    EXPECT_EQ(c->rayTest(nullptr, &ray, &d), 0u) << k.what;
    EXPECT_EQ(c->getBoundingSphere(sphere), 0u) << k.what;
    EXPECT_EQ(c->getSubObjectCount(), 0u) << k.what;
    // A refused component leaves no loaded definition behind in the engine.
    EXPECT_EQ(engine.definitions.map.count, 0u) << k.what << ": a refused object keeps no definition";
  }
}

TEST_F(RigidBodyComponentTest, ReinitialisingWithThePathAloneUsesColumnZero) {
  RigidBody* c = component(put("good.phy", setOf({sphereBody("a", 1, 0, 0, 0)})), LODMid);
  ASSERT_NE(c->rigidBody, nullptr);
  EXPECT_EQ(c->jointLod, uint32_t(LODMid));
  const std::string path = "phys/good.phy";
  const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(path.c_str()));
  const uint32_t kind = PropertyString;
  // The component is released before init is called again on it.
  c->release(&systems, heap.get());
  log.clear();
  // A property count of 1 gives no joint column, so it falls back to column 0 and logs that.
  c->init(&systems, heap.get(), &value, &kind, 1);
  ASSERT_NE(c->rigidBody, nullptr);
  EXPECT_EQ(c->jointLod, 0u);
  EXPECT_TRUE(log.contains("column 0"));
  attach(make("again"), c, placed(0, 0, 5, 0));
  frame();
  expectNear(*c->owner->getWorldTransform(), graphics(c->rigidBody, 0));
}

// ---- the scalable component ----

TEST_F(RigidBodyComponentTest, ScaleResizesShapesByItsRatioToTheLastScale) {
  PhysicsBody box = sphereBody("box", 0, 0, 0, 0);
  box.shapes = {physicsPrimitive(0, 1, 1, 1)};
  PhysicsBody ball = sphereBody("ball", 0, 5, 0, 0, 1);
  PhysicsBody capsule = sphereBody("capsule", 0, 10, 0, 0);
  // The capsule is built from 0.5 and 2; its size reads back as (0.5, 2, 0).
  capsule.shapes = {physicsPrimitive(10, 0.5f, 2)};
  auto* c = body<ScalableBody>("props", setOf({box, ball, capsule}), placed(0, 0, 0, 0),
                               TypePhysicsRigidBodyScalable, false);
  hxGameEntity* entity = c->owner;
  EXPECT_EQ(c->queryFlag(), 1u);
  // Each shape is resized by the ratio of the new scale to the last one. The first pass goes from
  // 1 to 2 in x, doubling the box's x, the ball's radius (1 to 2) and the capsule's first size
  // (0.5 to 1). The second pass sees a ratio of 1 and changes nothing.
  for (int twice = 0; twice < 2; ++twice) {
    entity->setWorldTransform(scaling(2, 1, 1));
    expectNear(shapeSize(c->rigidBody, 0), {2, 1, 1});
    expectNear(shapeSize(c->rigidBody, 1), {2, 0, 0});
    expectNear(shapeSize(c->rigidBody, 2), {1, 2, 0});
  }
  // Going back to scale 1 means a ratio of 0.5 in x, which halves them again.
  entity->setWorldTransform(placed(0, 0, 0, 0));
  expectNear(shapeSize(c->rigidBody, 0), {1, 1, 1});
  expectNear(shapeSize(c->rigidBody, 1), {1, 0, 0});
  expectNear(shapeSize(c->rigidBody, 2), {0.5f, 2, 0});
}

TEST_F(RigidBodyComponentTest, ScaleReLaysBodiesAndCompoundChildren) {
  PhysicsBody compound = sphereBody("compound", 0, 3, 0, 0);
  compound.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f), physicsPrimitive(8, 0.5f)};
  compound.shapes[1].transform[13] = 1;
  auto* c = body<ScalableBody>("pair", setOf({sphereBody("a", 0, 0, 0, 0), compound}), placed(0, 0, 0, 0),
                               TypePhysicsRigidBodyScalable, false);
  c->owner->setWorldTransform(scaling(2, 1, 1));
  // The compound body at x 3 moves to 6 under an x scale of 2.
  expectNear(origin(graphics(c->rigidBody, 1)), {6, 0, 0});
  // From (2, 1, 1) to (1, 3, 1) the ratios are (0.5, 3, 1). The body returns to x 3, the child at
  // y 1 moves to y 3, and the child sphere's radius, first doubled to 1, halves back to 0.5.
  c->owner->setWorldTransform(scaling(1, 3, 1));
  auto* shape = static_cast<btCompoundShape*>(c->rigidBody->bodies[1]->getCollisionShape());
  expectNear(hxFromBtVector(shape->getChildTransform(1).getOrigin()), {0, 3, 0});
  expectNear(shapeSize(c->rigidBody, 1, 1), {0.5f, 0, 0});
  expectNear(origin(graphics(c->rigidBody, 1)), {3, 0, 0});
}

TEST_F(RigidBodyComponentTest, ScaledWriteBackKeepsTheScaleAndTheScaledLayoutInTheJoints) {
  auto* c = body<ScalableBody>("pair", setOf({sphereBody("a", 1, 0, 0, 0), sphereBody("b", 1, 3, 0, 0)}),
                               scaling(2, 1, 1), TypePhysicsRigidBodyScalable, false);
  Matrix4x4 place = scaling(2, 1, 1);
  place.m[13] = 10;
  EXPECT_TRUE(game->addEntityImmediate(c->owner, place));
  for (int i = 0; i < 5; ++i) frame();
  const Matrix4x4& world = *c->owner->getWorldTransform();
  // The write-back keeps the entity's scale of (2, 1, 1) while the body falls below 10.
  EXPECT_NEAR(rowLength(world, 0), 2, 1e-4f);
  EXPECT_NEAR(rowLength(world, 1), 1, 1e-4f);
  EXPECT_NEAR(rowLength(world, 2), 1, 1e-4f);
  EXPECT_LT(world.m[13], 10.0f);
  const hxDualQuat* joints = c->owner->getJointTransforms(LODHigh);
  ASSERT_NE(c->jointIndices, nullptr);
  const Vector3 a = origin(hxDualQuat::toMatrix(joints[c->jointIndices[0]]));
  const Vector3 b = origin(hxDualQuat::toMatrix(joints[c->jointIndices[1]]));
  // The bodies are 3 apart in the set, so the x scale of 2 keeps them 6 apart in the joints.
  expectNear(b - a, {6, 0, 0}, 1e-3f);
}

TEST_F(RigidBodyComponentTest, DynamicScalableSetAwayFromItsOriginStaysAtRest) {
  body("floor", setOf({ground()}), placed(0, 0, 0, 0));
  auto* c = body<ScalableBody>("ball", setOf({sphereBody("ball", 1, 0, 1, 0)}), placed(0, 0, 0, 0),
                               TypePhysicsRigidBodyScalable);
  for (int i = 0; i < 60; ++i) frame();
  // After 60 frames the radius-0.5 ball rests with its centre near 0.5 on the floor, whose top is
  // at 0.
  const float rest = graphics(c->rigidBody, 0).m[13];
  EXPECT_NEAR(rest, 0.5f, 0.05f);
  for (int i = 0; i < 60; ++i) {
    frame();
    // Every one of the next 60 frames must stay within 0.02 of that height, so the set's offset
    // from its origin does not make the body creep.
    EXPECT_NEAR(graphics(c->rigidBody, 0).m[13], rest, 0.02f) << "frame " << i;
  }
}

TEST_F(RigidBodyComponentTest, KinematicScalableSetFollowsItsJoints) {
  auto* c = body<ScalableBody>("hand", setOf({kinematicBody("hand", 0)}), placed(0, 0, 0, 0),
                               TypePhysicsRigidBodyScalable);
  ASSERT_NE(c->jointIndices, nullptr);
  hxDualQuat* joints = c->owner->getJointTransforms(LODHigh);
  // As in the plain kinematic test, the first frame only starts the clock, so the joint shows on
  // the body after the next one.
  joints[c->jointIndices[0]] = moved(2, 0, 0);
  frame();
  for (int i = 0; i < 3; ++i) {
    frame();
    // The joint array is read again after each frame instead of reusing the earlier pointer.
    joints = c->owner->getJointTransforms(LODHigh);
    expectNear(graphics(c->rigidBody, 0), hxDualQuat::toMatrix(joints[c->jointIndices[0]]));
  }
}

TEST_F(RigidBodyComponentTest, SplitScaleStaysFiniteAndOrthonormalForShortRows) {
  struct Case {
    const char* what;
    Matrix4x4 world;
    Vector3 scale;
  };
  // A zero-length row is given scale 1e-6 and still a unit axis, so the split never divides by
  // zero; the origin is kept as given.
  const Case cases[] = {
      {"unit", placed(0, 1, 2, 3), {1, 1, 1}},
      {"scaled", scaling(2, 3, 4), {2, 3, 4}},
      {"zero row 1", scaling(2, 0, 4), {2, 1e-6f, 4}},
      {"zero row 0", scaling(0, 1, 1), {1e-6f, 1, 1}},
      {"two zero rows", scaling(0, 0, 4), {1e-6f, 1e-6f, 4}},
      {"zero scale", scaling(0, 0, 0), {1e-6f, 1e-6f, 1e-6f}},
  };
  for (const Case& k : cases) {
    float s[3];
    const Matrix4x4 m = hxSplitScale(k.world, s);
    EXPECT_TRUE(hxMatrix4x4IsFinite(m)) << k.what;
    expectNear(Vector3{s[0], s[1], s[2]}, k.scale, 1e-7f);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(rowLength(m, a), 1, 1e-6f) << k.what;
      for (int b = a + 1; b < 3; ++b)
        EXPECT_NEAR(m.m[4 * a] * m.m[4 * b] + m.m[4 * a + 1] * m.m[4 * b + 1] + m.m[4 * a + 2] * m.m[4 * b + 2], 0,
                    1e-6f)
            << k.what;
    }
    expectNear(origin(m), origin(k.world));
  }
  auto* c = body<ScalableBody>("ball", setOf({sphereBody("ball", 0, 0, 0, 0, 1)}), placed(0, 0, 0, 0),
                               TypePhysicsRigidBodyScalable, false);
  // Scaling the entity to zero must leave the shape and graphics frame finite.
  c->owner->setWorldTransform(scaling(0, 0, 0));
  const Vector3 tiny = shapeSize(c->rigidBody, 0);
  EXPECT_TRUE(std::isfinite(tiny.x));
  EXPECT_TRUE(hxMatrix4x4IsFinite(graphics(c->rigidBody, 0)));
  c->owner->setWorldTransform(placed(0, 0, 0, 0));
  // Going back from the near-zero scale must restore the radius of 1.
  expectNear(shapeSize(c->rigidBody, 0), {1, 0, 0}, 1e-4f);
}

// ---- level override kind 5 ----

TEST_F(RigidBodyComponentTest, BodyShapeSizeOverrideResizesTheNamedChildShape) {
  PhysicsBody compound = sphereBody("compound", 0, 3, 0, 0);
  compound.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f), physicsPrimitive(8, 0.5f)};
  const PhysicsFile file = setOf({sphereBody("a", 0, 0, 0, 0), compound});
  const std::string path = put("pair.phy", file);
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t body, child;
    // Every case that logs something leaves the shape size unchecked.
    const char* logged;  // null: the size is taken
  };
  const Case cases[] = {
      {"plain", TypePhysicsRigidBody, 0, 0, nullptr},
      {"scalable", TypePhysicsRigidBodyScalable, 0, 0, nullptr},
      {"compound child", TypePhysicsRigidBody, 1, 1, nullptr},
      {"bad body", TypePhysicsRigidBody, 2, 0, "body 2"},
      {"bad child", TypePhysicsRigidBodyScalable, 1, 5, "child 5"},
      {"inert", TypePhysicsRigidBody, 0, 0, "inert"},
  };
  int i = 0;
  for (const Case& k : cases) {
    log.clear();
    // The "inert" case passes the number 12 as a plain value instead of a path, so no body set
    // exists for the override to resize.
    RigidBody* c = std::string(k.logged ? k.logged : "") == "inert"
                       ? component({12, 0}, {0, 0}, k.type, 0x72626431)
                       : component<RigidBody>({uint64_t(reinterpret_cast<uintptr_t>(path.c_str())), 1},
                                              {PropertyString, 0}, k.type, 0x72626431);
    // Both the component and the override use tag 0x72626431, which lets the override find this
    // component.
    hxComponentOverride resize{0x72626431, k.type, OverrideBodyShapeSize, {}};
    // Words 0 and 1 pick the body and the child shape; floats 2 to 4 give the new size (2, 0, 0).
    resize.value.words[0] = k.body;
    resize.value.words[1] = k.child;
    resize.value.floats[2] = 2;
    resize.value.floats[3] = 0;
    resize.value.floats[4] = 0;
    hxLevelEntry entry{};
    entry.componentOverrides = &resize;
    entry.componentOverrideCount = 1;
    hxLevelEntryContext context{&worldManager, &entry};
    hxGameEntity* entity = make(("e" + std::to_string(i++)).c_str());
    hxGameEntityComponent* list[] = {c};
    // The overrides are applied before the component is attached.
    hxGameLevel::applyComponentOverrides(entity, list, 1, &context);
    attach(entity, c, placed(0, 0, 0, 0), false);
    if (!k.logged) {
      // A taken override sets the first size of the chosen shape to 2.
      EXPECT_NEAR(shapeSize(c->rigidBody, k.body, int32_t(k.child)).x, 2, 1e-5f) << k.what;
    } else {
      EXPECT_TRUE(log.contains(k.logged)) << k.what;
    }
  }
}
