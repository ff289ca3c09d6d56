/*
 * Builds physics objects from fixture file definitions and checks what they hold once built and
 * placed: a trigger region's ghost sitting at its offset from the entity transform, its debug-draw
 * flag, the shape and offset a collision-shape object takes from its file's shape list, and how a
 * ghost's broadphase pair is found and its penetrating contact points collected. Every object
 * comes from the fixture's make, which records the definition and the object for release in
 * TearDown. Tests that add an object to a world call remove first, so the object leaves the world
 * before the fixture releases it.
 */
#include "engine/physics/physics_object.h"

#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_object_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST_F(PhysicsObjectTest, GhostReportsTheEntityTransformWhileSittingAtItsOffset) {
  PhysicsFile file = physicsFilesOfEveryKind()[1];
  const Matrix4x4 offset = placed(0.3f, 0, 1, 0.5f);
  // The offset goes into the file before make reads the definition, so the region is built
  // carrying it.
  std::copy(offset.m, offset.m + 16, file.ghost.offset);
  auto* region = make<hxPhysicsTriggerRegion>(file);
  ASSERT_NE(region, nullptr);
  makeWorld();
  const Matrix4x4 entity = placed(-1.1f, 4, 2, -3);
  hxPhysicsWorld::addObject(world, region, entity);
  EXPECT_EQ(region->dynamicsWorld, world->dynamicsWorld);
  EXPECT_EQ(region->ghost->getBroadphaseHandle()->m_collisionFilterGroup, 16);
  // The ghost sits at offset times entity, with translations in elements 12 to 14 as placed builds
  // them. So the entity's move of (4, 2, -3) is applied after the offset's turn and its move of
  // (0, 1, 0.5).
  expectNear(hxFromBtTransform(region->ghost->getWorldTransform()), hxMatrix4x4Multiply(offset, entity));
  Matrix4x4 back;
  // getTransform strips the offset again, so callers get back exactly the entity transform they
  // passed in.
  hxPhysicsGhostObject::getTransform(&back, region->ghost);
  expectNear(back, entity);
  hxPhysicsGhostObject::getOffsetInverse(&back, region->ghost);
  expectNear(hxMatrix4x4Multiply(back, offset), hxMatrix4x4Identity());
  remove(region);
  // No ground was added in this test, so a count of zero shows the ghost itself left the dynamics
  // world.
  EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 0);
}

TEST_F(PhysicsObjectTest, DebugDrawTogglesOnlyTheDoNotVisualiseFlag) {
  PhysicsFile file = physicsFilesOfEveryKind()[1];
  file.ghost.collisionFlags = 4 | 1024;
  auto* region = make<hxPhysicsTriggerRegion>(file);
  ASSERT_NE(region, nullptr);
  // The flags are read from the file unchanged.
  EXPECT_EQ(region->ghost->getCollisionFlags(), 4 | 1024) << "the file's flags as they stand";
  region->setDebugDraw(false);
  // Clearing debug draw sets only bit 32, and setting it clears only that bit, so bits 4 and 1024
  // survive both calls.
  EXPECT_EQ(region->ghost->getCollisionFlags(), 4 | 32 | 1024);
  region->setDebugDraw(true);
  EXPECT_EQ(region->ghost->getCollisionFlags(), 4 | 1024);
}

// A single shape is used as the object's shape directly, and its transform becomes the object's
// offset (x of 3 here). Two shapes become a compound whose children keep their own transforms, and
// the offset is the identity. No shapes at all still gives an empty compound with an identity
// offset.
TEST_F(PhysicsObjectTest, CollisionShapeOffsetIsTheOneShapesTransformElseIdentity) {
  PhysicsFile file = physicsFilesOfEveryKind()[3];
  PhysicsShape sphere = physicsPrimitive(8, 0.5f);
  sphere.transform[12] = 3;
  PhysicsShape box = physicsPrimitive(0, 1, 1, 1);
  box.transform[13] = -2;
  struct Case {
    std::vector<PhysicsShape> shapes;
    int shapeType;
    float offsetX;
  };
  const Case cases[] = {{{sphere}, SPHERE_SHAPE_PROXYTYPE, 3},
                        {{sphere, box}, COMPOUND_SHAPE_PROXYTYPE, 0},
                        {{}, COMPOUND_SHAPE_PROXYTYPE, 0}};
  for (const Case& c : cases) {
    // The same file is reused for every case. Each make records its object, so all three are
    // released at teardown.
    file.shapes = c.shapes;
    file.group = 64;
    auto* object = make<hxPhysicsCollisionShape>(file);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, uint32_t(hxPhysicsObjectCollisionShape));
    ASSERT_EQ(object->shape->getShapeType(), c.shapeType);
    EXPECT_FLOAT_EQ(object->offset.m[12], c.offsetX);
    EXPECT_FLOAT_EQ(object->offset.m[15], 1);
    EXPECT_EQ(object->group, 64);
    if (c.shapes.size() == 2) {
      auto* compound = static_cast<btCompoundShape*>(object->shape);
      ASSERT_EQ(compound->getNumChildShapes(), 2);
      EXPECT_FLOAT_EQ(compound->getChildTransform(0).getOrigin().x(), 3);
      EXPECT_FLOAT_EQ(compound->getChildTransform(1).getOrigin().y(), -2);
    }
  }
}

// A ghost overlapping the ground: its pair has no algorithm before the narrow phase has run,
// then its contact manifold gives one entry of its penetrating points only.
TEST_F(PhysicsObjectTest, CollectsOnlyPenetratingPointsOfAGhostsPair) {
  auto* region = make<hxPhysicsTriggerRegion>(physicsFilesOfEveryKind()[1]);
  ASSERT_NE(region, nullptr);
  makeWorld();
  addGround();
  hxPhysicsWorld::addObject(world, region, hxMatrix4x4Identity());
  hxPhysicsDynamicsWorld* dynamics = world->dynamicsWorld;
  // Updating the AABBs and running the broadphase by hand creates the ghost's pair without any
  // narrow phase. The pair therefore has no algorithm, and hxFindGhostPair returns null.
  dynamics->updateAabbs();
  dynamics->getBroadphase()->calculateOverlappingPairs(dynamics->getDispatcher());
  ASSERT_EQ(region->ghost->getOverlappingPairCache()->getNumOverlappingPairs(), 1);
  EXPECT_EQ(hxFindGhostPair(region->ghost, 0, dynamics), nullptr) << "no algorithm yet";
  hxPhysicsWorld::step(world, 1.0f / 60);
  // The ghost has a single pair, so index 1 lies outside its pair array and gives null rather than
  // another pair.
  EXPECT_EQ(hxFindGhostPair(region->ghost, 1, dynamics), nullptr) << "outside the ghost's pairs";
  btBroadphasePair* pair = hxFindGhostPair(region->ghost, 0, dynamics);
  ASSERT_NE(pair, nullptr);

  btManifoldArray manifolds;
  pair->m_algorithm->getAllContactManifolds(manifolds);
  ASSERT_EQ(manifolds.size(), 1);
  btPersistentManifold* manifold = manifolds[0];
  // Each refill replaces all manifold points with four points whose x on A equals their index. A
  // collected point can therefore be traced back to the distance it was given.
  auto fill = [&](const float (&distances)[4]) {
    manifold->clearManifold();
    for (int i = 0; i < 4; ++i) {
      btManifoldPoint point(btVector3(float(i), 0, 0), btVector3(0, float(i), 0), btVector3(0, 1, 0), distances[i]);
      point.m_positionWorldOnA = btVector3(float(i), 1, 2);
      point.m_positionWorldOnB = btVector3(float(i), 3, 4);
      manifold->addManifoldPoint(point);
    }
  };
  // Only the negative distances, at indices 0 and 2, count as penetrating. The 0 and the 0.2 are
  // left out, which is why two points come back.
  fill({-0.1f, 0.2f, -0.3f, 0});
  hxPhysicsContactCollection* collection = hxCollectPairContacts(heap(), pair);
  ASSERT_NE(collection, nullptr);
  ASSERT_EQ(collection->count, 1u);
  hxPhysicsPairContacts* entry = collection->entries[0];
  EXPECT_EQ(entry->body0, manifold->getBody0());
  EXPECT_EQ(entry->body1, manifold->getBody1());
  ASSERT_EQ(entry->pointCount, 2u);
  const float xs[2] = {entry->points[0].positionOnA[0], entry->points[1].positionOnA[0]};
  // The order of the two points is not fixed, so both orders are accepted.
  EXPECT_TRUE((xs[0] == 0 && xs[1] == 2) || (xs[0] == 2 && xs[1] == 0));
  EXPECT_FLOAT_EQ(entry->points[0].positionOnB[2], 4);
  EXPECT_FLOAT_EQ(entry->points[0].normalOnB[1], 1);
  // The caller owns the result and frees each entry, then the entries array, then the collection.
  hxFree(heap(), entry);
  hxFree(heap(), collection->entries);
  hxFree(heap(), collection);

  fill({0, 0.2f, 0.3f, 0});
  collection = hxCollectPairContacts(heap(), pair);
  ASSERT_NE(collection, nullptr);
  // With no negative distance the collection is empty, but its entries array still exists and must
  // be freed.
  EXPECT_EQ(collection->count, 0u);
  hxFree(heap(), collection->entries);
  hxFree(heap(), collection);
  remove(region);
}

// A remembered slot of the world's pair array is used only when it still holds the ghost's pair:
// any stale, negative or out-of-range hint gives the searched pair and is set to its slot.
TEST_F(PhysicsObjectTest, WorldPairHintNeverGivesAnotherPair) {
  auto* a = make<hxPhysicsTriggerRegion>(physicsFilesOfEveryKind()[1]);
  auto* b = make<hxPhysicsTriggerRegion>(physicsFilesOfEveryKind()[1]);
  ASSERT_TRUE(a && b);
  makeWorld();
  addGround();
  hxPhysicsWorld::addObject(world, a, hxMatrix4x4Identity());
  // b is moved 0.5 along x so both ghosts overlap the ground. That gives the world's cache at
  // least two pairs, so a wrong slot can hold some other pair.
  hxPhysicsWorld::addObject(world, b, placed(0, 0.5f, 0, 0));
  hxPhysicsWorld::step(world, 1.0f / 60);
  btOverlappingPairCache* cache = world->dynamicsWorld->getBroadphase()->getOverlappingPairCache();
  btBroadphasePairArray& all = cache->getOverlappingPairArray();
  ASSERT_GE(all.size(), 2);
  const btBroadphasePair& own = a->ghost->getOverlappingPairCache()->getOverlappingPairArray()[0];
  btBroadphasePair* expected = cache->findPair(own.m_pProxy0, own.m_pProxy1);
  ASSERT_NE(expected, nullptr);
  // slot is the index of a's pair in the world's pair array; other is any different valid index.
  const int32_t slot = int32_t(expected - &all[0]);
  const int32_t other = slot == 0 ? 1 : 0;
  // Negative, minimum, one-past-end, far-out, wrong and correct hints must each give the same pair
  // and leave the hint at its true slot.
  for (int32_t hint : {-1, INT32_MIN, all.size(), 1 << 30, other, slot}) {
    int32_t h = hint;
    EXPECT_EQ(hxFindWorldPair(cache, all, own, &h), expected) << "hint " << hint;
    EXPECT_EQ(h, slot) << "hint " << hint;
  }
  // A null hint pointer still searches and finds the pair.
  EXPECT_EQ(hxFindWorldPair(cache, all, own, nullptr), expected);
  remove(a);
  remove(b);
}
