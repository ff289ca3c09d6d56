// The rigid-body component's per-step work in one physics world: a 20-body kinematic set placed
// from its entity's joints (prePhysicsUpdate) and a 20-body dynamic set writing its entity and
// joints (the write-back), per body. Baselines: the same bodies driven by plain library calls,
// each kinematic body's world transform set from the same joint matrices and each dynamic body's
// transform read back into a joint, in a plain loop.
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "engine/framework/entity.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "tools/content/physics_file.h"

namespace {

// Each chain file holds this many bodies, and both baselines index set->bodies and the component's
// jointIndices from 0 to this count, so it must match what chain builds.
constexpr int kBodies = 20;
constexpr uint64_t kRegionSize = 4 << 20;
constexpr uint64_t kEntityHeapSize = 1 << 20;

// Builds a chain file with kBodies bodies spaced 1.5 apart in transform[12]; for example, body 3
// gets 4.5. Kinematic bodies get mass 0, so all four values are 0, and sit at 0 in transform[13].
// Dynamic bodies get mass 1 and 0.1 in values[0..2], and sit at 10.
PhysicsFile chain(bool kinematic) {
  PhysicsFile file;
  file.kind = 0;
  for (int i = 0; i < kBodies; ++i) {
    PhysicsBody b;
    b.name = (kinematic ? "k" : "d") + std::to_string(i);
    b.collisionFlags = kinematic ? 2 : 0;
    const float mass = kinematic ? 0 : 1;
    b.values[0] = b.values[1] = b.values[2] = mass * 0.1f;
    b.values[3] = mass;
    b.transform[12] = 1.5f * float(i);
    b.transform[13] = kinematic ? 0 : 10;
    b.shapes = {physicsPrimitive(8, 0.5f)};
    file.bodies.push_back(b);
  }
  return file;
}

// Index 0 is the kinematic set and index 1 the dynamic one, in definitions, entities and
// components alike. The engine and the entity heap live in the two aligned regions that the
// destructor frees last.
struct Scene {
  void* region = std::aligned_alloc(64, kRegionSize);
  void* entityRegion = std::aligned_alloc(64, kEntityHeapSize);
  hxPhysicsEngine engine{};
  hxHeap entityHeap{};
  hxPhysicsWorld* world = nullptr;
  hxPhysicsDefinition* definitions[2] = {};
  hxGameEntity entities[2];
  hxGameEntityComponentPhysicsRigidBody* components[2] = {};

  Scene() {
    // Every later object is allocated from the engine's heap, so a failed startup ends the run.
    if (!engine.startup(region, kRegionSize, nullptr, nullptr)) std::abort();
    hxHeap::create(&entityHeap, entityRegion, kEntityHeapSize);
    world = hxPhysicsWorld::create(&engine.heap, hxGameWorldStep(), 2);
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint8_t> bytes = chain(k == 0).bytes();
      definitions[k] = hxReadPhysicsDefinition(&engine.heap, bytes.data(), bytes.size(), "chain.phy");
      auto* set = static_cast<hxPhysicsRigidBody*>(hxCreatePhysicsObject(&engine, definitions[k]));
      // Any missing definition, set or entity init aborts before the component is built.
      if (!definitions[k] || !set || !entities[k].init(&entityHeap, k == 0 ? "kinematic" : "dynamic", 1)) std::abort();
      auto* c = static_cast<hxGameEntityComponentPhysicsRigidBody*>(
          hxConstructComponent<hxGameEntityComponentPhysicsRigidBody>(&entityHeap));
      // What init does once the file is read.
      c->rigidBody = set;
      c->physics = &engine;
      // offset is the set's transform as created; its inverse is computed once here rather than
      // per update.
      hxPhysicsRigidBody::getTransform(set, &c->offset);
      c->inverseOffset = hxMatrix4x4Inverse(c->offset);
      c->jointLod = LODHigh;
      // This matches the collisionFlags that chain gave the bodies: 2 for the kinematic set, 0 for
      // the dynamic one.
      c->kinematic = k == 0 ? 2 : 0;
      entities[k].addComponent(c);
      entities[k].endAddingComponents();
      hxPhysicsWorld::addObject(world, set, hxMatrix4x4Identity());
      components[k] = c;
    }
    // The joints the kinematic set follows: its bodies raised by one.
    hxDualQuat* joints = entities[0].getJointTransforms(LODHigh);
    // For a joint with identity rotation (real.w = 1), adding 0.5 to dual.y raises its translation
    // by 1. Translation is twice the dual part times the conjugate of the real part.
    for (uint32_t j = 0; j < entities[0].getJointCount(LODHigh); ++j) joints[j].dual.y += 0.5f * joints[j].real.w;
    // One world step runs here, before any timed loop.
    hxPhysicsWorld::step(world, hxGameWorldStep());
  }
  // Each set leaves the world before it is released, destroyed and freed from the engine heap. The
  // heaps and world go before engine shutdown, and the regions backing them are freed only after
  // that.
  ~Scene() {
    for (int k = 0; k < 2; ++k) {
      hxPhysicsRigidBody* set = components[k]->rigidBody;
      hxPhysicsWorld::removeObject(world, set);
      set->release(&engine.heap);
      set->~hxPhysicsRigidBody();
      hxFree(&engine.heap, set);
      hxFreePhysicsDefinition(&engine.heap, definitions[k]);
      // The entity's blocks go with its heap; its arrays must not free into it afterwards.
      entities[k].blocks.clear();
      entities[k].tags.clear();
      entities[k].components.clear();
      entities[k].looseChildren.clear();
    }
    hxHeap::destroy(&entityHeap);
    hxPhysicsWorld::destroy(world);
    engine.shutdown();
    std::free(region);
    std::free(entityRegion);
  }
  // The same step length is used to create the world and to take its one step.
  static float hxGameWorldStep() { return 1.0f / 60; }
};

void RigidBodyKinematicFollow(benchmark::State& state) {
  Scene scene;
  hxGameEntityComponentPhysicsRigidBody* c = scene.components[0];
  // ClobberMemory keeps the body writes from being treated as dead, so each iteration does the
  // full work.
  for (auto _ : state) {
    c->prePhysicsUpdate(nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kBodies);
}

void RigidBodyKinematicBaseline(benchmark::State& state) {
  Scene scene;
  hxPhysicsRigidBody* set = scene.components[0]->rigidBody;
  const hxDualQuat* joints = scene.entities[0].getJointTransforms(LODHigh);
  // The component's own joint-to-body mapping is reused, so the baseline writes the same bodies
  // from the same joints.
  const uint16_t* indices = scene.components[0]->jointIndices;
  for (auto _ : state) {
    for (int j = 0; j < kBodies; ++j)
      set->bodies[j]->setWorldTransform(hxToBtTransform(hxDualQuat::toMatrix(joints[indices[j]])));
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kBodies);
}

void RigidBodyDynamicWriteBack(benchmark::State& state) {
  Scene scene;
  hxGameEntityComponentPhysicsRigidBody* c = scene.components[1];
  for (auto _ : state) {
    // Each call writes the 20 dynamic bodies back into the entity's joints.
    c->postPhysicsUpdate(nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kBodies);
}

void RigidBodyDynamicBaseline(benchmark::State& state) {
  Scene scene;
  hxPhysicsRigidBody* set = scene.components[1]->rigidBody;
  hxDualQuat* joints = scene.entities[1].getJointTransforms(LODHigh);
  const uint16_t* indices = scene.components[1]->jointIndices;
  for (auto _ : state) {
    for (int j = 0; j < kBodies; ++j) {
      // real is the body's rotation and dual is half of (0,p)·q. For example, identity rotation
      // with p = (1.5, 10, 0) gives dual (0.75, 5, 0, 0).
      const btTransform& t = set->bodies[j]->getWorldTransform();
      const btQuaternion q = t.getRotation();
      const btVector3& p = t.getOrigin();
      hxDualQuat& out = joints[indices[j]];
      out.real = {q.x(), q.y(), q.z(), q.w()};
      out.dual = {0.5f * (p.x() * q.w() + p.y() * q.z() - p.z() * q.y()),
                  0.5f * (p.y() * q.w() + p.z() * q.x() - p.x() * q.z()),
                  0.5f * (p.z() * q.w() + p.x() * q.y() - p.y() * q.x()),
                  -0.5f * (p.x() * q.x() + p.y() * q.y() + p.z() * q.z())};
    }
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kBodies);
}

}  // namespace

// Each benchmark builds its own Scene, so no run sees another's joints or body transforms.
BENCHMARK(RigidBodyKinematicFollow);
BENCHMARK(RigidBodyKinematicBaseline);
BENCHMARK(RigidBodyDynamicWriteBack);
BENCHMARK(RigidBodyDynamicBaseline);
