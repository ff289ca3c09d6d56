// A running physics engine over a region of its own, so every library object of a test lives
// between the engine's start-up and shutdown as it does in the game, with helpers that build and
// take apart the bodies a test places in a physics world.
#pragma once
#include "engine/core/heap.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

class PhysicsFixture : public LogCaptureTest {
 protected:
  static constexpr uint64_t kRegionSize = 2 << 20;

  void SetUp() override {
    region = std::aligned_alloc(64, kRegionSize);
    ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, nullptr));
  }

  void TearDown() override {
    clear();
    engine.shutdown();
    std::free(region);
  }

  // Takes every body out and deletes it with its shape and motion state, then the world.
  void clear() {
    removeBodies();
    if (world) hxPhysicsWorld::destroy(world);
    world = nullptr;
  }

  void removeBodies() {
    for (btRigidBody* body : bodies) {
      if (body->isInWorld()) world->dynamicsWorld->removeRigidBody(body);
      delete body->getMotionState();
      delete body->getCollisionShape();
      delete body;
    }
    bodies.clear();
  }

  hxHeap* heap() { return &engine.heap; }

  uint64_t freeBytes() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine.heap, &stats));
    return stats.freeBytes;
  }

  void makeWorld() {
    world = hxPhysicsWorld::create(heap(), 0.016666668f, 2);
    ASSERT_NE(world, nullptr);
  }

  // A body of the shape at position, in the world with group and mask; mass 0 makes it static.
  btRigidBody* addBody(btCollisionShape* shape, float mass, const btVector3& position, int group = 1, int mask = 0xFFFF) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* state = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), position));
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, state, shape, inertia));
    world->dynamicsWorld->addRigidBody(body, group, mask);
    bodies.push_back(body);
    return body;
  }

  // A static box, 20 m square, whose top face is at y = 0.
  btRigidBody* addGround(int group = 2) {
    return addBody(new btBoxShape(btVector3(10, 0.5f, 10)), 0, btVector3(0, -0.5f, 0), group);
  }

  void* region = nullptr;
  hxPhysicsEngine engine{};
  hxPhysicsWorld* world = nullptr;
  std::vector<btRigidBody*> bodies;
};

// Runs work inside two physics engines in turn, each started over a region of its own, and
// fills the first region with a canary pattern after the first engine's shutdown: the number of
// its bytes the second run changed (anything but 0 means a write into freed engine memory).
template <typename Work>
uint64_t bytesTheSecondEngineWritesIntoTheFirst(Work work) {
  constexpr uint64_t kSize = 2 << 20;
  auto run = [&](void* region) {
    hxPhysicsEngine engine{};
    ASSERT_TRUE(engine.startup(region, kSize, nullptr, nullptr));
    work(engine);
    engine.shutdown();
  };
  void* first = std::aligned_alloc(64, kSize);
  void* second = std::aligned_alloc(64, kSize);
  run(first);
  std::memset(first, 0xA5, kSize);
  run(second);
  const auto* bytes = static_cast<const unsigned char*>(first);
  uint64_t changed = 0;
  for (uint64_t i = 0; i < kSize; ++i) changed += bytes[i] != 0xA5;
  std::free(first);
  std::free(second);
  return changed;
}
