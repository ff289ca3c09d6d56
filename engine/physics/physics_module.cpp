/*
 * The module's start-up step starts the engine object its context supplies over the first region,
 * with the job and file systems of the engine-systems record, and publishes it in that record only
 * on success; shutdown stops it and clears the pointer. Worlds get physics through a constant
 * operations table placed in the world-system table, whose create step finds the running engine
 * through the world's systems record and makes the physics world on that engine's heap.
 */
#include "engine/physics/physics_module.h"

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body_component.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* engine = static_cast<hxPhysicsEngine*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  if (!engine->startup(context->regions[0].base, context->regions[0].size, systems->jobSystem, systems->fileSystem))
    return false;
  // Set only after a successful start-up, so createWorld sees null and logs when the engine could
  // not start.
  systems->physicsEngine = engine;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  context->systems->physicsEngine->shutdown();
  context->systems->physicsEngine = nullptr;
}

hxPhysicsWorld* createWorld(hxGameWorld* world, float fixedStep, int32_t maxSubSteps) {
  hxPhysicsEngine* engine = world->engineSystems ? world->engineSystems->physicsEngine : nullptr;
  if (!engine) {
    hxLogStub("physics: no physics engine is running; the world has no physics\n");
    return nullptr;
  }
  // A negative sub-step count becomes 0 instead of wrapping: -1 passes 0u, not 4294967295.
  return hxPhysicsWorld::create(&engine->heap, fixedStep, maxSubSteps < 0 ? 0u : uint32_t(maxSubSteps));
}

void destroyWorld(hxGameWorld*, hxPhysicsWorld* physics) { hxPhysicsWorld::destroy(physics); }

const hxWorldPhysicsOps kWorldOps = {createWorld, destroyWorld, hxPhysicsWorld::step, hxPhysicsWorld::interpolate,
                                     hxPhysicsWorld::rayQuery};

void registerWorldSystems(hxWorldSystemTable* table) { table->physics = &kWorldOps; }

}  // namespace

const hxEngineModule hxPhysicsModule = {"physics", startup, shutdown, registerWorldSystems,
                                        hxPhysicsRegisterComponentTypes, nullptr};
