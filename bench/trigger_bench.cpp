// Trigger regions and the moving platform in one game world. updateTouches of 64 triggers, each
// with four static bodies at rest inside it (no one enters or leaves), per trigger; baseline: raw
// Bullet walking the same ghosts' overlapping pairs and their manifolds' penetrating points in a
// plain loop. carryRiders + trackRiders of one rising platform with 12 riders, per step;
// baseline: raw Bullet moving the same 12 ghosts by the platform's step transform.
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/moving_platform_component.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_module.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/trigger_region_component.h"
#include "tools/content/physics_file.h"

namespace {

constexpr int kTriggers = 64;
constexpr int kBodiesPerTrigger = 4;
constexpr int kRiders = 12;
// 8 << 20 is 8,388,608 bytes (8 MiB), the region engine.startup carves its heap from. The shift is
// done in int before widening, so any size here must stay below 2^31.
constexpr uint64_t kRegionSize = 8 << 20;
constexpr uint64_t kEntityHeapSize = 16 << 20;
// One fixed step of 1/60 s. The platform moves 2 * kStep = 1/30 unit per step, which is 2 units
// per second.
constexpr float kStep = 1.0f / 60;

// Builds a pure translation: an identity matrix with x, y and z written into elements 12 to 14,
// the translation slots of this layout.
Matrix4x4 at(float x, float y, float z) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Serialises a one-primitive ghost into an in-memory physics file and reads it back into the
// engine heap. Any read failure aborts, so no benchmark runs with a null definition. The caller
// owns the result; Scene frees it through the definitions vector.
hxPhysicsDefinition* boxTrigger(hxPhysicsEngine* engine, float hx, float hy, float hz) {
  PhysicsFile file;
  file.ghost.shapes = {physicsPrimitive(0, hx, hy, hz)};
  const std::vector<uint8_t> bytes = file.bytes();
  hxPhysicsDefinition* d = hxReadPhysicsDefinition(&engine->heap, bytes.data(), bytes.size(), "box.phy");
  if (!d) std::abort();
  return d;
}

// Members are built in declaration order, so both regions exist before the constructor body hands
// them to the engine and the entity heap. The destructor undoes that setup in reverse.
struct Scene {
  void* region = std::aligned_alloc(64, kRegionSize);
  void* entityRegion = std::aligned_alloc(64, kEntityHeapSize);
  hxPhysicsEngine engine{};
  hxHeap heap{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  hxWorldSystemTable table{};
  hxGameWorld* game = nullptr;
  std::vector<hxPhysicsDefinition*> definitions;
  std::vector<hxGameEntityComponentPhysicsTriggerRegion*> triggers;
  std::vector<btRigidBody*> bodies;
  std::vector<hxGameEntity*> entities;

  Scene() {
    if (!engine.startup(region, kRegionSize, nullptr, nullptr)) std::abort();
    hxHeap::create(&heap, entityRegion, kEntityHeapSize);
    systems.entityManager = manager.get();
    systems.physicsEngine = &engine;
    manager->init(&systems, &heap);
    // The table must be filled and stored in systems.worldSystems before hxGameWorld::create reads
    // it.
    hxPhysicsModule.registerWorldSystems(&table);
    hxPhysicsRegisterComponentTypes(manager.get());
    // TypeLocator gives body() a plain component to own each sphere.
    manager->registerComponentType(TypeLocator, hxConstructComponent<hxGameEntityComponent>);
    systems.worldSystems = &table;
    game = hxGameWorld::create(&systems, &heap);
    if (!game || !game->physicsWorld) std::abort();
  }

  // A component of type over an object of definition, on a new entity in the world at where.
  template <typename T>
  T* place(uint32_t type, hxPhysicsDefinition* definition, const Matrix4x4& where) {
    // Stands in for the component's init by setting its fields directly. Any T used here must have
    // heap, touching, triggerRegion, physics and priority members; both the trigger region and the
    // moving platform are placed this way.
    auto* c = static_cast<T*>(manager->createComponent(type, 0));
    // What init does once the file is read.
    c->heap = &heap;
    c->touching.heap = &heap;
    c->triggerRegion = static_cast<hxPhysicsTriggerRegion*>(hxCreatePhysicsObject(&engine, definition));
    c->physics = &engine;
    c->priority = PriorityHigh;
    hxGameEntity* e = manager->createEntity("t", 1);
    // The abort comes after createEntity, so an object creation failure and an entity pool refusal
    // end the run the same way.
    if (!c->triggerRegion || !e) std::abort();
    e->addComponent(c);
    e->endAddingComponents();
    // The entity is recorded so the destructor can remove and destroy it.
    if (!game->addEntityImmediate(e, where)) std::abort();
    entities.push_back(e);
    return c;
  }

  // A static sphere at where, owned by a plain component of a new entity.
  void body(const Vector3& where) {
    hxGameEntity* e = manager->createEntity("b", 1);
    hxGameEntityComponent* c = manager->createComponent(TypeLocator, 0);
    if (!e || !c) std::abort();
    e->addComponent(c);
    entities.push_back(e);
    // One radius-0.2 sphere is shared by every body. It is static so it is built once and outlives
    // all the bodies that point at it.
    static btSphereShape sphere(0.2f);
    // Mass 0 and zero inertia make a static Bullet body. With no motion state, its transform is
    // set directly on the next line.
    auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(
        0, nullptr, &sphere, btVector3(0, 0, 0)));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), hxToBtVector(where)));
    b->setUserPointer(c);
    // Added in the static filter group with mask 0xFFFF, which covers all 16 low filter bits.
    game->physicsWorld->dynamicsWorld->addRigidBody(b, hxPhysicsFilterStatic, 0xFFFF);
    bodies.push_back(b);
  }

  void step() {
    hxPhysicsWorld::step(game->physicsWorld, kStep);
    // Flushing after each physics step delivers the events the step queued before anything reads
    // them.
    game->events.flush();
  }

  // Each body is removed from the dynamics world before it is deleted, because the world holds its
  // pointer. Entities leave the world before the manager destroys them. The world goes before the
  // definitions it used. The engine shuts down before its region is freed.
  ~Scene() {
    for (btRigidBody* b : bodies) {
      game->physicsWorld->dynamicsWorld->removeRigidBody(b);
      delete b;
    }
    for (hxGameEntity* e : entities) game->removeEntityImmediate(e);
    for (hxGameEntity* e : entities) manager->destroyEntity(e->handle);
    hxGameWorld::destroy(game);
    for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(&engine.heap, d);
    manager.reset();
    hxHeap::destroy(&heap);
    engine.shutdown();
    std::free(region);
    std::free(entityRegion);
  }
};

// 64 triggers in a row, four bodies resting inside each.
struct TriggerScene : Scene {
  TriggerScene() {
    // All 64 triggers share one definition.
    definitions.push_back(boxTrigger(&engine, 1, 1, 1));
    for (int i = 0; i < kTriggers; ++i) {
      const float x = 4.0f * float(i);
      triggers.push_back(place<hxGameEntityComponentPhysicsTriggerRegion>(TypePhysicsTriggerRegion, definitions[0],
                                                                         at(x, 0, 0)));
      // Triggers sit 4 units apart. For the trigger at x = 8, the bodies sit at x = 7.5, 7.85, 8.2
      // and 8.55, with z alternating between 0 and 0.3, so no body lies in two triggers.
      for (int k = 0; k < kBodiesPerTrigger; ++k) body({x - 0.5f + 0.35f * float(k), 0, 0.3f * float(k & 1)});
    }
    step();
    step();
    for (auto* t : triggers) t->updateTouches();
    game->events.flush();
    // Timing starts only once every trigger reports exactly its four bodies, so the timed loop
    // sees no entering or leaving.
    for (auto* t : triggers)
      if (t->touching.size != kBodiesPerTrigger) std::abort();
  }
};

void TriggerUpdateTouches(benchmark::State& state) {
  TriggerScene scene;
  for (auto _ : state) {
    for (auto* t : scene.triggers) t->updateTouches();
    benchmark::ClobberMemory();
  }
  // Dividing by kTriggers reports the time per trigger.
  hxBenchPerItem(state, kTriggers);
}

void TriggerPairsBaseline(benchmark::State& state) {
  TriggerScene scene;
  btDynamicsWorld* world = scene.game->physicsWorld->dynamicsWorld;
  btOverlappingPairCache* cache = world->getBroadphase()->getOverlappingPairCache();
  btManifoldArray manifolds;
  for (auto _ : state) {
    float sum = 0;
    for (auto* t : scene.triggers) {
      // The ghost's own pair array holds only proxy pairs. Looking each pair up in the world's
      // cache yields the pair that carries the collision algorithm and its manifolds.
      btBroadphasePairArray& pairs = t->ghost()->getOverlappingPairCache()->getOverlappingPairArray();
      for (int i = 0; i < pairs.size(); ++i) {
        btBroadphasePair* pair = cache->findPair(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
        if (!pair || !pair->m_algorithm) continue;
        // getAllContactManifolds appends, so the array is emptied before each pair.
        manifolds.resize(0);
        pair->m_algorithm->getAllContactManifolds(manifolds);
        for (int m = 0; m < manifolds.size(); ++m)
          for (int p = 0; p < manifolds[m]->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifolds[m]->getContactPoint(p);
            // Only penetrating points, those with negative distance, are counted. Summing their
            // coordinates gives DoNotOptimize a value that depends on every read.
            if (point.getDistance() < 0) sum += point.getPositionWorldOnB().x() + point.m_normalWorldOnB.y();
          }
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kTriggers);
}

// A deck with 12 small triggers resting on it.
struct PlatformScene : Scene {
  hxGameEntityComponentMovingPhysicsPlatform* deck = nullptr;
  std::vector<hxPhysicsGhostObject*> riders;

  PlatformScene() {
    // The first definition is the deck; the second is shared by all 12 riders.
    definitions.push_back(boxTrigger(&engine, 4, 0.3f, 4));
    definitions.push_back(boxTrigger(&engine, 0.25f, 0.25f, 0.25f));
    deck = place<hxGameEntityComponentMovingPhysicsPlatform>(TypeMovingPhysicsPlatform, definitions[0], at(0, 0, 0));
    // place() does not set departed's heap, so it is set here.
    deck->departed.heap = &heap;
    for (int i = 0; i < kRiders; ++i) {
      auto* r = place<hxGameEntityComponentPhysicsTriggerRegion>(
          TypePhysicsTriggerRegion, definitions[1], at(-3 + 0.5f * float(i), 0.2f, float(i % 3) - 1));
      riders.push_back(r->ghost());
    }
    step();
    step();
    deck->trackRiders();
    if (deck->touching.size != kRiders) std::abort();
    // Moving the owner one step above the origin leaves a one-step gap between previousTransform
    // and the current transform.
    deck->owner->setWorldTransform(at(0, 2 * kStep, 0));  // rising at 2 units per second
  }
};

void PlatformCarryAndTrack(benchmark::State& state) {
  PlatformScene scene;
  for (auto _ : state) {
    // Resetting previousTransform each iteration keeps the carried delta at one step, 1/30 unit
    // upward.
    scene.deck->previousTransform = at(0, 0, 0);
    scene.deck->carryRiders(kStep);
    scene.deck->trackRiders();
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);  // one platform step
}

void PlatformMoveBaseline(benchmark::State& state) {
  PlatformScene scene;
  const btTransform stepTransform(btQuaternion::getIdentity(), btVector3(0, 2 * kStep, 0));
  for (auto _ : state) {
    // Each ghost is pre-multiplied by a pure translation, so every rider rises 1/30 unit per
    // iteration with no touch tracking.
    for (hxPhysicsGhostObject* g : scene.riders) g->setWorldTransform(stepTransform * g->getWorldTransform());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}

}  // namespace

// Each benchmark builds its own scene, so the two trigger runs and the two platform runs start
// from identical worlds.
BENCHMARK(TriggerUpdateTouches);
BENCHMARK(TriggerPairsBaseline);
BENCHMARK(PlatformCarryAndTrack);
BENCHMARK(PlatformMoveBaseline);
