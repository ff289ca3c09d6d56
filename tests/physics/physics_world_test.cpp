/*
 * Checks the physics world wrapper's behaviour: which object pairs its dispatcher sends to
 * collision, that a step runs exactly one library step of the given dt or none for an unusable dt,
 * how its object list removes entries and shrinks, what destroy does to listed objects, ray and
 * contact queries with what a miss leaves untouched, the contact collector's choice of points, and
 * interpolation of motion states. CountingObject only records the calls the world makes on it.
 * This lets list handling be checked without creating library bodies.
 */
#include "engine/physics/physics_world.h"

#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_object.h"
#include "tests/physics/physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Counts the calls a physics world makes on it.
class CountingObject : public hxPhysicsObject {
 public:
  // Each override only counts, so a test can see how often the world calls each one.
  void addToWorld(hxPhysicsWorld*, const Matrix4x4&) override { ++added; }
  void removeFromWorld(hxPhysicsWorld*) override { ++removed; }
  void release(hxHeap*) override { ++released; }
  int added = 0, removed = 0, released = 0;
};

using PhysicsWorldTest = PhysicsFixture;

}  // namespace

// A kinematic object paired with a static or kinematic one needs collision even when both sleep
// and each ignores the other. Every other pair follows the library's checks: false when both sleep
// or when they are linked by an ignore check, true otherwise. Dynamic with kinematic is not
// covered by the kinematic rule.
TEST_F(PhysicsWorldTest, NeedsCollisionGivesKinematicPairsContactsAndLeavesTheRestToTheLibrary) {
  makeWorld();
  btDispatcher* dispatcher = world->dynamicsWorld->getDispatcher();
  enum Kind { Static, Kinematic, Dynamic };
  struct Case {
    Kind a, b;
    bool asleep, linked, expected;
  };
  const Case cases[] = {
      {Static, Kinematic, true, false, true},   {Kinematic, Static, true, true, true},
      {Kinematic, Kinematic, true, true, true}, {Static, Static, true, false, false},
      {Static, Static, false, false, true},     {Dynamic, Dynamic, true, false, false},
      {Dynamic, Static, false, true, false},    {Dynamic, Kinematic, false, true, false},
      {Dynamic, Dynamic, false, false, true},
  };
  // Indexed by Kind; a dynamic object has no flags.
  const int flags[] = {btCollisionObject::CF_STATIC_OBJECT, btCollisionObject::CF_KINEMATIC_OBJECT, 0};
  for (const Case& c : cases) {
    // Fresh objects for each case keep one case's sleep state and ignore links out of the next.
    btCollisionObject a, b;
    a.setCollisionFlags(flags[c.a]);
    b.setCollisionFlags(flags[c.b]);
    if (c.asleep) {
      a.setActivationState(ISLAND_SLEEPING);
      b.setActivationState(ISLAND_SLEEPING);
    }
    if (c.linked) {
      a.setIgnoreCollisionCheck(&b, true);
      b.setIgnoreCollisionCheck(&a, true);
    }
    EXPECT_EQ(dispatcher->needsCollision(&a, &b), c.expected)
        << "kinds " << c.a << "/" << c.b << " asleep " << c.asleep << " linked " << c.linked;
  }
}

TEST_F(PhysicsWorldTest, OneStepIsOneLibraryStepOfDt) {
  makeWorld();
  btRigidBody* body = addBody(new btSphereShape(0.5f), 1, btVector3(0, 10, 0));
  // With gravity of -10, velocity is updated first and then moves the body. So after 0.05 s the
  // velocity is -0.5 and the body is at 10 - 0.5 × 0.05 = 9.975.
  hxPhysicsWorld::step(world, 0.05f);  // the library's own stepping would take one 1/60 s sub-step
  EXPECT_NEAR(body->getLinearVelocity().y(), -10 * 0.05f, 1e-6f);
  EXPECT_NEAR(body->getWorldTransform().getOrigin().y(), 10 - 10 * 0.05f * 0.05f, 1e-5f);
  // step returns 1 for the single library step it ran; two steps of 0.05 give a velocity of -1.
  EXPECT_EQ(hxPhysicsWorld::step(world, 0.05f), 1u);
  EXPECT_NEAR(body->getLinearVelocity().y(), -10 * 0.1f, 1e-6f);
}

TEST_F(PhysicsWorldTest, StepsWithoutAUsableDtRunNothingAndLogOnce) {
  makeWorld();
  addGround();
  btRigidBody* box = addBody(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), 1, btVector3(0, 0.5f, 0));
  // Ten steps first let the box settle on the ground before the unusable values.
  for (int i = 0; i < 10; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
  const btTransform before = box->getWorldTransform();
  const float bad[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), -0.01f, std::numeric_limits<float>::infinity(),
                       0.0f};
  // Zero, NaN, negative and infinite dt each still return 1 but move nothing. Zero appears twice
  // to show the message is logged only once.
  for (float dt : bad) EXPECT_EQ(hxPhysicsWorld::step(world, dt), 1u);
  EXPECT_EQ(box->getWorldTransform().getOrigin(), before.getOrigin()) << "a skipped step moved the body";
  for (int i = 0; i < 10; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
  const btVector3 p = box->getWorldTransform().getOrigin();
  EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
  // Normal stepping afterwards leaves the box resting with its centre at its half height of 0.5.
  EXPECT_NEAR(p.y(), 0.5f, 0.05f);
  int logged = 0;
  for (const std::string& m : log.messages()) logged += m.find("runs no simulation step") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

TEST_F(PhysicsWorldTest, RemoveObjectRunsRemoveFromWorldAndShrinksTheList) {
  makeWorld();
  CountingObject objects[4];
  CountingObject stranger;
  for (CountingObject& o : objects) hxPhysicsWorld::addObject(world, &o, hxMatrix4x4Identity());
  EXPECT_EQ(world->objects.capacity, 4u);
  // Removing an unlisted object still calls its removeFromWorld, but the list is left unchanged.
  hxPhysicsWorld::removeObject(world, &stranger);
  EXPECT_EQ(stranger.removed, 1) << "an object not listed still leaves the dynamics world";
  EXPECT_EQ(world->objects.size, 4u);

  // The last entry moves into the hole; below half full the storage halves.
  struct Step {
    int remove;
    uint64_t size, capacity;
    std::vector<int> order;
  };
  // Trace: [0,1,2,3] with capacity 4. Removing 0 gives [3,1,2]; removing 1 gives [3,2], where size
  // 2 is half of 4 and so not below it. Removing 3 gives [2], size 1 of 4, and capacity 2.
  // Removing 2 gives size 0 and capacity 1.
  const Step steps[] = {{0, 3, 4, {3, 1, 2}}, {1, 2, 4, {3, 2}}, {3, 1, 2, {2}}, {2, 0, 1, {}}};
  for (const Step& s : steps) {
    hxPhysicsWorld::removeObject(world, &objects[s.remove]);
    EXPECT_EQ(world->objects.size, s.size);
    EXPECT_EQ(world->objects.capacity, s.capacity);
    for (size_t i = 0; i < s.order.size(); ++i) EXPECT_EQ(world->objects[i], &objects[s.order[i]]);
  }
  // Every listed object was added once and removed once.
  for (CountingObject& o : objects) EXPECT_EQ(o.added + o.removed, 2);
}

TEST_F(PhysicsWorldTest, DestroyTakesListedObjectsOutWithoutDestroyingThem) {
  makeWorld();
  CountingObject a, b;
  hxPhysicsWorld::addObject(world, &a, hxMatrix4x4Identity());
  hxPhysicsWorld::addObject(world, &b, hxMatrix4x4Identity());
  // Destroy calls removeFromWorld on both objects, never release, and logs a warning.
  hxPhysicsWorld::destroy(world);
  // Nulled so the fixture's clear does not destroy the world a second time.
  world = nullptr;
  EXPECT_EQ(a.removed + b.removed, 2);
  EXPECT_EQ(a.released + b.released, 0);
  EXPECT_TRUE(log.contains("still in it"));
}

TEST_F(PhysicsWorldTest, RayQueryReportsTheClosestHitAndAMissWritesOnlyTheObject) {
  makeWorld();
  btRigidBody* ground = addGround(2);
  addBody(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), 0, btVector3(0, 3, 0), 1);  // group 1: not Static
  hxPhysicsRayHit hit{};
  // Mask 2 filters out the box in group 1, so the ray hits the ground top at y 0, half-way along
  // its 20 m: fraction 0.5.
  ASSERT_TRUE(hxPhysicsWorld::rayQuery(world, {0, 10, 0}, {0, -10, 0}, 1, 2, &hit));
  EXPECT_EQ(hit.object, ground);
  EXPECT_NEAR(hit.point.y, 0, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
  EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);

  const hxPhysicsRayHit marked{{1, 2, 3}, {4, 5, 6}, &hit, 0.25f};
  hit = marked;
  // A miss writes only the null object; point, normal and fraction keep the marked values.
  EXPECT_FALSE(hxPhysicsWorld::rayQuery(world, {20, 10, 0}, {20, -10, 0}, 1, 2, &hit));
  EXPECT_EQ(hit.object, nullptr);
  EXPECT_EQ(hit.point.x, 1);
  EXPECT_EQ(hit.normal.z, 6);
  EXPECT_EQ(hit.fraction, 0.25f);
  // Groups and masks are any 16 bits.
  btRigidBody* high = addBody(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), 0, btVector3(20, 0, 0), 0x8000);
  // The 0x8000 box is reached only by a query whose group and mask include that bit.
  EXPECT_TRUE(hxPhysicsWorld::rayQuery(world, {20, 10, 0}, {20, -10, 0}, 0x8000, 0x8000, &hit));
  EXPECT_EQ(hit.object, high);
  EXPECT_FALSE(hxPhysicsWorld::rayQuery(world, {20, 10, 0}, {20, -10, 0}, 1, 2, &hit));
}

TEST_F(PhysicsWorldTest, AllHitsReportsEveryObjectAndAMissLeavesTheArrayPointer) {
  makeWorld();
  std::vector<btRigidBody*> boxes;
  for (int i = 0; i < 3; ++i)
    boxes.push_back(addBody(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), 0, btVector3(0, float(2 + 3 * i), 0), 2));
  hxPhysicsRayHit* hits = nullptr;
  uint32_t count = 0;
  // The boxes' tops are at 2.5, 5.5 and 8.5. On the 40 m ray from y 20, box 0's hit fraction is
  // (20 - 2.5) / 40 = 0.4375.
  hxPhysicsWorld::rayQueryAllHits(heap(), world->dynamicsWorld, {0, 20, 0}, {0, -20, 0}, 1, 2, &hits, &count);
  ASSERT_EQ(count, 3u);
  // Each hit is the top face of its box, whatever order the library reported them in.
  for (uint32_t i = 0; i < count; ++i) {
    int box = -1;
    for (int b = 0; b < 3; ++b)
      if (hits[i].object == boxes[b]) box = b;
    ASSERT_GE(box, 0);
    EXPECT_NEAR(hits[i].point.y, 2.5f + 3 * box, 1e-4f);
    EXPECT_NEAR(hits[i].fraction, (20 - (2.5f + 3 * box)) / 40, 1e-5f);
  }
  // The caller frees the hits array on the heap it passed in.
  hxFree(heap(), hits);

  hxPhysicsRayHit untouched;
  hits = &untouched;
  count = 7;
  hxPhysicsWorld::rayQueryAllHits(heap(), world->dynamicsWorld, {5, 20, 0}, {5, -20, 0}, 1, 2, &hits, &count);
  EXPECT_EQ(count, 0u);
  // A miss sets count to 0 and allocates nothing, so the pointer passed in is left as it was.
  EXPECT_EQ(hits, &untouched);
}

// The collector's rules, fed manifold points directly so the query object can be either side.
TEST_F(PhysicsWorldTest, ContactCollectorKeepsTheDeepestPointPerObjectFacingTheQuery) {
  btSphereShape shape(1);
  btCollisionObject query, other, third;
  query.setCollisionShape(&shape);
  other.setCollisionShape(&shape);
  third.setCollisionShape(&shape);
  const btTransform identity = btTransform::getIdentity();
  const btCollisionObjectWrapper q(nullptr, &shape, &query, identity, -1, -1);
  const btCollisionObjectWrapper o(nullptr, &shape, &other, identity, -1, -1);
  const btCollisionObjectWrapper t(nullptr, &shape, &third, identity, -1, -1);
  struct Point {
    bool queryFirst;
    const btCollisionObjectWrapper* otherSide;
    btVector3 onB, normalOnB;
    float distance;
  };
  // Query first: normal = normal on B; else its negation. The point is moved onto the other
  // object: on A − normal × distance, or on B − normal × distance.
  const Point points[] = {
      {true, &o, btVector3(0, 0, 0), btVector3(0, 1, 0), -0.1f},    // other: first
      {false, &o, btVector3(1, 0, 0), btVector3(0, -1, 0), -0.3f},  // other: deeper, replaces
      {true, &o, btVector3(2, 0, 0), btVector3(0, 1, 0), -0.3f},    // other: equal depth, kept out
      {false, &t, btVector3(0, 5, 0), btVector3(1, 0, 0), 0.0f},    // third: distance 0 counts
      {true, &t, btVector3(0, 6, 0), btVector3(1, 0, 0), 0.01f},    // separated: ignored
  };
  // The collector keeps one record per object, in first-seen order, and replaces it only for a
  // strictly smaller distance. Positive distances are dropped, while 0 counts.
  hxPhysicsContactCollector collector;
  collector.queryObject = &query;
  for (const Point& p : points) {
    btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), p.normalOnB, p.distance);
    point.m_positionWorldOnB = p.onB;
    // Sets on A as on B plus normal times distance, so both sides of the point are consistent.
    point.m_positionWorldOnA = p.onB + p.normalOnB * p.distance;
    if (p.queryFirst) collector.addSingleResult(point, &q, 0, 0, p.otherSide, 0, 0);
    else collector.addSingleResult(point, p.otherSide, 0, 0, &q, 0, 0);
  }
  // Point 5 is dropped for its positive distance, leaving other and third.
  ASSERT_EQ(collector.contacts.size(), 2);
  const hxPhysicsContact& first = collector.contacts[0];
  EXPECT_EQ(first.object, &other);
  EXPECT_FLOAT_EQ(first.distance, -0.3f);
  EXPECT_EQ(first.normal, btVector3(0, 1, 0));  // from other (A) towards the query (B)
  // On A = on B + normalOnB × distance: (1, 0.3, 0).
  EXPECT_NEAR(first.point.x(), 1, 1e-6f);
  EXPECT_NEAR(first.point.y(), 0.3f, 1e-6f);
  const hxPhysicsContact& second = collector.contacts[1];
  EXPECT_EQ(second.object, &third);
  EXPECT_EQ(second.distance, 0.0f);
  // Third's point came with the query second, so its normal (1, 0, 0) is negated.
  EXPECT_EQ(second.normal, btVector3(-1, 0, 0));
}

TEST_F(PhysicsWorldTest, ContactQueryReturnsOneRecordPerObjectOnItsSurface) {
  makeWorld();
  btRigidBody* ground = addGround(2);
  btBoxShape query(btVector3(0.5f, 0.5f, 0.5f));
  Matrix4x4 at = hxMatrix4x4Identity();
  // The box's bottom face sits at -0.1, 0.1 m below the ground's top face at y 0.
  at.m[13] = 0.4f;  // 0.1 m into the ground
  hxPhysicsRayHit* hits = nullptr;
  uint32_t count = 0;
  hxPhysicsWorld::contactQuery(heap(), world->dynamicsWorld, &query, at, 1, 2, &hits, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(hits[0].object, ground);
  // The fraction field carries the contact distance here, so a penetration of 0.1 m reads as -0.1.
  EXPECT_NEAR(hits[0].fraction, -0.1f, 0.01f);
  EXPECT_NEAR(hits[0].normal.y, 1, 1e-3f);
  EXPECT_NEAR(hits[0].point.y, 0, 0.01f);
  hxFree(heap(), hits);

  hxPhysicsRayHit untouched;
  hits = &untouched;
  at.m[13] = 3;
  hxPhysicsWorld::contactQuery(heap(), world->dynamicsWorld, &query, at, 1, 2, &hits, &count);
  // With the box clear of everything, count is 0 and the hits pointer is not replaced.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(hits, &untouched);
}

TEST_F(PhysicsWorldTest, InterpolationPlacesMotionStatesTheRemainderAfterTheStep) {
  makeWorld();
  btRigidBody* body = addBody(new btSphereShape(0.5f), 1, btVector3(0, 10, 0));
  hxPhysicsWorld::step(world, 1.0f / 60);
  const float y = body->getWorldTransform().getOrigin().y();
  const float vy = body->getLinearVelocity().y();
  // Interpolating by 0.01 s moves only the motion state, by velocity times 0.01. The body's own
  // transform stays at the stepped position.
  hxPhysicsWorld::interpolate(world, 0.01f);
  btTransform shown;
  body->getMotionState()->getWorldTransform(shown);
  EXPECT_NEAR(shown.getOrigin().y(), y + vy * 0.01f, 1e-5f);
  EXPECT_EQ(body->getWorldTransform().getOrigin().y(), y) << "interpolation moved the body itself";
}
