// 32 characters walking across a triangle-mesh floor with low steps, a ramp and 16 dynamic
// crates, moved by the engine's character controller, against the library's own kinematic
// character controller in the same scene and the same engine physics world; and 32 vehicles
// driving the same way, against the engine's character step. One item is one character's (or
// vehicle's) step: the whole world step divided by the characters.
#include <cstdlib>
#include <vector>

#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "bench/bench_support.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle_controller.h"

namespace {

constexpr int kCharacters = 32;
constexpr int kCrates = 16;
constexpr int kSteps = 120;
constexpr float kDt = 1.0f / 60;
constexpr uint64_t kRegionSize = 8 << 20;
constexpr int kGrid = 24;  // floor quads per side, 2 m each

// The scene's static and dynamic bodies, on the running engine's heap.
struct CharacterScene {
  std::vector<float> vertices;
  std::vector<int> indices;
  btTriangleIndexVertexArray* mesh = nullptr;
  std::vector<btRigidBody*> bodies;

  void build(btDiscreteDynamicsWorld* world) {
    for (int z = 0; z <= kGrid; ++z)
      for (int x = 0; x <= kGrid; ++x) vertices.insert(vertices.end(), {float(x * 2 - kGrid), 0, float(z * 2 - kGrid)});
    for (int z = 0; z < kGrid; ++z) {
      for (int x = 0; x < kGrid; ++x) {
        const int a = z * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    }
    mesh = new btTriangleIndexVertexArray(int(indices.size() / 3), indices.data(), 3 * sizeof(int),
                                          int(vertices.size() / 3), vertices.data(), 3 * sizeof(float));
    add(world, new btBvhTriangleMeshShape(mesh, true), 0, btTransform::getIdentity());
    // Steps 0.2 high across the walk, and a ramp of 20 degrees.
    for (int i = 0; i < 3; ++i)
      add(world, new btBoxShape(btVector3(0.5f, 0.1f * (i + 1), 20)), 0,
          btTransform(btQuaternion::getIdentity(), btVector3(-4.0f + i, 0.1f * (i + 1), 0)));
    add(world, new btBoxShape(btVector3(3, 0.2f, 20)), 0,
        btTransform(btQuaternion(btVector3(0, 0, 1), 0.35f), btVector3(4, 0.6f, 0)));
    for (int i = 0; i < kCrates; ++i) {
      add(world, new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)), 5,
          btTransform(btQuaternion::getIdentity(), btVector3(-1.5f + float(i % 4), 0.3f, float(i / 4) * 4 - 14)));
    }
  }
  void add(btDiscreteDynamicsWorld* world, btCollisionShape* shape, float mass, const btTransform& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* state = new btDefaultMotionState(at);
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, state, shape, inertia));
    world->addRigidBody(body);
    bodies.push_back(body);
  }
  void destroy(btDiscreteDynamicsWorld* world) {
    for (btRigidBody* body : bodies) {
      world->removeRigidBody(body);
      delete body->getMotionState();
      delete body->getCollisionShape();
      delete body;
    }
    delete mesh;
  }
};

// Four to a row, the rows 4 m apart along z.
btVector3 characterStart(int i) {
  return btVector3(-10 + float(i % 4) * 0.2f, 0.95f, float(i / 4) * 4 - 15 + float(i % 4));
}

enum Controller { BulletCharacter, EngineCharacter, EngineVehicle };

// The engine's physics world with the scene and 32 characters of one controller moving +x.
template <Controller kController>
struct CharacterWorld {
  void* region = std::aligned_alloc(64, kRegionSize);
  hxPhysicsEngine engine{};
  hxPhysicsWorld* world = nullptr;
  CharacterScene scene;
  std::vector<btPairCachingGhostObject*> ghosts;
  std::vector<btActionInterface*> actions;

  CharacterWorld() {
    if (!engine.startup(region, kRegionSize, nullptr, nullptr)) std::abort();
    world = hxPhysicsWorld::create(&engine.heap, kDt, 2);
    scene.build(world->dynamicsWorld);
    for (int i = 0; i < kCharacters; ++i) {
      auto* ghost = new hxPhysicsGhostObject();
      auto* shape = new btCapsuleShape(0.3f, 1.2f);
      ghost->setCollisionShape(shape);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), characterStart(i)));
      world->dynamicsWorld->addCollisionObject(ghost, 32, 0xFFFF);
      btActionInterface* action;
      if constexpr (kController == EngineVehicle) {
        auto* c = new hxVehicleController(ghost, shape);
        c->gravity = 29.4f;
        c->turnSmoothingRate = 5;
        c->jumpSpeed = 10;
        c->setHorizontalSpeed(3);  // along its own +x: it faces +z
        action = c;
      } else if constexpr (kController == EngineCharacter) {
        auto* c = new hxCharacterController(ghost, shape, 0.35f);
        c->setVelocityForTimeInterval(btVector3(3, 0, 0), 1000);
        action = c;
      } else {
        auto* c = new btKinematicCharacterController(ghost, shape, 0.35f, btVector3(0, 1, 0));
        c->setGravity(btVector3(0, -29.4f, 0));
        c->setMaxSlope(0.8f);
        c->setWalkDirection(btVector3(3 * kDt, 0, 0));
        action = c;
      }
      world->dynamicsWorld->addAction(action);
      ghosts.push_back(ghost);
      actions.push_back(action);
    }
  }
  ~CharacterWorld() {
    for (size_t i = 0; i < ghosts.size(); ++i) {
      world->dynamicsWorld->removeAction(actions[i]);
      world->dynamicsWorld->removeCollisionObject(ghosts[i]);
      delete actions[i];
      delete ghosts[i]->getCollisionShape();
      delete ghosts[i];
    }
    scene.destroy(world->dynamicsWorld);
    hxPhysicsWorld::destroy(world);
    engine.shutdown();
    std::free(region);
  }
  void step() { hxPhysicsWorld::step(world, kDt); }
};

template <Controller kController>
void walk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      CharacterWorld<kController> w;
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) w.step();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  hxBenchPerItem(state, double(kCharacters) * kSteps);
}

void CharacterStepEngine(benchmark::State& state) { walk<EngineCharacter>(state); }
void CharacterStepBullet(benchmark::State& state) { walk<BulletCharacter>(state); }
void VehicleStepEngine(benchmark::State& state) { walk<EngineVehicle>(state); }

}  // namespace

BENCHMARK(CharacterStepEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(CharacterStepBullet)->Unit(benchmark::kMillisecond);
BENCHMARK(VehicleStepEngine)->Unit(benchmark::kMillisecond);
