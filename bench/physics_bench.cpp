// The physics world against a plain library world on the same scene: 1,000 boxes falling onto
// and resting on a static ground for 300 steps, and closest-hit rays among them. The engine's
// world runs on the physics heap through the engine's allocation hooks; the plain world uses
// the library's own allocator, switched in only while no engine-side library object is alive
// (a block freed through the other allocator's hook would corrupt the C library's heap).
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kSteps = 300;
constexpr float kDt = 1.0f / 60;
constexpr uint64_t kRegionSize = 2 << 20;  // the game's physics heap
constexpr int kRays = 1024;

// 25 x 40 boxes 2 m apart, 1 to 2 m above the ground, so each falls alone and comes to rest.
struct Scene {
  btBoxShape* groundShape = nullptr;
  btBoxShape* boxShape = nullptr;
  std::vector<btRigidBody*> bodies;

  void build(btDiscreteDynamicsWorld* world) {
    groundShape = new btBoxShape(btVector3(60, 0.5f, 60));
    boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    add(world, groundShape, 0, btVector3(0, -0.5f, 0));
    btVector3 inertia;
    boxShape->calculateLocalInertia(1, inertia);
    for (int i = 0; i < kBoxes; ++i) {
      const float x = float(i % 25) * 2 - 24, z = float(i / 25) * 2 - 39, y = 1.5f + float(i % 7) * 0.15f;
      add(world, boxShape, 1, btVector3(x, y, z), inertia);
    }
  }
  void add(btDiscreteDynamicsWorld* world, btCollisionShape* shape, float mass, const btVector3& at,
           const btVector3& inertia = btVector3(0, 0, 0)) {
    auto* state = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at));
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, state, shape, inertia));
    world->addRigidBody(body);
    bodies.push_back(body);
  }
  void destroy(btDiscreteDynamicsWorld* world) {
    for (btRigidBody* body : bodies) {
      world->removeRigidBody(body);
      delete body->getMotionState();
      delete body;
    }
    bodies.clear();
    delete boxShape;
    delete groundShape;
  }
};

// The engine's physics engine and world, started and stopped around each use.
struct EngineWorld {
  void* region = std::aligned_alloc(64, kRegionSize);
  hxPhysicsEngine engine{};
  hxPhysicsWorld* world = nullptr;
  Scene scene;
  EngineWorld() {
    if (!engine.startup(region, kRegionSize, nullptr, nullptr)) std::abort();
    world = hxPhysicsWorld::create(&engine.heap, kDt, 2);
    scene.build(world->dynamicsWorld);
  }
  ~EngineWorld() {
    scene.destroy(world->dynamicsWorld);
    hxPhysicsWorld::destroy(world);
    engine.shutdown();
    std::free(region);
  }
  void step() { hxPhysicsWorld::step(world, kDt); }
};

// The same scene in a plain library world with the library's allocator.
struct RawWorld {
  btDefaultCollisionConfiguration* configuration;
  btCollisionDispatcher* dispatcher;
  btDbvtBroadphase* broadphase;
  btSequentialImpulseConstraintSolver* solver;
  btDiscreteDynamicsWorld* world;
  Scene scene;
  RawWorld() {
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    configuration = new btDefaultCollisionConfiguration();
    dispatcher = new btCollisionDispatcher(configuration);
    broadphase = new btDbvtBroadphase();
    solver = new btSequentialImpulseConstraintSolver();
    world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
    scene.build(world);
  }
  ~RawWorld() {
    scene.destroy(world);
    delete world;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
  }
  void step() { world->stepSimulation(kDt, 0); }
};

template <typename World>
void fallAndRest(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      World w;
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) w.step();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  // Seconds per body per step.
  state.counters["per_body_step"] =
      benchmark::Counter(double(kBoxes) * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hxBenchPerItem(state, double(kBoxes) * kSteps);
}

struct Ray {
  btVector3 from, to;
};

std::vector<Ray> rays() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-25, 25), z(-40, 40);
  std::vector<Ray> out(kRays);
  for (Ray& r : out) {
    const float px = x(random), pz = z(random);
    r = {btVector3(px, 10, pz), btVector3(px + 1, -10, pz)};
  }
  return out;
}

void PhysicsRayEngine(benchmark::State& state) {
  EngineWorld w;
  for (int i = 0; i < kSteps; ++i) w.step();
  const std::vector<Ray> list = rays();
  size_t k = 0, hits = 0;
  hxPhysicsRayHit hit;
  for (auto _ : state) {
    const Ray& r = list[k++ & (kRays - 1)];
    hits += hxPhysicsWorld::rayQuery(w.world, {r.from.x(), r.from.y(), r.from.z()}, {r.to.x(), r.to.y(), r.to.z()}, 1,
                                     0xFFFF, &hit);
  }
  benchmark::DoNotOptimize(hits);
  hxBenchPerItem(state, 1);
}

void PhysicsRayRaw(benchmark::State& state) {
  RawWorld w;
  for (int i = 0; i < kSteps; ++i) w.step();
  const std::vector<Ray> list = rays();
  size_t k = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = list[k++ & (kRays - 1)];
    btCollisionWorld::ClosestRayResultCallback callback(r.from, r.to);
    w.world->rayTest(r.from, r.to, callback);
    hits += callback.hasHit();
  }
  benchmark::DoNotOptimize(hits);
  hxBenchPerItem(state, 1);
}

void PhysicsStepEngine(benchmark::State& state) { fallAndRest<EngineWorld>(state); }
void PhysicsStepRaw(benchmark::State& state) { fallAndRest<RawWorld>(state); }

}  // namespace

BENCHMARK(PhysicsStepEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStepRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsRayEngine);
BENCHMARK(PhysicsRayRaw);
